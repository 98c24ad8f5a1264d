#include "removal/win32/uQuarantineStore.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uAdminOnlyAccess.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProgram.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// Entry ids are the time of the removal plus a number; a removal never needs
// more than a few in one second, this bound only ends a loop that cannot
// create any folder.
constexpr int kMaxIdAttempts = 1000;

std::string Now(const char* format) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, format, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  return text;
}

// Makes the quarantine folder when it is missing, with the administrators'
// access list (util/win32/uAdminOnlyAccess.h), which keeps plain users from
// planting, changing or reading entries at all. The program's own folder gets
// the list whenever it is used (an earlier version made it without); a folder
// a user named that was there already keeps the list its owner gave it (its
// entries still get ours). The one place where failing to give the list is let
// pass: a volume without access lists (FAT, a portable copy on a stick) still
// takes entries, and what a restore relies on is the seal, not the list.
bool MakeQuarantineFolder(const std::string& dir) {
  if (CreateAdminOnlyFolder(dir)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  if (EqualsIgnoringAsciiCase(WithTrailingSeparator(dir), ProgramQuarantineDir())) RestrictFolderToAdministrators(dir);
  return true;
}

// Every value of an open key, exactly. Nothing when one cannot be read.
std::optional<std::vector<TSavedValue>> ReadValues(HKEY key) {
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                       &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<TSavedValue> values;
  std::wstring name(static_cast<std::size_t>(longestName) + 1, L'\0');
  std::string data(std::max<DWORD>(longestData, 1), '\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &dataSize) != ERROR_SUCCESS) {
      return std::nullopt;  // changed under us or unreadable: the copy would be incomplete
    }
    values.push_back({WideToUtf8(std::wstring_view(name.data(), nameLength)), type, data.substr(0, dataSize)});
  }
  return values;
}

bool SaveTree(HKEY key, TRegRoot root, const std::string& path, TRegView view, std::vector<TSavedKey>& keys) {
  auto values = ReadValues(key);
  if (!values) return false;
  keys.push_back({root, path, true, std::move(*values), view});
  const TRegNames children = ListRegSubKeyNames(key);
  if (!children.Failures.empty()) return false;  // a subkey that cannot be listed: the copy would be incomplete
  for (const std::string& child : children.Names) {
    TRegKey sub = OpenRegSubKey(key, child, KEY_READ | RegViewAccess(view));
    if (!sub || !SaveTree(sub.get(), root, path + "\\" + child, view, keys)) return false;
  }
  return true;
}

std::string WithoutLeadingBackslash(const std::string& path) {
  return !path.empty() && path[0] == '\\' ? path.substr(1) : path;
}

bool PutKey(const TSavedKey& saved, std::string& error) {
  TRegKey key;
  // In the view it was read in: a 32-bit registration goes back to the 32-bit view.
  if (RegCreateKeyExW(RootKeyToHKey(saved.Root), Utf8ToWide(saved.Path).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | RegViewAccess(saved.View), nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    error = "cannot create key " + saved.Path;
    return false;
  }
  for (const TSavedValue& value : saved.Values) {
    if (RegSetValueExW(key.get(), Utf8ToWide(value.Name).c_str(), 0, value.Type,
                       reinterpret_cast<const BYTE*>(value.Data.data()),
                       static_cast<DWORD>(value.Data.size())) != ERROR_SUCCESS) {
      error = "cannot set value " + value.Name + " of " + saved.Path;
      return false;
    }
  }
  return true;
}

std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024u * 1024u)) + " MB"; }

void DeleteFolder(const std::string& folder) {
  std::error_code ignored;  // a leftover folder without a manifest is never listed
  std::filesystem::remove_all(PathOfText(folder), ignored);
}

}  // namespace

std::string ProgramQuarantineDir() { return ProgramDir() + "quarantine\\"; }

