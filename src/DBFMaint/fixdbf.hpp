// Header repair of a DBF table, done on the file's bytes without the table engine: the record
// count is recomputed from the file's size and the production-index flag set as the caller says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rawfile.hpp"

namespace tessel::dbfmaint {

// The fixed part of a DBF header as far as the repair reads it (every field little-endian,
// unsigned):
//   offset 4, 4 bytes: record count
//   offset 8, 2 bytes: header length, the bytes before the first record
//   offset 10, 2 bytes: record length
//   offset 28, 1 byte: production-index flag, 1 = the table has a production index, 0 = none
// Nothing else in the header, no field descriptor and no record is read or written.
inline constexpr size_t kFixedHeaderSize = 32;
inline constexpr size_t kRecordCountOffset = 4;
inline constexpr size_t kRecordCountWidth = 4;
inline constexpr size_t kHeaderLengthOffset = 8;
inline constexpr size_t kRecordLengthOffset = 10;
inline constexpr size_t kLengthWidth = 2;
inline constexpr size_t kProductionIndexOffset = 28;

// `count` bytes read as an unsigned little-endian number, kept to 32 bits (bytes past the
// fourth add nothing).
uint32_t BytesToInt(const uint8_t* bytes, size_t count);

// Stores the low `count` bytes of `value` into buffer, least significant first (bytes past the
// fourth are 0). Touches nothing beyond buffer[count - 1].
void IntToBytes(uint32_t value, size_t count, uint8_t* buffer);

// The record count that a file of `size` bytes holds: (size - header_length + 1) div
// record_length, a trailing fragment of record_length - 1 bytes or more (an end-of-file marker
// included) counting as one more record. Computed in 64 bits; record_length must not be 0.
int64_t counted_records(uint64_t size, uint32_t header_length, uint32_t record_length);

// Repairs the header of an open file. Writes the recomputed record count at offset 4 if it
// differs from the stored one, then the flag byte at offset 28 (exactly 1 or 0) if it differs;
// a header that is already right is not written at all. The file is left untouched when it is
// shorter than the fixed header, its record length is 0, its size cannot be had, or the count
// comes out negative or too large for the header's 32 bits.
void fix_header(platform::RawFile& file, bool production_index);

// Repairs the table file of that exact name (no extension added, no folder prefixed; a relative
// name is taken from the current folder). A name that is missing, names a folder or a file that
// cannot be opened for reading and writing does nothing. Nothing is reported.
void fix_corrupt_dbf(std::string_view file_name, bool production_index);

}  // namespace tessel::dbfmaint
