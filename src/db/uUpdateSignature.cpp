/*
 * Holds the installed signature check as one process-wide setting and judges an update file by the
 * signature file beside it.
 */
#include "db/uUpdateSignature.h"

#include "util/uUtils.h"

namespace {

// A function-local static built on first use, so the setting exists before any caller installs a
// check.
TUpdateSigning& Signing() {
  static TUpdateSigning signing;
  return signing;
}

}  // namespace

TUpdateSigning SetUpdateSigning(TUpdateSigning signing) {
  // Moving out the current setting lets the caller restore it later with a second call.
  TUpdateSigning previous = std::move(Signing());
  Signing() = std::move(signing);
  return previous;
}

std::string UpdateSignatureFile(const std::string& updateFile) { return updateFile + kUpdateSignatureSuffix; }

TUpdateTrust CheckUpdateSignature(const std::string& updateFile, std::string_view content) {
  const TUpdateSigning& signing = Signing();
  // With no check installed, nothing is read, not even the signature file.
  if (!signing.verify) return TUpdateTrust::Unchecked;
  const std::string signatureFile = UpdateSignatureFile(updateFile);
  if (!FileExists(signatureFile)) {
    return signing.allowUnsigned ? TUpdateTrust::UnsignedAllowed : TUpdateTrust::Unsigned;
  }
  const TReadFileResult signature = ReadFileToString(signatureFile, kMaxUpdateSignatureBytes);
  if (!signature.ok()) return TUpdateTrust::BadSignature;
  return signing.verify(content, signature.data) ? TUpdateTrust::Trusted : TUpdateTrust::BadSignature;
}
