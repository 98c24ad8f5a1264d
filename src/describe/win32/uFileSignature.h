#pragma once
// A file's Authenticode signature as the system judges it, and the signer's name.
#include <string>

#include "describe/uDescriptionPage.h"

// Asks the system's trust service (Authenticode policy, no user interface, no
// revocation check and nothing fetched from the network) whether it accepts the
// file's signature, and reads the signer's name from the embedded signature.
// A missing file gives NoFile; never raises.
TSignatureFacts ReadFileSignature(const std::string& fileName);

// The raw result of the trust check: 0 when the system accepts the signature,
// otherwise its error code (TRUST_E_NOSIGNATURE, TRUST_E_BAD_DIGEST, ...).
long VerifyFileTrust(const std::string& fileName);
