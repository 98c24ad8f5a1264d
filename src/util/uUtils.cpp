#include "util/uUtils.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using TCFile = std::unique_ptr<std::FILE, FileCloser>;

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// std::filesystem converts the program's narrow names to the platform's, and
// that conversion can throw for a name it cannot express. Such a file cannot
// be reached by these routines at all, so they answer as for a missing one.
template <typename F, typename R>
R FileSystemCall(F call, R failure) noexcept {
  try {
    return call();
  } catch (const std::exception&) {
    return failure;
  }
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

TReadFileResult ReadFileToString(const std::string& fileName, std::size_t maxBytes) {
  TReadFileResult result;
  // The C runtime's fopen shares the file with other readers and writers on Windows.
  TCFile file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    result.error = TFileError::OpenFailed;
    return result;
  }
  char chunk[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got > maxBytes - result.data.size()) {
      result.error = TFileError::ReadFailed;
      result.data.clear();
      return result;
    }
    result.data.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) {
    result.error = TFileError::ReadFailed;
    result.data.clear();
  }
  return result;
}

TFileError WriteStringToFile(const std::string& fileName, std::string_view text) {
  TCFile file(std::fopen(fileName.c_str(), "wb"));
  if (!file) return TFileError::OpenFailed;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
    return TFileError::WriteFailed;
  }
  // fclose flushes: a full disk shows up here, not in fwrite.
  if (std::fclose(file.release()) != 0) return TFileError::WriteFailed;
  return TFileError::None;
}

std::string XorString(std::string_view text, std::uint8_t key) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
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
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string GetTempDir() {
  return FileSystemCall([] {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return std::string();
    std::string text = dir.string();
    if (!text.empty() && text.back() != '/' && text.back() != '\\') {
      text += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return text;
  }, std::string());
}

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with one back-track point: linear in practice and
  // never recursive, whatever the pattern.
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

namespace {

// The name of a directory entry as the program's narrow string; nothing for a
// name the narrow strings cannot express (no routine could open that file).
std::optional<std::string> NarrowFileName(const std::filesystem::directory_entry& entry) {
  return FileSystemCall([&] { return std::optional<std::string>(entry.path().filename().string()); },
                        std::optional<std::string>());
}

}  // namespace

std::vector<std::string> ListMatchingFiles(const std::string& directory, std::string_view mask) {
  return FileSystemCall([&] {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory.empty() ? std::string(".") : directory, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code typeError;
      if (!it->is_regular_file(typeError)) continue;
      std::optional<std::string> name = NarrowFileName(*it);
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
    return std::filesystem::is_regular_file(fileName, ec);
  }, false);
}

bool DeleteFileNamed(const std::string& fileName) {
  return FileSystemCall([&] {
    std::error_code ec;
    std::filesystem::remove(fileName, ec);
    return !std::filesystem::exists(fileName, ec) && !ec;
  }, false);
}

bool MoveFileOver(const std::string& source, const std::string& target) {
  return FileSystemCall([&] {
    std::error_code ec;
    std::filesystem::rename(source, target, ec);
    return !ec;
  }, false);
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
    std::string path = directory;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
  }, false);
}

bool PathExists(const std::string& path) {
  return FileSystemCall([&] {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
  }, false);
}
