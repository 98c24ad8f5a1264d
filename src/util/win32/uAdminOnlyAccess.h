#pragma once
// The access list of what only the machine's administrators may touch: full
// control for BUILTIN\Administrators and for LocalSystem, nobody else (users
// may not even read), protected from the entries of the parent, and inherited
// by every folder, file or key made below. Used where a plain user must not
// plant or change what an administrator later acts on, or read what the
// administrator keeps there.
#include <windows.h>

#include <string>
#include <vector>

class TAdminOnlySecurity {
public:
  // `allAccess` is the object kind's full control: FILE_ALL_ACCESS, KEY_ALL_ACCESS.
  // Written as the specific rights, not GENERIC_ALL: the system keeps them as
  // they are, so the list read back is the list written.
  explicit TAdminOnlySecurity(DWORD allAccess);
  TAdminOnlySecurity(const TAdminOnlySecurity&) = delete;  // the descriptor points into this object
  TAdminOnlySecurity& operator=(const TAdminOnlySecurity&) = delete;

  // False when the list could not be built (Error says which call failed).
  bool ok() const noexcept { return error_.empty(); }
  const std::string& Error() const noexcept { return error_; }
  PACL Dacl() noexcept { return reinterpret_cast<PACL>(acl_.data()); }
  // The whole descriptor, its list marked protected (SE_DACL_PROTECTED).
  PSECURITY_DESCRIPTOR Descriptor() noexcept { return &descriptor_; }
  // For creating an object with the list from the start (no moment with another one).
  SECURITY_ATTRIBUTES* Attributes() noexcept { return &attributes_; }

private:
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  std::string error_;
};

// Makes a folder with that list from the start, so that there is no moment in
// which another list lets someone in. False when the folder could not be made
// (GetLastError as the system left it: ERROR_ALREADY_EXISTS for one that is
// there). A volume without access lists (FAT) makes it without.
bool CreateAdminOnlyFolder(const std::string& folder);
// Gives an existing folder that list, and what lies below it the inherited
// entries. False with the reason when the system refuses, e.g. on a volume
// without access lists (FAT).
bool RestrictFolderToAdministrators(const std::string& folder, std::string* error = nullptr);
// Gives an open registry key (opened with WRITE_DAC) that list.
bool RestrictKeyToAdministrators(HKEY key, std::string* error = nullptr);
