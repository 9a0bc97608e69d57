// DBF records: the encoding of each field type inside a record.
//
// A record is record_length bytes: byte 0 the deletion flag (' ' live, '*' deleted), then the
// fields at their offsets, each exactly its width, no separators.
//   C  text, padded with blanks on the right; binary (flag 0x04) fields hold any bytes
//   N,F a number as text, right-aligned with blanks in front, decimals digits after a "."; all
//       blanks is no value. Other writers leave "*" fill for overflow and odd texts such as the
//       "0   . " of ENROLL.MARK in the fixtures: readers take the leading number (0) and ignore
//       what follows, as our lenient reading does.
//   D  YYYYMMDD, eight blanks for no date (stored as given: nothing checks it)
//   L  T/t/Y/y true, F/f/N/n false, blank or "?" no value
//   M,G,P,W  block number of the memo: 10 characters right-aligned decimal (blanks: none), or in
//       Visual FoxPro 4 bytes little-endian (0: none)
//   T  4 bytes day number + 4 bytes milliseconds of the day, little-endian; all zero: blank
//   I  4 bytes little-endian signed
//   B  (Visual FoxPro) 8 bytes little-endian IEEE double
//   Y  8 bytes little-endian signed, in units of 1/10000 (currency)
//   V,Q  (Visual FoxPro 0x32) bytes up to the width; when the field's varchar bit is set in
//       _NullFlags the last byte holds the length used
//   0  _NullFlags (system field): one bit per varchar field and per nullable field, in field
//       order, bit 0 of byte 0 first; a set null bit means the field holds NULL
// dBASE 7 (its own letters; all big-endian, and all zero bytes are a field that holds nothing):
//   I,+ 4 bytes, the sign bit flipped: 80 00 00 01 is 1, 7F FF FF FF is -1
//   O  an IEEE double: a positive number (or +0) with its sign bit set, a negative one with every
//       bit inverted, so that the bytes sort as the numbers do (80 00 .. 00 is 0); other
//       families' writers use the letter the same way. javadbf's numbers2.dbf (a Visual FoxPro
//       table) flips only the sign bit of its negative numbers: -1 is 3F F0 00 .. 00, which the
//       rule reads as -3.9999999999999996; php-xbase's dBaseVII_double.dbf follows the rule.
//   @  an IEEE double counting milliseconds with 0001-01-01 00:00 as 86400000 (the day before
//       it is 0): 1970-01-01 is 62135683200000. Public descriptions call it two 4-byte numbers,
//       day and time; the files (php-xbase's dBaseVII_ts.dbf, 1601-01-01 to 2000-01-10) show
//       one double.
// Blank fields: blanks for the text types and the 10-character memo pointer, zero bytes for
// T, I, B, Y, 4-byte memo pointers and _NullFlags (the readers we test with read zero T fields
// as empty and would misread blanks).
#include "xbase/dbf/dbf_record.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "xbase/util/bytes.hpp"
#include "xbase/util/date.hpp"

