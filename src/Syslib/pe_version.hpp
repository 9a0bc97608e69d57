// Reads the file version from the version resource of a Windows PE file (an .exe or .dll)
// without the Windows version service, for systems that have none. The file is untrusted:
// every read goes through a bounded source and every offset, count and size is checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tessel::syslib {

// The four 16-bit parts of a file version, most significant first ("4.1.1.3").
struct FileVersion {
  std::array<uint16_t, 4> parts{};
  static FileVersion from_words(uint32_t ms, uint32_t ls) {
    return {{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF), static_cast<uint16_t>(ls >> 16),
             static_cast<uint16_t>(ls & 0xFFFF)}};
  }
  bool operator==(const FileVersion&) const = default;
};

// "a.b.c.d" in decimal without leading zeros.
std::string version_text(const FileVersion& v);

// Random access to a file's bytes. read() fills exactly n bytes from offset, or fails (false)
// without reading past the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  virtual bool read(uint64_t offset, void* out, size_t n) const = 0;
};

class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, void* out, size_t n) const override;

 private:
  std::span<const uint8_t> bytes_;
};

// The fixed file version of the file's version resource: resource type 16, name 1, the
// language-neutral entry, else US English, else the first language; nullopt when the file is not
// a PE file, has no such resource, or anything on the way is out of bounds or malformed.
std::optional<FileVersion> pe_file_version(const ByteSource& file);
std::optional<FileVersion> pe_file_version(std::span<const uint8_t> file);

}  // namespace tessel::syslib
