#pragma once
// Quarantine entries written by hand, as anyone who can write the quarantine
// folder could write them: a manifest of the test's choosing, its data files,
// and a seal made with a key that is not this machine's (or none).
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "removal/uQuarantine.h"
#include "removal/uQuarantineSeal.h"
#include "util/uUtils.h"
#include "util/win32/uCngCrypto.h"
#include "util/win32/uWideText.h"

// The MAC of a raw key, as a program holding that key would compute it.
inline TQuarantineMac MacOfRawKey(std::string key) {
  return [key](TMacParts parts) { return HmacSha256(key, parts); };
}

// Seals the entry folder as it lies now with `mac`: writes its manifest.mac.
inline bool SealFolderWith(const std::string& folder, const TQuarantineMac& mac) {
  const TReadFileResult manifest = ReadFileToString(folder + kManifestName);
  const auto entry = manifest.ok() ? ParseManifest(manifest.data) : std::nullopt;
  if (!entry) return false;
  std::vector<TSealedFile> tags;
  for (const TSavedFile& file : entry->Files) {
    const TReadFileResult stored = ReadFileToString(folder + file.Stored);
    const auto tag = stored.ok() ? SealFileTag(mac, file.Stored, stored.data) : std::nullopt;
    if (!tag) return false;
    tags.push_back({file.Stored, *tag});
  }
  const auto seal = SealEntry(mac, manifest.data, tags);
  return seal && WriteStringToFile(folder + kSealName, FormatSeal(*seal)) == TFileError::None;
}

// Writes an entry folder `dir`\<entry.Id>\: the manifest of `entry` and, for
// each of its files in order, the plain bytes given (stored scrambled, as the
// program stores them); sealed with `mac` when one is given.
inline bool WriteForgedEntry(const std::string& dir, const TQuarantineEntry& entry,
                             const std::vector<std::string>& plainFiles, const TQuarantineMac& mac = nullptr) {
  const std::string folder = dir + entry.Id + "\\";
  CreateDirectoryW(Utf8ToWide(dir).c_str(), nullptr);
  CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
  if (plainFiles.size() != entry.Files.size()) return false;
  for (std::size_t i = 0; i < plainFiles.size(); ++i)
    if (WriteStringToFile(folder + entry.Files[i].Stored, XorString(plainFiles[i], kQuarantineScrambleKey)) !=
        TFileError::None)
      return false;
  if (WriteStringToFile(folder + kManifestName, FormatManifest(entry)) != TFileError::None) return false;
  return !mac || SealFolderWith(folder, mac);
}