namespace tessel::xb {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// The record byte and mask of bit `bit` of _NullFlags; false when the table has no such bit.
bool flag_bit_at(const DbfLayout& l, int bit, uint32_t* byte, uint8_t* mask) {
  if (bit < 0 || l.null_flags < 0) return false;
  const DbfField& nf = l.fields[static_cast<size_t>(l.null_flags)];
  if (bit / 8 >= nf.width) return false;
  *byte = nf.offset + static_cast<uint32_t>(bit / 8);
  *mask = static_cast<uint8_t>(1u << (bit % 8));
  return true;
}

bool null_bit(const DbfLayout& l, int bit, const uint8_t* rec) {
  uint32_t at;
  uint8_t mask;
  return flag_bit_at(l, bit, &at, &mask) && (rec[at] & mask);
}

void put_null_bit(const DbfLayout& l, int bit, uint8_t* rec, bool on) {
  uint32_t at;
  uint8_t mask;
  if (!flag_bit_at(l, bit, &at, &mask)) return;
  if (on)
    rec[at] = static_cast<uint8_t>(rec[at] | mask);
  else
    rec[at] = static_cast<uint8_t>(rec[at] & ~mask);
}

bool all_blank(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_currency(std::string& out, int64_t v) {
  uint64_t a = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  if (v < 0) out += '-';
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, a / 10000);
  out.append(buf, r.ptr);
  unsigned frac = static_cast<unsigned>(a % 10000);
  out += '.';
  out += static_cast<char>('0' + frac / 1000);
  out += static_cast<char>('0' + frac / 100 % 10);
  out += static_cast<char>('0' + frac / 10 % 10);
  out += static_cast<char>('0' + frac % 10);
}

// Currency from text, exactly: digits, up to four decimals (a fifth rounds half away from zero).
Status parse_currency(std::string_view t, int64_t* out) {
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // |value| in 1/10000 may not pass this
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == 0)) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  uint64_t whole = 0;
  bool digits = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    whole = whole * 10 + static_cast<unsigned>(t[i++] - '0');
    digits = true;
    if (whole > kLimit / 10000) return Code::kOverflow;
  }
  uint64_t frac = 0, scale = 1000;
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      digits = true;
      unsigned d = static_cast<unsigned>(t[i++] - '0');
      if (scale > 0) {
        frac += d * scale;
        scale /= 10;
      } else {
        if (d >= 5) frac += 1;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        break;
      }
    }
  }
  if (!digits) return Code::kBadValue;
  uint64_t v = whole * 10000 + frac;
  if (v > (neg ? kLimit : kLimit - 1)) return Code::kOverflow;
  *out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return {};
}

void read_dt_parts(const uint8_t* p, int32_t* jdn, int64_t* ms) {
  *jdn = static_cast<int32_t>(get_le32(p));
  *ms = static_cast<int32_t>(get_le32(p + 4));
}

bool dt_blank(const uint8_t* p) { return get_le32(p) == 0 || get_le32(p) == 0x20202020u; }

// dBASE 7's binary fields (see the top of the file); false when the bytes hold no value.
constexpr int32_t kJdnBeforeYearOne = 1721425;  // the Julian day number of 0000-12-31

bool zero_bytes(std::span<const uint8_t> b) {
  for (uint8_t c : b)
    if (c != 0) return false;
  return true;
}

bool long7(std::span<const uint8_t> b, int32_t* out) {
  if (b.size() < 4 || zero_bytes(b.first(4))) return false;
  *out = get_ordered_i32(b.data());
  return true;
}

bool double7(std::span<const uint8_t> b, double* out) {
  if (b.size() < 8 || zero_bytes(b.first(8))) return false;
  *out = get_ordered_double(b.data());
  return true;
}

// The day number and the milliseconds into it of a timestamp.
bool timestamp7(std::span<const uint8_t> b, int32_t* jdn, int64_t* ms) {
  if (b.size() < 8 || zero_bytes(b.first(8))) return false;
  const double v = std::bit_cast<double>(get_be64(b.data()));
  // Days from 0000-12-31 up to the year 9999 at most: anything else names no day.
  if (!(v > 0) || v > 4.0e14) return false;
  const int64_t total = static_cast<int64_t>(std::llround(v));
  *jdn = static_cast<int32_t>(kJdnBeforeYearOne + total / kMsPerDay);
  *ms = total % kMsPerDay;
  return true;
}

void format_datetime(int32_t jdn, int64_t ms, std::string& out) {
  // Seconds are rounded: other writers store times a millisecond off (xx:xx:05.999).
  int64_t s = (ms + 500) / 1000;
  if (s < 0) s = 0;
  // Both parts come from the file: a day number near the end of its 32 bits plus days of
  // milliseconds names no day at all.
  const int64_t day = int64_t{jdn} + s / 86400;
  s %= 86400;
  char d[8];
  format_date8(day <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(day) : 0, d);
  if (d[0] == ' ') {
    out.clear();
    return;
  }
  out.assign(d, 8);
  int h = static_cast<int>(s / 3600), m = static_cast<int>(s / 60 % 60), sec = static_cast<int>(s % 60);
  char t[8] = {static_cast<char>('0' + h / 10),   static_cast<char>('0' + h % 10),  ':',
               static_cast<char>('0' + m / 10),   static_cast<char>('0' + m % 10),  ':',
               static_cast<char>('0' + sec / 10), static_cast<char>('0' + sec % 10)};
  out.append(t, 8);
}

