// DBF table header: reads and writes the fixed part, the field descriptors and the terminator.
//
// Fixed part (32 bytes; multi-byte values little-endian):
//   off size meaning
//     0  1   version: 0x03 dBASE III / FoxPro without memo, 0x83 dBASE III with DBT memo,
//            0x8B dBASE IV with DBT memo, 0xF5 FoxPro 2 with FPT memo, 0xFB FoxBASE with memo,
//            0x30 Visual FoxPro, 0x31 Visual FoxPro with autoincrement, 0x32 with varchar fields
//     1  3   date of last update: year, month, day. dBASE counts the year from 1900 (we write
//            that); the commercial writer of our fixtures stores the year's last two digits.
//     4  4   record count (unsigned)
//     8  2   header length: bytes before the first record
//    10  2   record length, the deletion flag byte included
//    12 16   reserved; dBASE IV keeps transaction and encryption flags at 14 and 15. Zero.
//    28  1   table flags: 0x01 production index (.cdx/.mdx of the table's name), 0x02 memo file
//            (Visual FoxPro writes it), 0x04 part of a database container
//    29  1   code-page mark (0x01 DOS 437, 0x02 DOS 850, 0x03 Windows 1252, 0 none)
//    30  2   reserved, zero
// Field descriptors (32 bytes each) follow from offset 32:
//     0 11   name, ASCII, ended by a zero byte (dBASE III leaves garbage after the zero)
//    11  1   type letter
//    12  4   Visual FoxPro: the field's offset in the record; others leave 0 or a memory address
//            of the writing program there. We compute offsets from the widths and ignore it.
//    16  1   width
//    17  1   decimals; of a C field, in the FoxPro and Clipper families, the width's high byte
//            (a width of 300 is 44 with decimals 1). dBASE keeps C fields below 255 and reads
//            it as decimals, so dBASE IV tables (0x8B) keep the one-byte width.
//    18  1   Visual FoxPro field flags: 0x01 system (hidden), 0x02 may hold NULL, 0x04 binary
//            (no code-page translation), 0x08 autoincrement
//    19  4   autoincrement next value; 23 1: its step; 24 8: reserved
// then the terminator 0x0D and, in Visual FoxPro tables, a 263-byte backlink (the path of the
// database container, zero-padded). Records start at the header length.
//
// dBASE 7 (version 0x04, 0x8C with a DBT memo; bits 0-2 of the version byte are its level, 4)
// keeps the first 32 bytes as above (byte 28 bit 0: a production MDX), then
//    32 32   the language driver's name ("DBWINUS0"), zero-padded;  64 4: reserved
// and from 68 one 48-byte descriptor per field:
//     0 32   name, ended by a zero byte (up to 31 characters, blanks allowed)
//    32  1   type letter;  33 1: width;  34 1: decimals;  37 1: the field is in the MDX
//    40  4   autoincrement's next value
// then 0x0D and, up to the header length, the table's field properties (not read). Its types:
// C N F D L as in dBASE III; M, B (binary), G (OLE) 10-character DBT block numbers; I (long)
// and + (autoincrement) 4 bytes, O (double) 8 bytes and @ (timestamp) 8 bytes, each big-endian
// (dbf_record.cpp).
//
// Mismatches we tolerate, with the reason:
//  - a header length above 32 + 32n + 1 (INFO.DBF and SHOWDATA.DBF of the fixtures have one byte
//    more): records start at the header length, whatever lies between is kept as it is;
//  - a descriptor area that fills the header length exactly with no terminator, or a zero byte in
//    place of the terminator: old writers did both; the descriptors read so far are the fields;
//  - a record length above 1 + the sum of the widths: the extra bytes are kept, unread;
//  - the stored field offsets (see above): the widths decide;
//  - C fields with decimals whose widths, read with the high byte, would not fit the record
//    length while the one-byte widths do (a spreadsheet's export, javadbf's bug_64 fixture,
//    stores decimals for a C field): the one-byte widths are taken.
// Everything else that does not add up (a header shorter than its descriptors, a descriptor cut
// by the header length, width 0, a width that the type forbids, record length 0 or too small)
// is a damaged header, reported with its own code.
#include "xbase/dbf/dbf_header.hpp"

