#include "util/uUtils.h"

#include "util/uText.h"
#include "util/uUtf8.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// std::filesystem converts names to the platform's, and that conversion can
// throw for a name it cannot express (bytes that are not UTF-8 on Windows).
// Such a file cannot be reached by these routines at all, so they answer as
// for a missing one.
template <typename F, typename R>
R FileSystemCall(F call, R failure) noexcept {
  try {
    return call();
  } catch (const std::exception&) {
    return failure;
  }
}

}  // namespace

std::filesystem::path PathOfText(std::string_view text) {
  // char8_t tells std::filesystem the text is UTF-8: on Windows it becomes the
  // UTF-16 name of the wide calls, on POSIX the bytes stay as they are.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string TextOfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

TReadFileResult ReadFileToString(const std::string& fileName, std::size_t maxBytes) {
  return FileSystemCall([&] {
    // The lambda's own, so returning it moves the bytes rather than copying them.
    TReadFileResult result;
    const std::filesystem::path path = PathOfText(fileName);
    // The runtime opens files shared with other readers and writers on Windows.
    std::filebuf file;
    if (!file.open(path, std::ios::in | std::ios::binary)) {
      result.error = TFileError::OpenFailed;
      return result;
    }
    // A folder opens on some systems; it exists but holds nothing to read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      result.error = TFileError::ReadFailed;
      return result;
    }
    // The size of the file opened: asked by name, it would be the size of a file
    // that replaced this one since (a merge putting a new database in place),
    // and the read would end short of it and fail.
    const std::streamoff end = file.pubseekoff(0, std::ios::end, std::ios::in);
    if (end < 0 || file.pubseekpos(0, std::ios::in) != std::streampos(0)) {
      result.error = TFileError::ReadFailed;
      return result;
    }
    const auto size = static_cast<std::uintmax_t>(end);
    if (size > maxBytes) {
      result.error = TFileError::ReadFailed;
      return result;
    }
    // Read straight into a buffer of the file's size: no copy through a chunk
    // and no growing (a database load holds this buffer while it inflates). A
    // read that stops short of that size is an I/O error (or a file cut
    // meanwhile); one that grew meanwhile is read on below, up to the cap.
    result.data.resize(static_cast<std::size_t>(size));
    if (size != 0 && file.sgetn(result.data.data(), static_cast<std::streamsize>(size)) !=
                         static_cast<std::streamsize>(size)) {
      result.error = TFileError::ReadFailed;
      result.data.clear();
      return result;
    }
    char chunk[64 * 1024];
    for (;;) {
      const std::streamsize got = file.sgetn(chunk, sizeof chunk);
      if (got <= 0) break;
      if (static_cast<std::size_t>(got) > maxBytes - result.data.size()) {  // grew beyond the cap meanwhile
        result.error = TFileError::ReadFailed;
        result.data.clear();
        return result;
      }
      result.data.append(chunk, static_cast<std::size_t>(got));
    }
    return result;
  }, TReadFileResult{TFileError::OpenFailed, {}});
}

TFileError WriteStringToFile(const std::string& fileName, std::string_view text) {
  return FileSystemCall([&] {
    std::filebuf file;
    if (!file.open(PathOfText(fileName), std::ios::out | std::ios::binary | std::ios::trunc)) {
      return TFileError::OpenFailed;
    }
    if (!text.empty() && file.sputn(text.data(), static_cast<std::streamsize>(text.size())) !=
                             static_cast<std::streamsize>(text.size())) {
      file.close();
      return TFileError::WriteFailed;
    }
    // close flushes: a full disk shows up here, not in sputn.
    if (file.close() == nullptr) return TFileError::WriteFailed;
    return TFileError::None;
  }, TFileError::OpenFailed);
}

void XorInPlace(std::span<char> bytes, std::uint8_t key) {
  // Eight bytes at a time: the optimiser of the shipping build leaves a loop of
  // unknown length byte by byte, and a database file is megabytes.
  constexpr std::uint64_t kSpread = 0x0101010101010101ull;
  const std::uint64_t keys = kSpread * key;
  char* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= sizeof keys; p += sizeof keys, left -= sizeof keys) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word ^= keys;
    std::memcpy(p, &word, sizeof word);
  }
  for (; left != 0; ++p, --left) *p = static_cast<char>(static_cast<unsigned char>(*p) ^ key);
}

std::string XorString(std::string_view text, std::uint8_t key) {
  std::string out(text);
  XorInPlace(out, key);
  return out;
}