Status parse_datetime(std::string_view t, int32_t* jdn, int64_t* ms) {
  bool blank = true;
  for (char c : t)
    if (static_cast<unsigned char>(c) > ' ') blank = false;
  if (blank) {
    *jdn = 0;
    *ms = 0;
    return {};
  }
  int32_t day = parse_date8(t);
  if (day <= 0) return Code::kBadValue;
  auto two = [&](size_t pos, int* v) {
    if (pos + 2 > t.size()) {
      *v = 0;
      return true;
    }
    if (t[pos] < '0' || t[pos] > '9' || t[pos + 1] < '0' || t[pos + 1] > '9') return false;
    *v = (t[pos] - '0') * 10 + (t[pos + 1] - '0');
    return true;
  };
  int h, m, s;
  if (!two(8, &h) || !two(11, &m) || !two(14, &s) || h > 23 || m > 59 || s > 59) return Code::kBadValue;
  *jdn = day;
  *ms = (int64_t{h} * 3600 + m * 60 + s) * 1000;
  return {};
}

// At t[i]: "," and three digits, repeated, then ".".
bool thousands_follow(std::string_view t, size_t i) {
  size_t j = i;
  while (j + 3 < t.size() && t[j] == ',' && t[j + 1] >= '0' && t[j + 1] <= '9' && t[j + 2] >= '0' && t[j + 2] <= '9' &&
         t[j + 3] >= '0' && t[j + 3] <= '9')
    j += 4;
  return j > i && j < t.size() && t[j] == '.';
}

void store_fixed_text(const DbfField& f, uint8_t* rec, std::string_view text) {
  uint8_t* p = rec + f.offset;
  size_t n = text.size() < f.width ? text.size() : f.width;
  if (n) std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', f.width - n);
}

Status store_int(const DbfLayout& l, const DbfField& f, uint8_t* rec, int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return Code::kOverflow;
  put_le32(rec + f.offset, static_cast<uint32_t>(static_cast<int32_t>(v)));
  put_null_bit(l, f.null_bit, rec, false);
  return {};
}

}  // namespace

bool scan_number(std::string_view t, double* out) {
  *out = 0;
  char buf[96];
  size_t n = 0, i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == 0 || t[i] == '\t')) ++i;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    if (t[i] == '-') buf[n++] = '-';
    ++i;
  }
  bool digits = false;
  for (;;) {
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 60) {
      buf[n++] = t[i++];
      digits = true;
    }
    // "1,200.00": a "," before three digits and, after more such groups, a "." groups the
    // thousands (php-xbase's socios.dbf); any other "," is the decimal point ("0,5").
    if (!digits || !thousands_follow(t, i)) break;
    ++i;
  }
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    size_t mark = n;
    buf[n++] = '.';
    ++i;
    bool frac = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 80) {
      buf[n++] = t[i++];
      frac = true;
    }
    if (!frac) n = mark;
    digits = digits || frac;
  }
  if (!digits) return false;
  if (i + 1 < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1, m = n;
    char e[8];
    size_t en = 0;
    e[en++] = 'e';
    if (t[j] == '-' || t[j] == '+') e[en++] = t[j++];
    bool ed = false;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9' && en < 7) {
      e[en++] = t[j++];
      ed = true;
    }
    if (ed) {
      std::memcpy(buf + m, e, en);
      n = m + en;
    }
  }
  double v = 0;
  auto r = std::from_chars(buf, buf + n, v);
  if (r.ec == std::errc::result_out_of_range)
    v = buf[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  else if (r.ec != std::errc())
    return false;
  *out = v;
  return true;
}

