// A file opened straight through the operating system, for routines that mend a file's bytes
// without a table engine in between: sizes and offsets in 64 bits, reads and writes at given
// offsets. rawfile_posix.cpp and rawfile_windows.cpp open one; tests may supply their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/fs.hpp"

namespace tessel::platform {

class RawFile {
 public:
  virtual ~RawFile() = default;

  // The file's length in bytes (the position of its end), nullopt when the system cannot say.
  virtual std::optional<uint64_t> size() = 0;
  // Reads up to `count` bytes at `offset`; the number read, fewer at the end of the file or on
  // a failure.
  virtual size_t read_at(uint64_t offset, void* buffer, size_t count) = 0;
  // Writes `count` bytes at `offset`; true when all of them were written.
  virtual bool write_at(uint64_t offset, const void* buffer, size_t count) = 0;
};

// Opens an existing file for reading and writing, leaving other programs free to read and write
// it at the same time: no exclusive use, no lock. Never creates a file. nullptr when the file
// is missing or cannot be opened so. The file is closed when the object goes.
std::unique_ptr<RawFile> open_shared_read_write(const fs::NativePath& path);

}  // namespace tessel::platform
