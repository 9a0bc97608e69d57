// The DBF table header and its field descriptors: the one reader (parse_dbf_header) and the one
// writer (build_dbf_header) of that structure. dbf_header.cpp opens with the byte layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/util/status.hpp"

namespace tessel::xb {

inline constexpr size_t kDbfFixedHeader = 32;
inline constexpr size_t kDbfDescriptor = 32;
inline constexpr size_t kVfpBacklink = 263;
// dBASE 7 (version bytes 0x04 and 0x8C): the fixed part runs on to 68 bytes (the language driver's
// name at 32), and each field descriptor takes 48 bytes.
inline constexpr size_t kDbase7FixedHeader = 68;
inline constexpr size_t kDbase7Descriptor = 48;
inline constexpr size_t kDbase7DriverName = 32;
inline constexpr uint8_t kDbfTerminator = 0x0D;
inline constexpr uint8_t kDbfEndOfFile = 0x1A;
inline constexpr uint8_t kRecordLive = ' ';
inline constexpr uint8_t kRecordDeleted = '*';

// Header offsets.
inline constexpr size_t kHdrVersion = 0, kHdrDate = 1, kHdrCount = 4, kHdrHeaderLength = 8, kHdrRecordLength = 10,
                        kHdrTableFlags = 28, kHdrCodePage = 29;
// Byte 28.
inline constexpr uint8_t kTableHasIndex = 0x01, kTableHasMemo = 0x02, kTableInDatabase = 0x04;
// Field flags (descriptor byte 18, Visual FoxPro).
inline constexpr uint8_t kFieldSystem = 0x01, kFieldNullable = 0x02, kFieldBinary = 0x04, kFieldAutoInc = 0x08;

enum class FieldKind : uint8_t {
  kChar,       // C, and types we do not know (read as their bytes)
  kNumeric,    // N, F: a number as text
  kDate,       // D: YYYYMMDD
  kLogical,    // L
  kMemo,       // M, G, P, W, and B of non-Visual-FoxPro tables: a block number
  kDateTime,   // T: day number and milliseconds, both 32-bit little-endian
  kInteger,    // I, +: 32-bit little-endian signed
  kDouble,     // B (Visual FoxPro): 64-bit little-endian IEEE double
  kCurrency,   // Y: 64-bit little-endian signed count of 1/10000
  kNullFlags,  // 0: the _NullFlags system field
  kVarChar,    // V, Q: up to the width; when shorter, the last byte holds the length
  // dBASE 7's binary types, all big-endian; all zero bytes hold no value:
  kLong7,       // I, +: 32-bit, the sign bit flipped (1 is 80 00 00 01)
  kDouble7,     // O (in any family): an IEEE double, the sign bit flipped for positive numbers,
                // every bit for negative ones
  kTimestamp7,  // @: an IEEE double counting milliseconds from 0001-01-01 taken as day 1
};

enum class MemoKind : uint8_t { kNone, kFpt, kDbt3, kDbt4 };

struct DbfField {
  std::string name;   // as stored, up to its first zero byte
  std::string upper;  // name in upper case, for lookups
  char type = 'C';
  FieldKind kind = FieldKind::kChar;
  uint16_t width = 0;  // a C field of the FoxPro and Clipper families may pass 255 (see dbf_header.cpp)
  uint8_t decimals = 0;
  uint8_t flags = 0;
  uint32_t offset = 0;  // in the record; byte 0 is the deletion flag
  int16_t null_bit = -1;
  int16_t varlen_bit = -1;
  bool system() const { return flags & kFieldSystem; }
  bool nullable() const { return null_bit >= 0; }
  bool binary() const { return (flags & kFieldBinary) || type == 'G' || type == 'Q' || type == 'P' || type == 'W'; }
  bool binary_pointer() const { return kind == FieldKind::kMemo && width == 4; }
};

struct DbfHeader {
  uint8_t version = 0x03;
  uint8_t date[3] = {0, 1, 1};
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t table_flags = 0;
  uint8_t code_page = 0;
};

struct DbfLayout {
  DbfHeader header;
  std::vector<DbfField> fields;  // every descriptor, in order (system fields too)
  std::vector<int> user;         // positions in fields of the user (non-system) fields
  int null_flags = -1;           // position of _NullFlags, or -1
  bool vfp = false;              // Visual FoxPro family: field flags, backlink, 4-byte memo pointers
  bool dbase7 = false;           // dBASE 7: 68-byte fixed part, 48-byte descriptors, its own types
  std::string driver;            // dBASE 7: the language driver's name ("DBWINUS0"), else empty
  // The table's alias, which key and FOR expressions may put before a field name (ALIAS->FIELD,
  // ALIAS.FIELD): the file's name without folder and extension. Set by the table that opens it.
  std::string alias;
  MemoKind memo = MemoKind::kNone;
  bool has_memo_fields = false;

  // The user field of that name (without regard to case): its position in user, or -1.
  int find(std::string_view name) const;
  const DbfField& user_field(int j) const { return fields[static_cast<size_t>(user[static_cast<size_t>(j)])]; }
  // Header byte 28 bit 0 names a production index; in dBASE IV and later it is an MDX file, which
  // this engine does not keep, elsewhere the CDX file of the table's name.
  bool production_index_is_mdx() const;
};

bool is_vfp_version(uint8_t v);
bool is_dbase7_version(uint8_t v);

// Reads the header from the first bytes of a table (at least header_length of them when the file
// has that many); file_size is the table file's size. Checks every length and count against each
// other and the file; the record count is checked by the caller once it knows the file size.
Status parse_dbf_header(std::span<const uint8_t> bytes, uint64_t file_size, DbfLayout* out);

// A field description: what create is given for each field of a new table, and what key and FOR
// expressions are compiled against for an open one. `type` is the DBF type letter
// (C N F D L M I B Y T G ...). `offset` is the field's position in the record buffer, where
// byte 0 is the deletion flag: set for the fields of an open table, ignored by create (which
// places the fields itself). `memo` marks a memo pointer whatever its letter (B of the dBASE
// family); a nullable field of an open table names its bit in _NullFlags: the record byte
// `null_byte` (-1: not nullable) and the bit's mask there. `kind`, when set, is how the open
// table reads the field (one letter means different bytes in different families: I of dBASE 7).
// Create ignores these five.
struct FieldDef {
  std::string name;
  char type = 'C';
  uint16_t length = 0;
  uint16_t decimals = 0;
  bool nullable = false;
  bool binary = false;
  uint32_t offset = 0;
  bool memo = false;
  int32_t null_byte = -1;
  uint8_t null_mask = 0;
  std::optional<FieldKind> kind = std::nullopt;
};

// The family of tables create makes (the engine's compatibility switch).
enum class Compat : int32_t { kFox = 0, kDbase3 = 3, kDbase4 = 4, kVfp = 30 };

// The layout of a new table from field descriptions: checks names (1 to 10 characters of
// letters, digits and "_", starting with a letter, no two alike), types and widths.
Status layout_for_create(const std::vector<FieldDef>& defs, Compat compat, DbfLayout* out);

// The header bytes of a layout (fixed part, descriptors, terminator, backlink), with its count.
std::vector<uint8_t> build_dbf_header(const DbfLayout& layout);

// Today's date as the header stores it: years since 1900, month, day.
void header_date_today(uint8_t out[3]);

}  // namespace tessel::xb