Status format_fixed(double v, int width, int decimals, char* out) {
  if (!std::isfinite(v)) return Code::kBadValue;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return Code::kOverflow;
  size_t n = static_cast<size_t>(r.ptr - buf);
  if (buf[0] == '-') {  // "-0.00" is written as "0.00"
    bool zero = true;
    for (size_t i = 1; i < n; ++i)
      if (buf[i] != '0' && buf[i] != '.') zero = false;
    if (zero) {
      std::memmove(buf, buf + 1, --n);
    }
  }
  if (n > static_cast<size_t>(width)) return Code::kOverflow;
  size_t pad = static_cast<size_t>(width) - n;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, buf, n);
  return {};
}

std::string shortest_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool is_null(const DbfLayout& l, const DbfField& f, const uint8_t* rec) { return null_bit(l, f.null_bit, rec); }

bool null_bit_at(const DbfLayout& l, const DbfField& f, uint32_t* byte, uint8_t* mask) {
  return flag_bit_at(l, f.null_bit, byte, mask);
}

void set_null(const DbfLayout& l, const DbfField& f, uint8_t* rec, bool null) {
  if (null) blank_field(l, f, rec);
  put_null_bit(l, f.null_bit, rec, null);
}

void blank_field(const DbfLayout&, const DbfField& f, uint8_t* rec) {
  uint8_t fill = ' ';
  switch (f.kind) {
    case FieldKind::kDateTime:
    case FieldKind::kInteger:
    case FieldKind::kDouble:
    case FieldKind::kCurrency:
    case FieldKind::kNullFlags:
    case FieldKind::kVarChar:
    case FieldKind::kLong7:
    case FieldKind::kDouble7:
    case FieldKind::kTimestamp7: fill = 0; break;
    case FieldKind::kMemo: fill = f.binary_pointer() ? 0 : ' '; break;
    default: break;
  }
  std::memset(rec + f.offset, fill, f.width);
}

void blank_record(const DbfLayout& l, uint8_t* rec) {
  std::memset(rec, ' ', l.header.record_length);
  for (const auto& f : l.fields) blank_field(l, f, rec);
  rec[0] = kRecordLive;
}

void read_text(const DbfLayout& l, const DbfField& f, const uint8_t* rec, std::string& out) {
  out.clear();
  if (is_null(l, f, rec)) return;
  const uint8_t* p = rec + f.offset;
  switch (f.kind) {
    case FieldKind::kDateTime: {
      if (dt_blank(p)) return;
      int32_t jdn;
      int64_t ms;
      read_dt_parts(p, &jdn, &ms);
      format_datetime(jdn, ms, out);
      return;
    }
    case FieldKind::kInteger: append_int(out, static_cast<int32_t>(get_le32(p))); return;
    case FieldKind::kDouble: {
      const double v = get_le_double(p);
      if (f.decimals > 0 && std::isfinite(v) && std::fabs(v) < 1e30) {
        char buf[80];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, f.decimals);
        out.assign(buf, r.ptr);
      } else {
        out = shortest_text(v);
      }
      return;
    }
    case FieldKind::kCurrency: append_currency(out, static_cast<int64_t>(get_le64(p))); return;
    case FieldKind::kLong7: {
      int32_t v;
      if (long7(std::span<const uint8_t>(p, f.width), &v)) append_int(out, v);
      return;
    }
    case FieldKind::kDouble7: {
      double v;
      if (double7(std::span<const uint8_t>(p, f.width), &v)) out = shortest_text(v);
      return;
    }
    case FieldKind::kTimestamp7: {
      int32_t jdn;
      int64_t ms;
      if (timestamp7(std::span<const uint8_t>(p, f.width), &jdn, &ms)) format_datetime(jdn, ms, out);
      return;
    }
    case FieldKind::kVarChar: {
      size_t n = f.width;
      if (null_bit(l, f.varlen_bit, rec)) n = p[f.width - 1] < f.width ? p[f.width - 1] : f.width - 1u;
      out.assign(reinterpret_cast<const char*>(p), n);
      return;
    }
    default: out.assign(reinterpret_cast<const char*>(p), f.width); return;
  }
}

