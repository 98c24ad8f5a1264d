#pragma once
// The seal of a quarantine entry: proof that this machine's program wrote the
// entry as it is. A restore writes whatever the manifest names (a Run value of
// HKEY_LOCAL_MACHINE, a service key, a file into the system folder) with the
// rights of whoever restores, usually an administrator; an entry someone else
// wrote or changed must never be restored.
//
// The seal lies beside the manifest as `manifest.mac`. It holds one tag per
// saved data file and the MAC of the entry:
//   file tag  = MAC("Nettlebane quarantine file 1\n", len(stored name), stored name,
//                   len(bytes), the file's bytes as stored (scrambled))
//   entry MAC = MAC("Nettlebane quarantine entry 1\n", len(manifest), the manifest's bytes,
//                   number of files, then per file in manifest order: len(name), name, tag)
// Every length is 8 bytes little-endian, so no two different inputs give the
// same bytes. The tag binds a stored name to its content (two data files
// swapped, or one changed, no longer match); the entry MAC binds the tags to
// the manifest, and with it every key, value, path and the restored mark.
// The MAC is a function handed in: the Windows programs use HMAC-SHA256 under
// this machine's quarantine key (removal/win32/uQuarantineKey); tests use a
// stand-in. Which bytes are covered is decided here, in portable code.
//
// manifest.mac is ASCII, one record a line (CR LF):
//   Nettlebane quarantine seal 1
//   file <stored name, %-escaped> <tag, 64 hex digits>     one per saved file, in manifest order
//   mac <entry MAC, 64 hex digits>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "removal/uQuarantine.h"

// Bytes of a tag and of the entry MAC (HMAC-SHA256's output).
inline constexpr std::size_t kSealMacBytes = 32;
// Largest seal read back: two records per saved file are a few hundred bytes;
// the cap keeps a planted file from exhausting memory.
inline constexpr std::size_t kMaxSealBytes = 1024u * 1024u;
// The seal's name inside an entry's folder, beside kManifestName.
inline constexpr char kSealName[] = "manifest.mac";

// A keyed MAC over the concatenation of parts: kSealMacBytes bytes, or nothing
// when it cannot be computed (no key, or the system refused).
using TMacParts = std::span<const std::string_view>;
using TQuarantineMac = std::function<std::optional<std::string>(TMacParts parts)>;

struct TSealedFile {
  std::string Stored;  // its name in the entry's folder
  std::string Tag;     // kSealMacBytes bytes
  bool operator==(const TSealedFile&) const = default;
};

struct TQuarantineSeal {
  std::vector<TSealedFile> Files;
  std::string Mac;  // kSealMacBytes bytes
  bool operator==(const TQuarantineSeal&) const = default;
};

// The tag of one saved data file: its stored name and its bytes as stored.
std::optional<std::string> SealFileTag(const TQuarantineMac& mac, std::string_view stored, std::string_view bytes);
// The seal of a manifest whose data files have these tags (in manifest order);
// nothing when the MAC cannot be computed.
std::optional<TQuarantineSeal> SealEntry(const TQuarantineMac& mac, std::string_view manifest,
                                         std::vector<TSealedFile> files);

std::string FormatSeal(const TQuarantineSeal& seal);
// Nothing (with the reason) for anything malformed: another header, an unknown
// record, a tag or MAC of another length, no mac record or a record after it,
// a stored name that is not a plain name.
std::optional<TQuarantineSeal> ParseSeal(std::string_view bytes, std::string* error = nullptr);

// What checking an entry's seal found.
enum class TSealVerdict {
  Authentic,
  NoSeal,          // no manifest.mac: made by an earlier version, or the file was removed
  SealDamaged,     // manifest.mac is there but not a seal (Detail: why)
  KeyUnusable,     // the MAC cannot be computed (Detail, when the caller knows: why)
  EntryMismatch,   // the manifest or the seal changed, or it was sealed under another key
  FileMismatch,    // the seal names other data files than the manifest
  FileChanged,     // a data file is not the one sealed under its name (Detail: the name)
  FileUnreadable,  // a data file cannot be read (Detail: the name)
};
struct TSealCheck {
  TSealVerdict Verdict = TSealVerdict::Authentic;
  std::string Detail;
  bool ok() const noexcept { return Verdict == TSealVerdict::Authentic; }
};

// Reads one data file of the entry by its stored name; nothing when it cannot.
using TReadStoredFile = std::function<std::optional<std::string>(const std::string& stored)>;

// Checks `entry`, parsed from the bytes `manifest`, against its seal (the
// bytes of manifest.mac; nothing when there is none). Data files are read only
// once the entry MAC holds, so a forged manifest never makes it read anything.
// When it holds, `checked` (if given) receives the seal as checked: the caller
// keeps using that one, never the file read again.
TSealCheck CheckSeal(const TQuarantineMac& mac, std::string_view manifest, const TQuarantineEntry& entry,
                     const std::optional<std::string>& sealBytes, const TReadStoredFile& readStored,
                     TQuarantineSeal* checked = nullptr);
// Whether bytes read again are those sealed under the stored name: a restore
// checks the very bytes it writes back, so a file changed after the check
// above is never written.
bool SealedFileMatches(const TQuarantineMac& mac, const TQuarantineSeal& seal, std::string_view stored,
                       std::string_view bytes);

// The reason in a few words ("its data file file1.bin changed").
std::string SealProblemText(const TSealCheck& check);
// Why an entry is refused: "entry ID is not authenticated by this machine's
// quarantine key: <reason>", or "entry ID cannot be checked: <reason>" when
// the key cannot be used.
std::string UnverifiedEntryText(std::string_view id, const TSealCheck& check);

// An entry as listed: its manifest and what checking its seal found.
struct TListedEntry : TQuarantineEntry {
  TSealCheck Seal;
};
// "quarantined", "restored", or "unverified" for an entry whose seal does not
// hold (its restored mark is then not believed either).
const char* QuarantineStateName(const TListedEntry& entry);