#include <cctype>
#include "xbase/env/env.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::xb {

namespace {

bool known_version(uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0xFB:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x04:
    case 0x8C: return true;
    default: return false;
  }
}

std::string to_upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// dBASE 7's types (the letters that mean the same as in dBASE III go the common way).
bool classify_dbase7(DbfField& f, Status* s) {
  auto need = [&](bool ok) { *s = ok ? Status() : Status(Code::kBadFieldDescriptor); };
  switch (f.type) {
    case 'I':
    case '+':
      f.kind = FieldKind::kLong7;
      need(f.width == 4);
      return true;
    case 'O':
      f.kind = FieldKind::kDouble7;
      need(f.width == 8);
      return true;
    case '@':
      f.kind = FieldKind::kTimestamp7;
      need(f.width == 8);
      return true;
    case 'B':
    case 'G':
    case 'M':
      f.kind = FieldKind::kMemo;
      need(f.width == 10);
      return true;
    case 'T':
    case 'Y':
    case 'V':
    case 'Q':
    case '0':
      // Visual FoxPro's letters name nothing here: read as bytes.
      f.kind = FieldKind::kChar;
      *s = {};
      return true;
    default: return false;
  }
}

// Sets kind from the type letter and checks the width the type allows.
Status classify(DbfField& f, bool vfp, bool dbase7) {
  auto need = [&](bool ok) { return ok ? Status() : Status(Code::kBadFieldDescriptor); };
  if (f.width == 0) return Code::kBadFieldDescriptor;
  if (Status s; dbase7 && classify_dbase7(f, &s)) return s;
  switch (f.type) {
    case 'C': f.kind = FieldKind::kChar; return {};
    case 'N':
    case 'F': f.kind = FieldKind::kNumeric; return {};
    case 'D': f.kind = FieldKind::kDate; return need(f.width == 8);
    case 'L': f.kind = FieldKind::kLogical; return need(f.width == 1);
    case 'M':
    case 'G':
    case 'P':
    case 'W': f.kind = FieldKind::kMemo; return need(f.width == 10 || f.width == 4);
    case 'B':
      if (vfp) {
        f.kind = FieldKind::kDouble;
        return need(f.width == 8);
      }
      f.kind = FieldKind::kMemo;
      return need(f.width == 10 || f.width == 4);
    case 'T': f.kind = FieldKind::kDateTime; return need(f.width == 8);
    case 'I':
    case '+': f.kind = FieldKind::kInteger; return need(f.width == 4);
    // O is dBASE 7's double, the only family whose descriptions define it; other writers that
    // use the letter (javadbf in a Visual FoxPro table) store it the same big-endian way.
    case 'O': f.kind = FieldKind::kDouble7; return need(f.width == 8);
    case 'Y': f.kind = FieldKind::kCurrency; return need(f.width == 8);
    case '0': f.kind = FieldKind::kNullFlags; return {};
    case 'V':
    case 'Q': f.kind = vfp ? FieldKind::kVarChar : FieldKind::kChar; return {};
    default:
      // A type we do not know is read as its bytes, like a character field.
      if (!std::isprint(static_cast<unsigned char>(f.type))) return Code::kBadFieldDescriptor;
      f.kind = FieldKind::kChar;
      return {};
  }
}

// Numbers the null and varchar bits: in field order, a V/Q field takes a bit for "shorter than
// its width" and then every nullable field a bit for NULL.
void number_bits(DbfLayout& l) {
  int16_t next = 0;
  for (auto& f : l.fields) {
    if (f.system()) continue;
    if (f.kind == FieldKind::kVarChar) f.varlen_bit = next++;
    if (l.vfp && (f.flags & kFieldNullable)) f.null_bit = next++;
  }
}