bool decode_double(FieldKind kind, std::span<const uint8_t> b, double* out) {
  *out = 0;
  const uint8_t* p = b.data();
  switch (kind) {
    case FieldKind::kInteger:
      if (b.size() < 4) return false;
      *out = static_cast<int32_t>(get_le32(p));
      return true;
    case FieldKind::kDouble:
      if (b.size() < 8) return false;
      *out = get_le_double(p);
      return true;
    case FieldKind::kCurrency:
      if (b.size() < 8) return false;
      *out = static_cast<double>(static_cast<int64_t>(get_le64(p))) / 10000.0;
      return true;
    case FieldKind::kDate: {
      int32_t d = parse_date8(std::string_view(reinterpret_cast<const char*>(p), b.size()));
      *out = d > 0 ? d : 0;
      return d > 0;
    }
    case FieldKind::kDateTime: {
      if (b.size() < 8 || dt_blank(p)) return false;
      int32_t jdn;
      int64_t ms;
      read_dt_parts(p, &jdn, &ms);
      *out = jdn + static_cast<double>(ms) / kMsPerDay;
      return true;
    }
    case FieldKind::kLogical: *out = decode_true(kind, b) ? 1 : 0; return !b.empty();
    case FieldKind::kNullFlags: return false;
    case FieldKind::kLong7: {
      int32_t v;
      if (!long7(b, &v)) return false;
      *out = v;
      return true;
    }
    case FieldKind::kDouble7: return double7(b, out);
    case FieldKind::kTimestamp7: {
      int32_t jdn;
      int64_t ms;
      if (!timestamp7(b, &jdn, &ms)) return false;
      *out = jdn + static_cast<double>(ms) / kMsPerDay;
      return true;
    }
    default: return scan_number(std::string_view(reinterpret_cast<const char*>(p), b.size()), out);
  }
}

bool read_double(const DbfLayout& l, const DbfField& f, const uint8_t* rec, double* out) {
  *out = 0;
  if (is_null(l, f, rec)) return false;
  if (f.kind == FieldKind::kVarChar) {
    std::string t;
    read_text(l, f, rec, t);
    return scan_number(t, out);
  }
  return decode_double(f.kind, std::span<const uint8_t>(rec + f.offset, f.width), out);
}

int64_t read_long(const DbfLayout& l, const DbfField& f, const uint8_t* rec) {
  if (f.kind == FieldKind::kInteger) return is_null(l, f, rec) ? 0 : static_cast<int32_t>(get_le32(rec + f.offset));
  if (f.kind == FieldKind::kCurrency)
    return is_null(l, f, rec) ? 0 : static_cast<int64_t>(get_le64(rec + f.offset)) / 10000;
  if (f.kind == FieldKind::kLong7) {
    int32_t v = 0;
    return long7(std::span<const uint8_t>(rec + f.offset, f.width), &v) ? v : 0;
  }
  double v;
  return read_double(l, f, rec, &v) ? whole_part(v) : 0;
}

