// Header repair of a DBF table through the raw file seam.
#include "DBFMaint/fixdbf.hpp"

#include <array>
#include <limits>

#include "platform/fs.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::dbfmaint {

uint32_t BytesToInt(const uint8_t* bytes, size_t count) {
  return static_cast<uint32_t>(xb::get_le(bytes, count < 4 ? count : 4));
}

void IntToBytes(uint32_t value, size_t count, uint8_t* buffer) { xb::put_le(buffer, value, count); }

int64_t counted_records(uint64_t size, uint32_t header_length, uint32_t record_length) {
  // From 2^62 bytes on, the count exceeds 32 bits for every 16-bit record length, so holding
  // the size there changes no outcome and keeps the sum below from overflowing.
  constexpr uint64_t kSizeLimit = uint64_t{1} << 62;
  const int64_t s = static_cast<int64_t>(size < kSizeLimit ? size : kSizeLimit);
  // Division truncates toward zero, as it does for a negative difference too.
  return (s - static_cast<int64_t>(header_length) + 1) / static_cast<int64_t>(record_length);
}

void fix_header(platform::RawFile& file, bool production_index) {
  const std::optional<uint64_t> size = file.size();
  if (!size) return;

  std::array<uint8_t, kFixedHeaderSize> header{};
  // A file shorter than the fixed header is no table whose fields can be trusted.
  if (file.read_at(0, header.data(), header.size()) != header.size()) return;

  const uint32_t stored_count = BytesToInt(header.data() + kRecordCountOffset, kRecordCountWidth);
  const uint32_t header_length = BytesToInt(header.data() + kHeaderLengthOffset, kLengthWidth);
  const uint32_t record_length = BytesToInt(header.data() + kRecordLengthOffset, kLengthWidth);
  if (record_length == 0) return;

  // A negative count means a file too short for its own header; a count beyond 32 bits cannot
  // be stored. Either way the header describes some other file than this one: leave it be.
  const int64_t count = counted_records(*size, header_length, record_length);
  if (count < 0 || count > int64_t{std::numeric_limits<uint32_t>::max()}) return;

  if (static_cast<uint32_t>(count) != stored_count) {
    IntToBytes(static_cast<uint32_t>(count), kRecordCountWidth, header.data());
    file.write_at(kRecordCountOffset, header.data(), kRecordCountWidth);
  }

  // The flag byte is replaced whole: 3 becomes exactly 1, and any non-zero byte becomes 0.
  const uint8_t flag = header[kProductionIndexOffset];
  const uint8_t wanted = production_index ? 1 : 0;
  if (flag != wanted) file.write_at(kProductionIndexOffset, &wanted, 1);
}

void fix_corrupt_dbf(std::string_view file_name, bool production_index) {
  const std::optional<fs::NativePath> path = fs::NativePath::from(file_name);
  if (!path || !fs::is_file(*path)) return;
  const std::unique_ptr<platform::RawFile> file = platform::open_shared_read_write(*path);
  if (!file) return;
  fix_header(*file, production_index);
}

}  // namespace tessel::dbfmaint