void finish(DbfLayout& l) {
  l.user.clear();
  l.null_flags = -1;
  l.has_memo_fields = false;
  for (size_t i = 0; i < l.fields.size(); ++i) {
    const auto& f = l.fields[i];
    if (f.kind == FieldKind::kNullFlags && (f.system() || f.upper == "_NULLFLAGS")) {
      if (l.null_flags < 0) l.null_flags = static_cast<int>(i);
      continue;
    }
    if (f.system()) continue;
    l.user.push_back(static_cast<int>(i));
    if (f.kind == FieldKind::kMemo) l.has_memo_fields = true;
  }
  number_bits(l);
  switch (l.header.version) {
    case 0x83: l.memo = MemoKind::kDbt3; break;
    case 0x8B:
    case 0x04:
    case 0x8C: l.memo = MemoKind::kDbt4; break;
    default: l.memo = l.has_memo_fields ? MemoKind::kFpt : MemoKind::kNone; break;
  }
  if (!l.has_memo_fields) l.memo = MemoKind::kNone;
}

}  // namespace

bool is_vfp_version(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }
bool is_dbase7_version(uint8_t v) { return v == 0x04 || v == 0x8C; }

bool DbfLayout::production_index_is_mdx() const {
  // dBASE IV with its memo and dBASE 7. A dBASE IV table without memo fields says 0x03, like
  // dBASE III and FoxPro: the table tells the two apart by the files beside it.
  const uint8_t v = header.version;
  return v == 0x8B || is_dbase7_version(v);
}

int DbfLayout::find(std::string_view name) const {
  for (size_t j = 0; j < user.size(); ++j) {
    const std::string& u = fields[static_cast<size_t>(user[j])].upper;
    if (u.size() != name.size()) continue;
    size_t k = 0;
    while (k < u.size() && u[k] == static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])))) ++k;
    if (k == u.size()) return static_cast<int>(j);
  }
  return -1;
}

Status parse_dbf_header(std::span<const uint8_t> bytes, uint64_t file_size, DbfLayout* out) {
  DbfLayout l;
  if (file_size < kDbfFixedHeader || bytes.size() < kDbfFixedHeader) return Code::kBadHeader;
  ByteReader r(bytes);
  l.header.version = r.u8();
  for (auto& d : l.header.date) d = r.u8();
  l.header.record_count = r.le32();
  l.header.header_length = r.le16();
  l.header.record_length = r.le16();
  r.skip(16);
  l.header.table_flags = r.u8();
  l.header.code_page = r.u8();
  r.skip(2);
  if (!known_version(l.header.version)) return Code::kBadHeader;
  l.vfp = is_vfp_version(l.header.version);
  l.dbase7 = is_dbase7_version(l.header.version);
  const size_t fixed = l.dbase7 ? kDbase7FixedHeader : kDbfFixedHeader;
  const size_t desc_size = l.dbase7 ? kDbase7Descriptor : kDbfDescriptor;
  const size_t hl = l.header.header_length;
  if (hl < fixed + 1 || hl > file_size || hl > bytes.size()) return Code::kBadHeaderLength;
  if (l.header.record_length == 0) return Code::kBadRecordLength;
  if (l.dbase7) {
    auto name = bytes.subspan(kDbfFixedHeader, kDbase7DriverName);
    size_t n = 0;
    while (n < name.size() && name[n] != 0) ++n;
    l.driver.assign(reinterpret_cast<const char*>(name.data()), n);
  }
  // The FoxPro and Clipper families keep a C field's width above 255 in its decimals byte.
  const bool wide_char = !l.dbase7 && l.header.version != 0x8B;

  // Descriptors: read until the terminator (see the tolerated mismatches above).
  ByteReader d(bytes.first(hl));
  d.skip(fixed);
  uint64_t wide_sum = 1, narrow_sum = 1;
  for (;;) {
    if (d.remaining() == 0) break;
    auto peek = bytes[d.pos()];
    if (peek == kDbfTerminator || peek == 0x00) break;
    if (d.remaining() < desc_size) return Code::kBadHeaderLength;
    auto desc = d.take(desc_size);
    DbfField f;
    const size_t name_max = l.dbase7 ? 32 : 11, at_type = l.dbase7 ? 32 : 11, at_width = l.dbase7 ? 33 : 16;
    size_t n = 0;
    while (n < name_max && desc[n] != 0) ++n;
    f.name.assign(reinterpret_cast<const char*>(desc.data()), n);
    f.upper = to_upper(f.name);
    f.type = static_cast<char>(desc[at_type]);
    f.width = desc[at_width];
    f.decimals = desc[at_width + 1];
    f.flags = l.vfp ? desc[18] : 0;
    narrow_sum += f.width;
    if (wide_char && f.type == 'C' && f.decimals != 0) {
      f.width = static_cast<uint16_t>(f.width | (f.decimals << 8));
      f.decimals = 0;
    }
    wide_sum += f.width;
    XB_TRY(classify(f, l.vfp, l.dbase7));
    l.fields.push_back(std::move(f));
  }
  if (wide_sum > l.header.record_length && narrow_sum <= l.header.record_length) {
    // The decimals of those C fields were decimals after all (see the tolerated mismatches).
    for (size_t i = 0; i < l.fields.size(); ++i) {
      DbfField& f = l.fields[i];
      if (f.type != 'C' || f.width < 256) continue;
      const uint8_t* desc = bytes.data() + fixed + i * desc_size;
      f.width = desc[16];
      f.decimals = desc[17];
      if (f.width == 0) return Code::kBadFieldDescriptor;
    }
  }
  uint32_t offset = 1;
  for (DbfField& f : l.fields) {
    f.offset = offset;
    offset += f.width;
  }
  if (offset > l.header.record_length) return Code::kBadRecordLength;
  finish(l);
  *out = std::move(l);
  return {};
}