int64_t whole_part(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

bool decode_true(FieldKind kind, std::span<const uint8_t> b) {
  auto truth = [](uint8_t c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; };
  switch (kind) {
    case FieldKind::kLogical: return !b.empty() && truth(b[0]);
    case FieldKind::kChar:
    case FieldKind::kVarChar:
      for (uint8_t c : b)
        if (c != ' ') return truth(c);
      return false;
    case FieldKind::kNumeric:
    case FieldKind::kInteger:
    case FieldKind::kDouble:
    case FieldKind::kCurrency:
    case FieldKind::kLong7:
    case FieldKind::kDouble7: {
      double v;
      return decode_double(kind, b, &v) && v != 0;
    }
    default: return false;
  }
}

bool read_true(const DbfLayout& l, const DbfField& f, const uint8_t* rec) {
  if (is_null(l, f, rec)) return false;
  return decode_true(f.kind, std::span<const uint8_t>(rec + f.offset, f.width));
}

void read_datetime(const DbfLayout& l, const DbfField& f, const uint8_t* rec, std::string& out) {
  if (f.kind == FieldKind::kDate) {
    out.clear();
    if (is_null(l, f, rec)) return;
    const uint8_t* p = rec + f.offset;
    if (all_blank(p, 8)) return;
    out.assign(reinterpret_cast<const char*>(p), 8);
    out += "00:00:00";
    return;
  }
  read_text(l, f, rec, out);
}

Status memo_block(const DbfField& f, const uint8_t* rec, uint32_t* block) {
  const uint8_t* p = rec + f.offset;
  *block = 0;
  if (f.binary_pointer()) {
    *block = get_le32(p);
    return {};
  }
  uint64_t v = 0;
  size_t i = 0;
  while (i < f.width && (p[i] == ' ' || p[i] == 0)) ++i;
  bool digits = false;
  while (i < f.width && p[i] >= '0' && p[i] <= '9') {
    v = v * 10 + (p[i++] - '0');
    digits = true;
  }
  while (i < f.width && (p[i] == ' ' || p[i] == 0)) ++i;
  if (i != f.width || v > 0xFFFFFFFFu) return Code::kBadMemoBlock;
  *block = digits ? static_cast<uint32_t>(v) : 0;
  return {};
}

void set_memo_block(const DbfField& f, uint8_t* rec, uint32_t block) {
  uint8_t* p = rec + f.offset;
  if (f.binary_pointer()) {
    put_le32(p, block);
    return;
  }
  std::memset(p, ' ', f.width);
  if (block == 0) return;
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, block);
  size_t n = static_cast<size_t>(r.ptr - buf);
  if (n <= f.width) std::memcpy(p + f.width - n, buf, n);
}

Status write_text(const DbfLayout& l, const DbfField& f, uint8_t* rec, std::string_view text) {
  uint8_t* p = rec + f.offset;
  switch (f.kind) {
    case FieldKind::kChar:
    case FieldKind::kDate: store_fixed_text(f, rec, text); break;
    case FieldKind::kNumeric: {
      double v;
      if (!scan_number(text, &v)) {
        for (char c : text)
          if (static_cast<unsigned char>(c) > ' ') return Code::kBadValue;
        std::memset(p, ' ', f.width);
        break;
      }
      char buf[256];
      XB_TRY(format_fixed(v, f.width, f.decimals, buf));
      std::memcpy(p, buf, f.width);
      break;
    }
    case FieldKind::kLogical: {
      char c = ' ';
      for (char x : text)
        if (static_cast<unsigned char>(x) > ' ') {
          c = x;
          break;
        }
      switch (c) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': p[0] = 'T'; break;
        case 'F':
        case 'f':
        case 'N':
        case 'n': p[0] = 'F'; break;
        case ' ':
        case '?': p[0] = static_cast<uint8_t>(c); break;
        default: return Code::kBadValue;
      }
      break;
    }
    case FieldKind::kDateTime: return write_datetime(l, f, rec, text);
    case FieldKind::kInteger: {
      double v;
      if (!scan_number(text, &v)) return Code::kBadValue;
      if (v != std::trunc(v)) return Code::kBadValue;
      if (v < -2147483648.0 || v > 2147483647.0) return Code::kOverflow;
      return store_int(l, f, rec, static_cast<int64_t>(v));
    }
    case FieldKind::kDouble: {
      double v;
      if (!scan_number(text, &v)) return Code::kBadValue;
      return write_double(l, f, rec, v);
    }
    case FieldKind::kCurrency: {
      int64_t v;
      XB_TRY(parse_currency(text, &v));
      put_le64(p, static_cast<uint64_t>(v));
      break;
    }
    case FieldKind::kVarChar: {
      size_t n = text.size() < f.width ? text.size() : f.width;
      std::memset(p, 0, f.width);
      if (n) std::memcpy(p, text.data(), n);
      if (n < f.width) p[f.width - 1] = static_cast<uint8_t>(n);
      put_null_bit(l, f.varlen_bit, rec, n < f.width);
      break;
    }
    case FieldKind::kMemo:
    case FieldKind::kNullFlags: return Code::kBadState;
    case FieldKind::kLong7:
    case FieldKind::kDouble7:
    case FieldKind::kTimestamp7: return Code::kReadOnlyFormat;  // dBASE 7 tables are read only (table.cpp)
  }
  put_null_bit(l, f.null_bit, rec, false);
  return {};
}

