#pragma once
// The Windows programs' check of update signatures (see db/uUpdateSignature.h):
// the system's cryptography (CNG) verifies an RSA PKCS#1 v1.5 signature over
// the file's SHA-256 with each compiled-in key (db/uUpdateKeys.h), imported
// once per process.
#include <string_view>

// Where an administrator can allow unsigned update files, for a server that
// signs nothing: a REG_DWORD, 1 to allow, under HKEY_LOCAL_MACHINE (in the
// program's own registry view), which only administrators can write, so no
// program of an ordinary user can switch the check off.
inline constexpr char kUpdatePolicyKeyPath[] = "Software\\Nettlebane";
inline constexpr char kAllowUnsignedUpdatesValueName[] = "AllowUnsignedUpdates";

// True when one of the trusted keys signed exactly these bytes; false for any
// other signature, and when the system's cryptography cannot answer.
bool VerifyUpdateSignature(std::string_view content, std::string_view signature);

// Whether the administrators' value above allows unsigned update files.
bool UnsignedUpdatesAllowed();

// Installs VerifyUpdateSignature as the merges' check, unsigned files allowed
// as the value above says. Every Windows program that merges update files
// calls one of these before its first merge.
void UseSignedUpdates();
void UseSignedUpdates(bool allowUnsigned);