std::uint64_t QuarantineSize(const std::string& dir) {
  std::uint64_t total = 0;
  std::error_code failed;
  std::filesystem::recursive_directory_iterator it(PathOfText(dir), failed), end;
  for (; !failed && it != end; it.increment(failed)) {
    std::error_code unreadable;  // a file that vanished or cannot be asked counts as empty
    if (it->is_regular_file(unreadable)) {
      const std::uintmax_t size = it->file_size(unreadable);
      if (!unreadable) total += size;
    }
  }
  return total;
}

TQuarantineWriter::TQuarantineWriter(std::string dir, std::string removal, const TUnitInfo& item,
                                     std::uint64_t capBytes, const TQuarantineKeyPlace& keyPlace)
    : dir_(std::move(dir)), view_(item.View), key_(TQuarantineKey::ReadOrCreate(keyPlace)), capBytes_(capBytes) {
  entry_.When = Now("%04u-%02u-%02u %02u:%02u:%02u");
  entry_.Removal = std::move(removal);
  entry_.Name = item.Name;
  entry_.CLSID = item.CLSID;
  entry_.FileName = item.FileName;
  // Checked before any folder is made: an entry that cannot be sealed could never be restored.
  if (!key_.ok()) {
    Fail(key_.Error());
    return;
  }
  if (!MakeQuarantineFolder(dir_)) {
    Fail("cannot create the quarantine folder " + dir_);
    return;
  }
  usedBytes_ = QuarantineSize(dir_);
  const std::string stamp = Now("%04u%02u%02u-%02u%02u%02u");
  for (int n = 1; n <= kMaxIdAttempts; ++n) {
    const std::string id = stamp + "-" + std::to_string(n);
    if (CreateAdminOnlyFolder(dir_ + id)) {
      entry_.Id = id;
      folder_ = dir_ + id + "\\";
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  Fail("cannot create an entry folder in " + dir_);
}

TQuarantineWriter::~TQuarantineWriter() {
  if (!committed_ && !folder_.empty()) DeleteFolder(folder_);
}

bool TQuarantineWriter::Fail(std::string text) {
  if (error_.empty()) error_ = std::move(text);
  return false;
}

bool TQuarantineWriter::Fits(std::uint64_t bytes) {
  if (usedBytes_ <= capBytes_ && bytes <= capBytes_ - usedBytes_) {
    usedBytes_ += bytes;
    return true;
  }
  return Fail("the quarantine would exceed its limit of " + Megabytes(capBytes_) + " (it holds " +
              Megabytes(usedBytes_) + "); delete entries no longer needed");
}

bool TQuarantineWriter::SaveKeyTree(TRegRoot root, const std::string& path) {
  if (folder_.empty()) return false;
  const std::string relative = WithoutLeadingBackslash(path);
  TRegKey key = OpenRegKey(root, relative, KEY_READ | RegViewAccess(view_));
  if (!key) return true;  // nothing there, nothing to lose
  if (!SaveTree(key.get(), root, relative, view_, entry_.Keys)) return Fail("cannot read the whole key " + relative);
  return true;
}

bool TQuarantineWriter::SaveValue(TRegRoot root, const std::string& path, const std::string& name) {
  if (folder_.empty()) return false;
  const std::string relative = WithoutLeadingBackslash(path);
  TRegKey key = OpenRegKey(root, relative, KEY_READ | RegViewAccess(view_));
  if (!key || !RegValueExists(key.get(), name)) return true;
  const std::wstring wideName = Utf8ToWide(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return Fail("cannot read the value " + name);
  std::string data(size, '\0');
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return Fail("cannot read the value " + name);
  data.resize(size);
  entry_.Keys.push_back({root, relative, false, {{name, type, data}}, view_});
  return true;
}

bool TQuarantineWriter::SaveFile(const std::string& path) {
  if (folder_.empty()) return false;
  if (path.empty() || GetFileAttributesW(Utf8ToWide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  // Asked before the file is read: a file beyond the cap is never loaded.
  std::error_code unknown;
  std::uintmax_t size = std::filesystem::file_size(PathOfText(path), unknown);
  if (unknown) size = 0;
  if (!Fits(size)) return false;
  const TReadFileResult read = ReadFileToString(path);
  if (!read.ok()) return Fail("cannot read the file " + path);
  if (read.data.size() > size && !Fits(read.data.size() - size)) return false;  // it grew meanwhile
  const std::string stored = "file" + std::to_string(entry_.Files.size() + 1) + ".bin";
  const std::string scrambled = XorString(read.data, kQuarantineScrambleKey);
  auto tag = SealFileTag(key_.MacFunction(), stored, scrambled);
  if (!tag) return Fail("cannot seal " + stored + " with this machine's quarantine key");
  if (WriteStringToFile(folder_ + stored, scrambled) != TFileError::None)
    return Fail("cannot write " + folder_ + stored);
  entry_.Files.push_back({path, stored});
  sealed_.push_back({stored, std::move(*tag)});
  return true;
}

bool TQuarantineWriter::Commit() {
  if (folder_.empty() || !error_.empty()) return false;
  const std::string manifest = FormatManifest(entry_);
  // A manifest too large to be read back would be a copy that can never be restored.
  if (manifest.size() > kMaxManifestBytes) return Fail("the saved keys are too large to be kept");
  const auto seal = SealEntry(key_.MacFunction(), manifest, sealed_);
  if (!seal) return Fail("cannot seal the entry with this machine's quarantine key");
  const std::string sealBytes = FormatSeal(*seal);
  if (!Fits(manifest.size() + sealBytes.size())) return false;
  // The seal first: the manifest is what makes a folder an entry.
  if (WriteStringToFile(folder_ + kSealName, sealBytes) != TFileError::None)
    return Fail("cannot write " + folder_ + kSealName);
  if (WriteStringToFile(folder_ + kManifestName, manifest) != TFileError::None)
    return Fail("cannot write " + folder_ + kManifestName);
  committed_ = true;
  return true;
}

namespace {

// Checks an entry against the seal beside its manifest: `manifest` holds the
// bytes the entry was parsed from. `checked` receives the seal as checked.
TSealCheck CheckEntry(const std::string& folder, std::string_view manifest, const TQuarantineEntry& entry,
                      const TQuarantineKey& key, TQuarantineSeal* checked = nullptr) {
  std::optional<std::string> seal;
  const std::string sealFile = folder + kSealName;
  TReadFileResult read = ReadFileToString(sealFile, kMaxSealBytes);
  if (read.ok())
    seal = std::move(read.data);
  else if (FileExists(sealFile))
    return {TSealVerdict::SealDamaged, "cannot be read"};
  const auto readStored = [&folder](const std::string& stored) -> std::optional<std::string> {
    TReadFileResult file = ReadFileToString(folder + stored, static_cast<std::size_t>(kMaxQuarantineBytes));
    if (!file.ok()) return std::nullopt;
    return std::move(file.data);
  };
  TSealCheck check = CheckSeal(key.MacFunction(), manifest, entry, seal, readStored, checked);
  if (check.Verdict == TSealVerdict::KeyUnusable && !key.ok()) check.Detail = key.Error();
  return check;
}

}  // namespace

std::vector<TListedEntry> ListQuarantine(const std::string& dir, std::vector<std::string>* problems,
                                         const TQuarantineKeyPlace& keyPlace) {
  // Read, never made here: without a key nothing on this machine was sealed.
  const TQuarantineKey key = TQuarantineKey::Read(keyPlace);
  std::vector<TListedEntry> entries;
  std::error_code failed;
  std::filesystem::directory_iterator it(PathOfText(dir), failed), end;
  for (; !failed && it != end; it.increment(failed)) {
    if (!it->is_directory(failed)) continue;
    const std::string folder = TextOfPath(it->path().filename());
    const TReadFileResult read = ReadFileToString(dir + folder + "\\" + kManifestName, kMaxManifestBytes);
    if (!read.ok()) continue;  // a folder without a manifest was never committed
    std::string error;
    auto entry = ParseManifest(read.data, &error);
    if (entry && entry->Id != folder) entry.reset(), error = "its id is not its folder's name";
    if (entry) {
      TSealCheck check = CheckEntry(dir + folder + "\\", read.data, *entry, key);
      entries.push_back({std::move(*entry), std::move(check)});
    } else if (problems) {
      problems->push_back(folder + ": " + error);
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return QuarantineIdBefore(a.Id, b.Id); });
  return entries;
}

bool RestoreQuarantine(const std::string& dir, const std::string& id, std::string& error,
                       const TQuarantineKeyPlace& keyPlace) {
  if (!IsPlainName(id)) {
    error = "no entry " + id;
    return false;
  }
  const std::string folder = dir + id + "\\";
  const TReadFileResult read = ReadFileToString(folder + kManifestName, kMaxManifestBytes);
  if (!read.ok()) {
    error = "no entry " + id;
    return false;
  }
  auto entry = ParseManifest(read.data, &error);
  if (!entry) return false;
  if (entry->Id != id) {
    error = "entry " + id + " is refused: its manifest names another entry";
    return false;
  }
  // Checked before anything is written, and restored from the seal as
  // checked: nothing a forged, changed or foreign entry names is ever written.
  const TQuarantineKey key = TQuarantineKey::Read(keyPlace);
  TQuarantineSeal seal;
  const TSealCheck check = CheckEntry(folder, read.data, *entry, key, &seal);
  if (!check.ok()) {
    error = UnverifiedEntryText(id, check);
    return false;
  }
  if (entry->Restored) {
    error = "entry " + id + " is restored already";
    return false;
  }
  const TQuarantineMac mac = key.MacFunction();
  // Files first: a registration put back before its file would point at nothing.
  for (const TSavedFile& file : entry->Files) {
    const TReadFileResult stored =
        ReadFileToString(folder + file.Stored, static_cast<std::size_t>(kMaxQuarantineBytes));
    if (!stored.ok()) {
      error = "cannot read " + folder + file.Stored;
      return false;
    }
    // The bytes written are the bytes checked: a file swapped since the check is refused.
    if (!SealedFileMatches(mac, seal, file.Stored, stored.data)) {
      error = UnverifiedEntryText(id, {TSealVerdict::FileChanged, file.Stored});
      return false;
    }
    const std::string bytes = XorString(stored.data, kQuarantineScrambleKey);
    if (FileExists(file.Path)) {
      const TReadFileResult present = ReadFileToString(file.Path);
      if (present.ok() && present.data == bytes) continue;  // back already
      error = "a different file is in the way: " + file.Path;
      return false;
    }
    if (WriteStringToFile(file.Path, bytes) != TFileError::None) {
      error = "cannot write " + file.Path;
      return false;
    }
  }
  for (const TSavedKey& saved : entry->Keys)
    if (!PutKey(saved, error)) return false;
  entry->Restored = true;
  const std::string manifest = FormatManifest(*entry);
  const auto resealed = SealEntry(mac, manifest, seal.Files);
  // The manifest first: an interruption between the two writes leaves an entry
  // that is marked restored and no longer verifies, never one that could be
  // restored twice.
  if (!resealed || WriteStringToFile(folder + kManifestName, manifest) != TFileError::None ||
      WriteStringToFile(folder + kSealName, FormatSeal(*resealed)) != TFileError::None) {
    error = "restored, but cannot mark " + folder + kManifestName;
    return false;
  }
  return true;
}

bool DeleteQuarantine(const std::string& dir, const std::string& id, std::string& error) {
  const std::string folder = dir + id + "\\";
  if (!IsPlainName(id) || !FileExists(folder + kManifestName)) {
    error = "no entry " + id;
    return false;
  }
  std::error_code failed;
  std::filesystem::remove_all(PathOfText(folder), failed);
  if (failed) {
    error = "cannot delete " + folder + ": " + failed.message();
    return false;
  }
  return true;
}
