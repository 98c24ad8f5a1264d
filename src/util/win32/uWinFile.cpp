/*
 * Opens a file by its UTF-8 name for reading and wraps the handle in a byte source that reads at
 * given offsets. OpenWinFile converts the name to wide text, opens the file, reads its size once
 * and hands both to TWinFileSource. A failure at either step returns no source, only the system's
 * message.
 */
#include "util/win32/uWinFile.h"

#include <windows.h>

#include <algorithm>

#include "util/win32/uHandles.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

// ReadFile takes a 32-bit count; reads are split at this size.
constexpr DWORD kMaxReadChunk = 1u << 30;

class TWinFileSource final : public TByteSource {
public:
  TWinFileSource(TFileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out) override {
    std::size_t done = 0;
    // Stops at the size taken at open, so bytes a writer appends later are never read.
    while (done < out.size() && offset + done < size_) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
      // A request for 3 GiB is read as three calls of 1 GiB each.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, kMaxReadChunk));
      DWORD got = 0;
      // A failed or empty read ends the loop, so the count returned can be short of out.size().
      if (!ReadFile(file_.get(), out.data() + done, want, &got, &at) || got == 0) break;
      done += got;
    }
    return done;
  }

private:
  TFileHandle file_;
  std::uint64_t size_;
};

}  // namespace

TOpenResult OpenWinFile(const std::string& fileName) {
  TFileHandle file(CreateFileW(Utf8ToWide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {nullptr, SystemErrorText(GetLastError())};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return {nullptr, SystemErrorText(GetLastError())};
  return {std::make_unique<TWinFileSource>(std::move(file), static_cast<std::uint64_t>(size.QuadPart)), {}};
}
