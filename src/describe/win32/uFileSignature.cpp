#include "describe/win32/uFileSignature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

namespace {

// A signer-information block is a few kilobytes; a larger claim is not one.
constexpr DWORD kMaxSignerInfoSize = 1u << 20;
// Certificate display names are short; longer ones are cut.
constexpr DWORD kMaxSignerNameChars = 1024;
constexpr DWORD kCertEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Results that mean "there is no signature to judge" rather than "the signature is bad".
bool MeansNotSigned(LONG result) {
  return result == static_cast<LONG>(TRUST_E_NOSIGNATURE) || result == static_cast<LONG>(TRUST_E_SUBJECT_FORM_UNKNOWN);
}

std::string ReasonText(LONG result) {
  switch (static_cast<HRESULT>(result)) {
    case TRUST_E_BAD_DIGEST: return "the file was changed after it was signed";
    case CERT_E_UNTRUSTEDROOT: return "the certificate chain ends in a root this system does not trust";
    case CERT_E_CHAINING: return "the certificate chain cannot be built";
    case CERT_E_EXPIRED: return "the certificate has expired";
    case CERT_E_REVOKED: return "the certificate was revoked";
    case CERT_E_UNTRUSTEDTESTROOT: return "the certificate chain ends in a test root";
    case TRUST_E_EXPLICIT_DISTRUST: return "the signer is explicitly distrusted";
    case TRUST_E_CERT_SIGNATURE: return "the certificate's signature is not valid";
    case CRYPT_E_SECURITY_SETTINGS: return "the system's security settings refuse it";
    default: break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// The display name of the certificate that signed the file's first signer
// information; empty when the file carries no embedded signature or the
// certificate is not in its signature's store.
std::string SignerName(const std::wstring& path) {
  TCertStoreHandle store;
  TCryptMsgHandle message;
  DWORD encoding = 0, contentType = 0, formatType = 0;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, store.put(),
                        message.put(), nullptr)) {
    return {};
  }
  DWORD size = 0;
  if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0 ||
      size > kMaxSignerInfoSize) {
    return {};
  }
  std::vector<BYTE> block(size);
  if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, block.data(), &size)) return {};
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(block.data());
  CERT_INFO wanted{};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  const TCertContextHandle certificate(
      CertFindCertificateInStore(store.get(), kCertEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
  if (!certificate) return {};
  std::wstring name(kMaxSignerNameChars, L'\0');
  const DWORD chars = CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(),
                                         kMaxSignerNameChars);
  if (chars <= 1) return {};
  name.resize(chars - 1);  // the count includes the terminating zero
  return WideToUtf8(name);
}

}  // namespace

long VerifyFileTrust(const std::string& fileName) {
  const std::wstring path = Utf8ToWide(fileName);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  // Only what is in the file and the local stores: opening a description never
  // waits for a certificate server.
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
  return result;
}

TSignatureFacts ReadFileSignature(const std::string& fileName) {
  TSignatureFacts facts;
  if (!FileExists(fileName)) return facts;
  const std::wstring path = Utf8ToWide(fileName);
  if (path.empty()) {
    facts.State = TSignatureState::Unchecked;
    facts.Reason = "the file name cannot be converted";
    return facts;
  }
  // On Windows a signature made with a self-made certificate gives
  // CERT_E_UNTRUSTEDROOT here, as its root is in no trusted store. Wine does not
  // check the chain's root: it gives 0 for such a file, and so reports it as
  // verified. Both keep the digest check (TRUST_E_BAD_DIGEST for a changed file).
  const LONG result = VerifyFileTrust(fileName);
  if (MeansNotSigned(result)) {
    facts.State = TSignatureState::NotSigned;
    return facts;
  }
  facts.Signer = SignerName(path);
  if (result == 0) {
    facts.State = TSignatureState::Verified;
  } else if (result == static_cast<LONG>(TRUST_E_PROVIDER_UNKNOWN) ||
             result == static_cast<LONG>(TRUST_E_ACTION_UNKNOWN)) {
    facts.State = TSignatureState::Unchecked;
    facts.Reason = ReasonText(result);
  } else {
    facts.State = TSignatureState::NotTrusted;
    facts.Reason = ReasonText(result);
  }
  return facts;
}
