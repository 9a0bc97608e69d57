// Windows half of the raw file: CreateFileA on an existing file, shared for reading and
// writing, and positioned ReadFile/WriteFile at 64-bit offsets.
#include <windows.h>

#include <limits>

#include "platform/rawfile.hpp"

namespace tessel::platform {
namespace {

// Carries out each transfer as a seek followed by ReadFile or WriteFile, until the count is
// reached, the file ends or a call fails. The handle has a single file pointer, which size()
// leaves at the end, so every piece seeks first and calls on one object must not overlap. The
// object owns the handle and closes it once; copying is barred.
class WindowsFile final : public RawFile {
 public:
  explicit WindowsFile(HANDLE h) : h_(h) {}
  ~WindowsFile() override { CloseHandle(h_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  std::optional<uint64_t> size() override {
    LARGE_INTEGER zero{}, end{};
    if (!SetFilePointerEx(h_, zero, &end, FILE_END) || end.QuadPart < 0) return std::nullopt;
    return static_cast<uint64_t>(end.QuadPart);
  }

  size_t read_at(uint64_t offset, void* buffer, size_t count) override {
    size_t done = 0;
    while (done < count) {
      if (!seek(offset, done)) break;
      DWORD got = 0;
      // ReadFile reports the end of the file as success with zero bytes, so that ends the loop
      // too.
      if (!ReadFile(h_, static_cast<char*>(buffer) + done, chunk(count - done), &got, nullptr) || got == 0) break;
      done += got;
    }
    return done;
  }

  bool write_at(uint64_t offset, const void* buffer, size_t count) override {
    size_t done = 0;
    while (done < count) {
      if (!seek(offset, done)) return false;
      DWORD put = 0;
      if (!WriteFile(h_, static_cast<const char*>(buffer) + done, chunk(count - done), &put, nullptr) || put == 0)
        return false;
      done += put;
    }
    return true;
  }

 private:
  static DWORD chunk(size_t left) {
    // A DWORD holds 32 bits, so 4 GiB left would be cast to 0. Capped, 2.5 GiB goes in pieces of
    // 1, 1 and 0.5 GiB.
    constexpr size_t max = 1u << 30;
    return static_cast<DWORD>(left < max ? left : max);
  }

  // Moves to offset + done; false past what a signed 64-bit position holds.
  bool seek(uint64_t offset, size_t done) {
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max());
    if (offset > max || done > max - offset) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset + done);
    return SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) != 0;
  }

  HANDLE h_;
};

}  // namespace

std::unique_ptr<RawFile> open_shared_read_write(const fs::NativePath& path) {
  // Without FILE_SHARE_DELETE, others cannot delete the file while this handle is open.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsFile>(h);
}

}  // namespace tessel::platform
