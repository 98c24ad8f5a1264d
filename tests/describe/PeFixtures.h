#pragma once
// The real images the build puts beside the tests, and temporary copies of them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PeImage.h"

namespace pe_test {

inline std::string FixturePath(const std::string& name) {
  return std::string(NB_BINARY_DIR) + "/tests/describe/fixtures/" + name;
}

inline TBytes ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TBytes bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = std::byte(static_cast<unsigned char>(text[i]));
  return bytes;
}

// A file in the temporary folder holding the given bytes, removed with this object.
class TTempFile {
public:
  explicit TTempFile(const TBytes& bytes, const std::string& tag = "pe") {
    static int serial = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("nb_describe_" + tag + "_" + std::to_string(++serial) + ".bin")).string();
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TTempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

}  // namespace pe_test