Status layout_for_create(const std::vector<FieldDef>& defs, Compat compat, DbfLayout* out) {
  DbfLayout l;
  if (defs.empty() || defs.size() > 255) return Code::kBadFieldDesc;
  bool need_vfp = compat == Compat::kVfp, memo = false;
  for (const auto& s : defs) {
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
    if (t == 'T' || t == 'I' || t == 'Y' || t == 'B' || s.nullable || s.binary) need_vfp = true;
    if (t == 'M' || t == 'G') memo = true;
  }
  if (need_vfp && (compat == Compat::kDbase3 || compat == Compat::kDbase4)) return Code::kBadFieldDesc;
  l.vfp = need_vfp;
  if (need_vfp)
    l.header.version = 0x30;
  else if (memo)
    l.header.version = compat == Compat::kDbase3 ? 0x83 : compat == Compat::kDbase4 ? 0x8B : 0xF5;
  else
    l.header.version = 0x03;

  uint32_t offset = 1;
  int nulls = 0;
  for (const auto& s : defs) {
    DbfField f;
    if (s.name.empty() || s.name.size() > 10 || !std::isalpha(static_cast<unsigned char>(s.name[0])))
      return Code::kBadFieldDesc;
    for (char c : s.name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return Code::kBadFieldDesc;
    f.name = to_upper(s.name);
    f.upper = f.name;
    for (const auto& g : l.fields)
      if (g.upper == f.upper) return Code::kBadFieldDesc;
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
    uint16_t w = s.length, dec = s.decimals;
    switch (f.type) {
      case 'C':
        // Above 254 only where the decimals byte holds the width's high byte: FoxPro 2 and
        // Clipper read it so; Visual FoxPro and dBASE do not make such fields.
        if (w < 1 || (w > 254 && (need_vfp || compat != Compat::kFox))) return Code::kBadFieldDesc;
        dec = 0;
        break;
      case 'N':
      case 'F':
        if (w < 1 || w > 20 || (dec > 0 && dec + 2 > w) || dec > 15) return Code::kBadFieldDesc;
        if (f.type == 'F' && compat == Compat::kDbase3) return Code::kBadFieldDesc;
        break;
      case 'D':
        w = 8;
        dec = 0;
        break;
      case 'L':
        w = 1;
        dec = 0;
        break;
      case 'M':
      case 'G':
        if (f.type == 'G' && (compat == Compat::kDbase3 || compat == Compat::kDbase4)) return Code::kBadFieldDesc;
        w = need_vfp ? 4 : 10;
        dec = 0;
        break;
      case 'T':
        w = 8;
        dec = 0;
        break;
      case 'I':
        w = 4;
        dec = 0;
        break;
      case 'B':
        w = 8;
        if (dec > 18) return Code::kBadFieldDesc;
        break;
      case 'Y':
        w = 8;
        dec = 4;
        break;
      default: return Code::kBadFieldDesc;
    }
    if ((s.binary && f.type != 'C' && f.type != 'M')) return Code::kBadFieldDesc;
    f.width = w;
    f.decimals = static_cast<uint8_t>(dec);
    if (need_vfp) {
      if (s.nullable) f.flags |= kFieldNullable;
      if (s.binary || f.type == 'T' || f.type == 'I' || f.type == 'B' || f.type == 'Y') f.flags |= kFieldBinary;
      if (s.nullable) ++nulls;
    }
    XB_TRY(classify(f, need_vfp, false));
    f.offset = offset;
    offset += f.width;
    l.fields.push_back(std::move(f));
  }
  if (nulls > 0) {
    DbfField f;
    f.name = "_NullFlags";
    f.upper = "_NULLFLAGS";
    f.type = '0';
    f.kind = FieldKind::kNullFlags;
    f.width = static_cast<uint8_t>((nulls + 7) / 8);
    f.flags = kFieldSystem | kFieldBinary;
    f.offset = offset;
    offset += f.width;
    l.fields.push_back(std::move(f));
  }
  if (offset > 65535) return Code::kBadFieldDesc;
  size_t hl = kDbfFixedHeader + kDbfDescriptor * l.fields.size() + 1 + (need_vfp ? kVfpBacklink : 0);
  l.header.header_length = static_cast<uint16_t>(hl);
  l.header.record_length = static_cast<uint16_t>(offset);
  l.header.table_flags = (need_vfp && memo) ? kTableHasMemo : 0;
  l.header.code_page = 0x03;
  header_date_today(l.header.date);
  finish(l);
  *out = std::move(l);
  return {};
}

std::vector<uint8_t> build_dbf_header(const DbfLayout& l) {
  std::vector<uint8_t> b(l.header.header_length, 0);
  b[kHdrVersion] = l.header.version;
  for (int i = 0; i < 3; ++i) b[kHdrDate + static_cast<size_t>(i)] = l.header.date[i];
  put_le32(&b[kHdrCount], l.header.record_count);
  put_le16(&b[kHdrHeaderLength], l.header.header_length);
  put_le16(&b[kHdrRecordLength], l.header.record_length);
  b[kHdrTableFlags] = l.header.table_flags;
  b[kHdrCodePage] = l.header.code_page;
  size_t p = kDbfFixedHeader;
  for (const auto& f : l.fields) {
    for (size_t i = 0; i < f.name.size() && i < 10; ++i) b[p + i] = static_cast<uint8_t>(f.name[i]);
    b[p + 11] = static_cast<uint8_t>(f.type);
    if (l.vfp) put_le32(&b[p + 12], f.offset);
    // A C field's width above 255 keeps its high byte in the decimals byte.
    b[p + 16] = static_cast<uint8_t>(f.width & 0xFF);
    b[p + 17] = f.type == 'C' && f.width > 255 ? static_cast<uint8_t>(f.width >> 8) : f.decimals;
    if (l.vfp) b[p + 18] = f.flags;
    p += kDbfDescriptor;
  }
  b[p] = kDbfTerminator;
  return b;
}

void header_date_today(uint8_t out[3]) {
  int y = 1900, m = 1, d = 1;
  local_date_today(&y, &m, &d);
  out[0] = static_cast<uint8_t>(y - 1900 > 255 ? 255 : y < 1900 ? 0 : y - 1900);
  out[1] = static_cast<uint8_t>(m);
  out[2] = static_cast<uint8_t>(d);
}

}  // namespace tessel::xb
