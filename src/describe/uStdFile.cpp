/*
 * Opens a file through a std::filebuf and finds its size by seeking to the end. It then hands the
 * buffer and the size to a TByteSource, which serves each positioned read by seeking and reading
 * again.
 */
#include "describe/uStdFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ios>

#include "util/uUtils.h"

namespace {

class TStdFileSource final : public TByteSource {
public:
  TStdFileSource(std::filebuf file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // Offsets at or past the end, an empty span and a failed seek all give 0; near the end sgetn
  // returns only the bytes that are left.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset >= size_ || out.empty()) return 0;
    if (file_.pubseekpos(static_cast<std::streamoff>(offset), std::ios::in) == std::streampos(-1)) return 0;
    const std::streamsize got = file_.sgetn(reinterpret_cast<char*>(out.data()),
                                            static_cast<std::streamsize>(out.size()));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

private:
  std::filebuf file_;
  std::uint64_t size_;
};

}  // namespace

TOpenResult OpenStdFile(const std::string& fileName) {
  // Cleared so that a failure which sets no errno gets the fixed message, not a stale code.
  errno = 0;
  std::filebuf file;
  if (!file.open(PathOfText(fileName), std::ios::in | std::ios::binary)) {
    return {nullptr, errno != 0 ? std::strerror(errno) : "The file cannot be opened"};
  }
  const std::streampos end = file.pubseekoff(0, std::ios::end, std::ios::in);
  if (end == std::streampos(-1)) {
    // A directory opens on some systems but has no size to read.
    return {nullptr, errno != 0 ? std::strerror(errno) : "The file cannot be read"};
  }
  const auto size = static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
  return {std::make_unique<TStdFileSource>(std::move(file), size), {}};
}