Status write_double(const DbfLayout& l, const DbfField& f, uint8_t* rec, double v) {
  uint8_t* p = rec + f.offset;
  switch (f.kind) {
    case FieldKind::kNumeric: {
      char buf[256];
      XB_TRY(format_fixed(v, f.width, f.decimals, buf));
      std::memcpy(p, buf, f.width);
      break;
    }
    case FieldKind::kDouble: put_le_double(p, v); break;
    case FieldKind::kCurrency: {
      if (!std::isfinite(v)) return Code::kBadValue;
      double u = std::round(v * 10000.0);
      if (std::fabs(u) >= 9.2e18) return Code::kOverflow;
      put_le64(p, static_cast<uint64_t>(static_cast<int64_t>(u)));
      break;
    }
    case FieldKind::kInteger:
      if (!std::isfinite(v) || v != std::trunc(v)) return Code::kBadValue;
      if (v < -2147483648.0 || v > 2147483647.0) return Code::kOverflow;
      return store_int(l, f, rec, static_cast<int64_t>(v));
    case FieldKind::kDate: {
      if (!std::isfinite(v)) return Code::kBadValue;
      char d[8];
      format_date8(whole_day(v), d);
      std::memcpy(p, d, 8);
      break;
    }
    case FieldKind::kDateTime: {
      if (!std::isfinite(v) || v < 0 || v > 6e6) return Code::kBadValue;
      int64_t total = static_cast<int64_t>(std::llround(v * kMsPerDay));
      put_le32(p, static_cast<uint32_t>(total / kMsPerDay));
      put_le32(p + 4, static_cast<uint32_t>(total % kMsPerDay));
      break;
    }
    case FieldKind::kLogical: p[0] = v != 0 ? 'T' : 'F'; break;
    case FieldKind::kLong7:
    case FieldKind::kDouble7:
    case FieldKind::kTimestamp7: return Code::kReadOnlyFormat;
    default:
      if (!std::isfinite(v)) return Code::kBadValue;
      return write_text(l, f, rec, shortest_text(v));
  }
  put_null_bit(l, f.null_bit, rec, false);
  return {};
}

Status write_long(const DbfLayout& l, const DbfField& f, uint8_t* rec, int64_t v) {
  switch (f.kind) {
    case FieldKind::kInteger: return store_int(l, f, rec, v);
    case FieldKind::kCurrency:
      if (v > std::numeric_limits<int64_t>::max() / 10000 || v < std::numeric_limits<int64_t>::min() / 10000)
        return Code::kOverflow;
      put_le64(rec + f.offset, static_cast<uint64_t>(v * 10000));
      put_null_bit(l, f.null_bit, rec, false);
      return {};
    case FieldKind::kChar:
    case FieldKind::kVarChar: {
      std::string t;
      append_int(t, v);
      return write_text(l, f, rec, t);
    }
    default: return write_double(l, f, rec, static_cast<double>(v));
  }
}

Status write_datetime(const DbfLayout& l, const DbfField& f, uint8_t* rec, std::string_view text) {
  if (f.kind == FieldKind::kDate) return write_text(l, f, rec, text.substr(0, 8));
  if (f.kind == FieldKind::kTimestamp7) return Code::kReadOnlyFormat;
  if (f.kind != FieldKind::kDateTime) return write_text(l, f, rec, text);
  int32_t jdn;
  int64_t ms;
  XB_TRY(parse_datetime(text, &jdn, &ms));
  put_le32(rec + f.offset, static_cast<uint32_t>(jdn));
  put_le32(rec + f.offset + 4, static_cast<uint32_t>(ms));
  put_null_bit(l, f.null_bit, rec, false);
  return {};
}

}  // namespace tessel::xb