std::string_view TrimControlAndBlank(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> SplitString(char separator, std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    const std::size_t cut = text.find(separator);
    const std::string_view piece = TrimControlAndBlank(text.substr(0, cut));
    if (!piece.empty()) parts.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return parts;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::size_t CountLines(std::string_view text) {
  // A line ends at every LF and at every CR not followed by an LF; a last line
  // without an end counts too.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  if (size == 0) return 0;
  std::size_t ends = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, each beside the byte after it (so a block needs
  // one byte of text past its end), counted per byte lane for at most 255
  // blocks before the lanes are summed.
  constexpr std::size_t kBlock = 16;
  constexpr int kMostBlocksPerLane = 255;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  while (size - at > kBlock) {
    __m128i lanes = zero;
    for (int block = 0; block < kMostBlocksPerLane && size - at > kBlock; ++block, at += kBlock) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
      const __m128i loneCR = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr));
      lanes = _mm_sub_epi8(lanes, _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), loneCR));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);  // two sums of eight lanes, each below 2^16
    ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; at < size; ++at) {
    if (p[at] == '\n' || (p[at] == '\r' && (at + 1 == size || p[at + 1] != '\n'))) ++ends;
  }
  if (p[size - 1] != '\n' && p[size - 1] != '\r') ++ends;
  return ends;
}

TFieldViews SplitFieldViews(char separator, std::string_view text) {
  TFieldViews fields;
  for (;;) {
    const std::size_t cut = text.find(separator);
    const std::string_view piece = TrimControlAndBlank(text.substr(0, cut));
    if (!piece.empty()) {
      if (fields.count < kMaxFieldViews) fields.field[fields.count] = piece;
      ++fields.count;
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return fields;
}

std::string GetTempDir() {
  return FileSystemCall([] {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return std::string();
    return WithTrailingSeparator(TextOfPath(dir), static_cast<char>(std::filesystem::path::preferred_separator));
  }, std::string());
}

std::string WithTrailingSeparator(std::string folder, char separator) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += separator;
  return folder;
}

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with one back-track point: linear in practice and
  // never recursive, whatever the pattern.
  std::size_t n = 0, m = 0;
  // Names are UTF-8: "?" and each step of "*" take a whole character, as the
  // Windows file system counts them, so "upd?.db4" matches "updé.db4".
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '?') {
      NextUtf8Char(name, n);
      ++m;
    } else if (m < mask.size() && mask[m] != '*' && LowerAsciiChar(mask[m]) == LowerAsciiChar(name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      NextUtf8Char(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

namespace {

// The name of a directory entry as UTF-8 text; nothing for a name that has no
// UTF-8 form (an unpaired surrogate in a Windows name: no routine could open it).
std::optional<std::string> EntryFileName(const std::filesystem::directory_entry& entry) {
  return FileSystemCall([&] { return std::optional<std::string>(TextOfPath(entry.path().filename())); },
                        std::optional<std::string>());
}

}  // namespace

std::vector<std::string> ListMatchingFiles(const std::string& directory, std::string_view mask) {
  return FileSystemCall([&] {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(PathOfText(directory.empty() ? std::string(".") : directory), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code typeError;
      if (!it->is_regular_file(typeError)) continue;
      std::optional<std::string> name = EntryFileName(*it);
      if (name && MatchesFileMask(*name, mask)) names.push_back(std::move(*name));
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = directory + name;
    return names;
  }, std::vector<std::string>());
}

bool FileExists(const std::string& fileName) {
  return FileSystemCall([&] {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathOfText(fileName), ec);
  }, false);
}

bool DeleteFileNamed(const std::string& fileName) {
  return FileSystemCall([&] {
    std::error_code ec;
    const std::filesystem::path path = PathOfText(fileName);
    std::filesystem::remove(path, ec);
    return !std::filesystem::exists(path, ec) && !ec;
  }, false);
}

namespace {

// Between two tries to replace a file that is held open.
constexpr auto kReplaceRetryInterval = std::chrono::milliseconds(10);

}  // namespace

bool MoveFileOver(const std::string& source, const std::string& target) {
  return FileSystemCall([&] {
    std::error_code ec;
    std::filesystem::rename(PathOfText(source), PathOfText(target), ec);
    return !ec;
  }, false);
}

bool MoveFileOverWhenFree(const std::string& source, const std::string& target, int patienceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (;;) {
    if (MoveFileOver(source, target)) return true;
    // Judged by what is there, not by the error: the runtimes report a file
    // open elsewhere under different codes. Both files in place and the move
    // refused is what a held target looks like; anything else will not pass.
    const bool held = FileExists(source) && FileExists(target);
    if (!held || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kReplaceRetryInterval);
  }
}

namespace {
// Written once at start-up on the main thread, before any thread starts.
char gDecimalSeparator = '.';
}  // namespace

char DecimalSeparator() { return gDecimalSeparator; }
void SetDecimalSeparator(char separator) { gDecimalSeparator = separator; }

bool CreateDirectories(const std::string& directory) {
  return FileSystemCall([&] {
    // A trailing separator makes some runtimes report an error for a folder they did create.
    std::string text = directory;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    const std::filesystem::path path = PathOfText(text);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
  }, false);
}

bool PathExists(const std::string& path) {
  return FileSystemCall([&] {
    std::error_code ec;
    return std::filesystem::exists(PathOfText(path), ec) && !ec;
  }, false);
}
