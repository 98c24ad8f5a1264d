/*
 * Builds one security descriptor whose list gives the requested full-control mask to
 * Administrators and to LocalSystem. It then applies that descriptor in one of three ways: as
 * creation attributes for a new folder, onto an existing folder, or onto an open registry key. The
 * constructor fills acl_ first, then points descriptor_ at acl_ and attributes_ at descriptor_, so
 * all three members must stay where they are for as long as any pointer to them is handed out. A
 * failing step sets error_ and skips every later step. The free functions check ok() before using
 * the descriptor.
 */
#include "util/win32/uAdminOnlyAccess.h"

#include <aclapi.h>

#include <iterator>

#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

// Prefix of every error the constructor reports, whichever system call failed.
constexpr char kContext[] = "Cannot build the administrators' access list";
// Folders, files and keys made below take the entries, and so do their children.
constexpr BYTE kInheritedBelow = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr WELL_KNOWN_SID_TYPE kTrusted[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};

// Always returns false, so a caller can end with return Report(...). The error pointer may be null
// when the caller wants no text.
bool Report(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

// Each entry costs its ACE structure minus the SidStart DWORD that the SID overlaps, plus the SID
// itself. Administrators (16 bytes) gives 24 and LocalSystem (12 bytes) gives 20, so with the
// 8-byte ACL header the list is 52 bytes.
TAdminOnlySecurity::TAdminOnlySecurity(DWORD allAccess) {
  BYTE sids[std::size(kTrusted)][SECURITY_MAX_SID_SIZE];
  DWORD aclSize = sizeof(ACL);
  for (std::size_t i = 0; i < std::size(kTrusted); ++i) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!CreateWellKnownSid(kTrusted[i], nullptr, sids[i], &size)) {
      error_ = CallFailureText(kContext, "CreateWellKnownSid", GetLastError());
      return;
    }
    aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids[i]);
  }
  // acl_ is sized once here and never grows afterwards, so the pointer Dacl() returns stays valid
  // inside the descriptor.
  acl_.assign(aclSize, 0);
  if (!InitializeAcl(Dacl(), aclSize, ACL_REVISION)) {
    error_ = CallFailureText(kContext, "InitializeAcl", GetLastError());
    return;
  }
  // Entries go in kTrusted's order, each with the same mask and the same inheritance flags.
  for (auto& sid : sids) {
    if (!AddAccessAllowedAceEx(Dacl(), ACL_REVISION, kInheritedBelow, allAccess, sid)) {
      error_ = CallFailureText(kContext, "AddAccessAllowedAceEx", GetLastError());
      return;
    }
  }
  // The list is marked present and not defaulted. SE_DACL_PROTECTED keeps the parent's inheritable
  // entries out wherever the descriptor is applied.
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, Dacl(), FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    error_ = CallFailureText(kContext, "SetSecurityDescriptorDacl", GetLastError());
    return;
  }
  // bInheritHandle is FALSE, so a handle opened through these attributes does not pass to child
  // processes.
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

bool CreateAdminOnlyFolder(const std::string& folder) {
  TAdminOnlySecurity security(FILE_ALL_ACCESS);
  // The list is what cannot always be had (see the header); the folder itself is made regardless.
  return CreateDirectoryW(Utf8ToWide(folder).c_str(), security.ok() ? security.Attributes() : nullptr) != FALSE;
}

bool RestrictFolderToAdministrators(const std::string& folder, std::string* error) {
  TAdminOnlySecurity security(FILE_ALL_ACCESS);
  if (!security.ok()) return Report(error, security.Error());
  std::wstring path = Utf8ToWide(folder);
  // SetNamedSecurityInfoW returns its error code instead of setting the last error, so result goes
  // straight into the failure text. The call wants a writable name, hence path.data() of a local
  // copy.
  const DWORD result = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, security.Dacl(), nullptr);
  if (result != ERROR_SUCCESS)
    return Report(error,
                  CallFailureText("Cannot restrict " + folder + " to administrators", "SetNamedSecurityInfoW", result));
  return true;
}

bool RestrictKeyToAdministrators(HKEY key, std::string* error) {
  TAdminOnlySecurity security(KEY_ALL_ACCESS);
  if (!security.ok()) return Report(error, security.Error());
  // The whole descriptor, whose control marks the list protected: the flag
  // PROTECTED_DACL_SECURITY_INFORMATION of SetSecurityInfo is not honoured by
  // every implementation (Wine's ignores it), the descriptor's control is.
  const LONG result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, security.Descriptor());
  if (result != ERROR_SUCCESS)
    return Report(error,
                  CallFailureText("Cannot restrict a registry key to administrators", "RegSetKeySecurity", result));
  return true;
}
