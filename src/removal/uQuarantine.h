#pragma once
// One quarantine entry: what a removal was about to destroy, saved before it
// acted, so that a restore can put it back exactly. The manifest is a small
// text file; the saved files lie beside it scrambled (every byte XOR
// kQuarantineScrambleKey), so no scanner or shell ever runs them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/uRegRoots.h"
#include "util/uRegView.h"

// The databases' key: one scrambling rule for every file the program stores.
inline constexpr std::uint8_t kQuarantineScrambleKey = 0xB3;
// Largest manifest read back. Whole class keys with binary values fit many
// times over; the cap keeps a damaged or planted file from exhausting memory.
inline constexpr std::size_t kMaxManifestBytes = 64u * 1024u * 1024u;
// Largest size of the whole quarantine folder (every entry, restored ones
// included, until the user deletes them). The folder lies beside the program,
// usually on the system disk: copies of server files must never fill it. A
// server file is a few MB at most, so this holds hundreds of removals; a
// removal whose copy would go beyond it is refused and the user told.
inline constexpr std::uint64_t kMaxQuarantineBytes = 256u * 1024u * 1024u;
// The manifest's name inside an entry's folder.
inline constexpr char kManifestName[] = "manifest.txt";

// One registry value, exactly: its name (UTF-8), type and raw data bytes as the
// registry holds them (strings as UTF-16 with their terminators).
struct TSavedValue {
  std::string Name;
  std::uint32_t Type = 0;
  std::string Data;
  bool operator==(const TSavedValue&) const = default;
};

// One key and values of it. Whole: the key existed as such and is created on
// restore even without values (keys of a saved subtree, parents first); not
// whole: single values of a key that stays.
struct TSavedKey {
  TRegRoot Root = 0;
  std::string Path;  // below the root, no leading backslash
  bool Whole = false;
  std::vector<TSavedValue> Values;
  // The registry view it was read in, and is put back in.
  TRegView View = TRegView::Default;
  bool operator==(const TSavedKey&) const = default;
};

// A file saved scrambled under a plain name inside the entry's folder.
struct TSavedFile {
  std::string Path;    // where it was
  std::string Stored;  // its name in the entry's folder
  bool operator==(const TSavedFile&) const = default;
};

struct TQuarantineEntry {
  std::string Id;       // the entry folder's name
  std::string When;     // local time, "YYYY-MM-DD hh:mm:ss"
  std::string Removal;  // which removal ran: "Startup", "ActiveX", "BHO", "Service"
  std::string Name;     // the item's name, class id and file as listed
  std::string CLSID;
  std::string FileName;
  bool Restored = false;
  std::vector<TSavedKey> Keys;
  std::vector<TSavedFile> Files;
  bool operator==(const TQuarantineEntry&) const = default;
};

// The manifest's bytes: one record a line (CR LF), fields separated by a blank,
// every byte of a field below 0x21, '%' and 0x7F written as %XX (an empty field
// as a lone %), data as hexadecimal. A key of a registry view other than the
// default names it in a fifth field ("32-bit", "64-bit"); a key record of four
// fields, as entries made before views were told apart have, is of the default view.
std::string FormatManifest(const TQuarantineEntry& entry);
// Reads a manifest back; nothing (with the reason) for anything malformed:
// unknown or missing records, bad escapes, a value before any key, a stored
// file name that is not a plain name.
std::optional<TQuarantineEntry> ParseManifest(std::string_view bytes, std::string* error = nullptr);

// The order of entry ids, oldest first: ids are "YYYYMMDD-hhmmss-N", and of
// two made in one second the one with the smaller number N came first ("-2"
// before "-10"). Other ids compare as text.
bool QuarantineIdBefore(std::string_view a, std::string_view b);

// Whether a name can be used as one file's or folder's name inside the
// quarantine folder: not empty, no separators, not "." or "..", no colon.
bool IsPlainName(std::string_view name);

// The manifest's field encodings, which its seal (uQuarantineSeal) shares: a
// text %-escaped as described above, bytes as hexadecimal (empty as a lone %).
// The readers give nothing for a field that is not so encoded.
std::string EscapeManifestField(std::string_view text);
std::optional<std::string> UnescapeManifestField(std::string_view field);
std::string HexManifestField(std::string_view bytes);
std::optional<std::string> BytesOfHexManifestField(std::string_view field);

// One line for a list: id, when, state (see QuarantineStateName), removal, name.
std::string QuarantineListLine(const TQuarantineEntry& entry, std::string_view state);
