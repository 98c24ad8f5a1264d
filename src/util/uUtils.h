#pragma once
// Shared file and text routines. Portable: file names are UTF-8 text, handed
// to std::filesystem as such (see PathOfText), so on Windows every call reaches
// the wide file functions and any name the file system holds can be used.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Largest file ReadFileToString reads unless told otherwise. Every file the
// program reads whole (databases, update files, logs) is far below this; the cap
// keeps a huge or endless file from exhausting a 32-bit address space.
inline constexpr std::size_t kMaxReadFileBytes = 256u * 1024u * 1024u;

enum class TFileError {
  None,
  OpenFailed,   // missing, locked or not a file
  ReadFailed,   // opened, but an I/O error or a file above the cap
  WriteFailed,  // created, but not all bytes reached the disk
};

struct TReadFileResult {
  TFileError error = TFileError::None;
  std::string data;
  bool ok() const noexcept { return error == TFileError::None; }
};

// The one conversion between the program's UTF-8 names and std::filesystem
// paths. Never use a path's narrow string() instead: on Windows it is neither
// the ANSI code page the ...A calls read nor guaranteed to be UTF-8.
std::filesystem::path PathOfText(std::string_view text);
std::string TextOfPath(const std::filesystem::path& path);

// All bytes of a file, opened for reading with other readers and writers allowed.
// Sized by the file opened, not by its name: a file replaced meanwhile under the
// same name is read whole, as it was when opened.
TReadFileResult ReadFileToString(const std::string& fileName,
                                 std::size_t maxBytes = kMaxReadFileBytes);

// Creates the file or truncates it, then writes the bytes (nothing for empty text).
TFileError WriteStringToFile(const std::string& fileName, std::string_view text);

// The text with every byte XOR the key.
std::string XorString(std::string_view text, std::uint8_t key);
// The same, over the bytes where they are.
void XorInPlace(std::span<char> bytes, std::uint8_t key);

// Cuts the text at every separator, trims each piece of characters with codes
// 0 to 32 at both ends and keeps only the non-empty pieces, so empty fields vanish.
std::vector<std::string> SplitString(char separator, std::string_view text);

// The text without leading and trailing characters of code 32 or less.
std::string_view TrimControlAndBlank(std::string_view text);

// Lines of a text: CR, LF or CR LF end a line; a final line without terminator is
// kept, a trailing terminator adds no empty line; empty lines inside are kept.
std::vector<std::string> SplitLines(std::string_view text);
// The number of lines SplitLines gives, counted without making them.
std::size_t CountLines(std::string_view text);

// The fields SplitString would give, as views into the text: the first
// kMaxFieldViews of them, and how many there are in all. No allocation, for
// parsers that run once per database record.
inline constexpr std::size_t kMaxFieldViews = 8;  // record formats have at most five fields
struct TFieldViews {
  std::array<std::string_view, kMaxFieldViews> field;
  std::size_t count = 0;
  std::size_t size() const noexcept { return count; }
  std::string_view operator[](std::size_t index) const { return field.at(index); }
};
TFieldViews SplitFieldViews(char separator, std::string_view text);

// Calls visit(line) for each line SplitLines would give, as a view into the text.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  // One pass over the bytes: find_first_of with a set calls memchr once per byte.
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '\r' && c != '\n') continue;
    visit(text.substr(start, at - start));
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) visit(text.substr(start));
}

// The system temporary directory, ending with a path separator; empty when the
// platform reports none.
std::string GetTempDir();

// A folder name that ends with a path separator ('/' or '\'), ready for a file
// name to be appended: `separator` is added where none ends it. An empty name
// (the current directory) stays empty.
std::string WithTrailingSeparator(std::string folder, char separator = '\\');

// Whether a UTF-8 file name matches a pattern of "*" (any run) and "?" (any one
// character, however many bytes it takes), ignoring ASCII case.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// The regular files of a directory (hidden and system ones included) whose names
// match the mask, as the directory path followed by the name, sorted by name so
// that every platform gives the same order. The directory ends with a separator.
std::vector<std::string> ListMatchingFiles(const std::string& directory, std::string_view mask);

// Whether a regular file of that name exists.
bool FileExists(const std::string& fileName);

// Deletes a file; true when it is gone afterwards.
bool DeleteFileNamed(const std::string& fileName);

// Replaces `target` by `source` in one step where the platform allows it, so a
// reader sees either the old or the new file, never a half-written one.
bool MoveFileOver(const std::string& source, const std::string& target);
// The same, tried again for up to patienceMs while the target is held: Windows
// refuses to replace a file that another process has open, which a reader does
// for the moments of one read. Other failures end it at once.
bool MoveFileOverWhenFree(const std::string& source, const std::string& target, int patienceMs);

// The decimal separator the user's number format expects. '.' until the
// program's start-up code sets the one of the user's locale.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Creates a directory together with any missing parent; true when it exists
// afterwards (an existing one is fine).
bool CreateDirectories(const std::string& directory);

// Whether anything (file, directory, other entry) exists at the path.
bool PathExists(const std::string& path);
