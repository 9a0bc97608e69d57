// Test-only DBF reading and writing for the index tests (see test_table.hpp).
#include "support/test_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tessel::test {

// record_length starts at 1 for the deletion byte and serves as the running offset: fields of
// lengths 10 and 3 get offsets 1 and 11, and the record length ends at 14.
TestTable::TestTable(const std::vector<TestField>& fields) {
  for (const TestField& f : fields) {
    xb::FieldDef d;
    d.name = f.name;
    d.type = f.type;
    d.length = f.length;
    d.decimals = f.decimals;
    d.offset = record_length;
    record_length = static_cast<std::uint16_t>(record_length + f.length);
    layout.push_back(d);
  }
}

std::uint32_t TestTable::append() {
  // The blanks cover the deletion byte too, so a new record counts as not deleted. Records are
  // numbered from 1, so the size after the insertion is the new number.
  records.emplace_back(record_length, ' ');
  return static_cast<std::uint32_t>(records.size());
}

std::size_t TestTable::field_index(const std::string& name) const {
  for (std::size_t i = 0; i < layout.size(); ++i)
    if (layout[i].name == name) return i;
  throw std::runtime_error("no field " + name);
}

// Blanks the field first, so that a shorter text leaves nothing of the old one. A longer text
// loses its end, in numeric fields too: "1234" in an N field of length 3 is stored as "123".
// Record 0 wraps to a huge index, which at() refuses with std::out_of_range.
void TestTable::set(std::uint32_t recno, const std::string& field, const std::string& text) {
  const xb::FieldDef& f = layout[field_index(field)];
  std::uint8_t* p = records.at(recno - 1).data() + f.offset;
  std::memset(p, ' ', f.length);
  std::size_t n = std::min<std::size_t>(text.size(), f.length);
  if (f.type == 'N' || f.type == 'F')
    std::memcpy(p + f.length - n, text.data(), n);
  else
    std::memcpy(p, text.data(), n);
}

void TestTable::set_number(std::uint32_t recno, const std::string& field, double v) {
  const xb::FieldDef& f = layout[field_index(field)];
  char buf[64];
  // Width and decimals come from the field, so 3.5 in a field of length 5 with 2 decimals becomes
  // " 3.50".
  std::snprintf(buf, sizeof buf, "%*.*f", f.length, f.decimals, v);
  set(recno, field, buf);
}

void TestTable::set_deleted(std::uint32_t recno, bool deleted) { records.at(recno - 1)[0] = deleted ? '*' : ' '; }

// Gives the field's full width with its padding, so callers compare against padded text.
std::string TestTable::get(std::uint32_t recno, const std::string& field) const {
  const xb::FieldDef& f = layout[field_index(field)];
  const std::uint8_t* p = records.at(recno - 1).data() + f.offset;
  return std::string(reinterpret_cast<const char*>(p), f.length);
}

xb::BufferRecordView TestTable::view(std::uint32_t recno) const {
  return xb::BufferRecordView(layout, records.at(recno - 1), recno);
}

// Visits in record order, deleted records included, and hands back the first status that is not ok
// without visiting the rest.
xb::Status TestTable::scan(const Visit& visit) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    xb::BufferRecordView v(layout, records[i], static_cast<std::uint32_t>(i + 1));
    xb::Status s = visit(v);
    if (!s.ok()) return s;
  }
  return {};
}

TestTable read_dbf(const std::filesystem::path& path) {
  std::vector<std::uint8_t> b = read_bytes(path);
  if (b.size() < 32) throw std::runtime_error("short table " + path.string());
  auto u16 = [&](std::size_t o) { return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8)); };
  std::uint32_t count =
      std::uint32_t{b[4]} | (std::uint32_t{b[5]} << 8) | (std::uint32_t{b[6]} << 16) | (std::uint32_t{b[7]} << 24);
  std::uint16_t header = u16(8), reclen = u16(10);
  TestTable t;
  t.record_length = reclen;
  std::uint32_t offset = 1;
  // Descriptors take 32 bytes each and end at the 0x0D byte or where the header has no room for
  // another: a header of 97 bytes gives those at 32 and 64.
  for (std::size_t p = 32; p + 32 <= header && p < b.size() && b[p] != 0x0D; p += 32) {
    xb::FieldDef d;
    std::size_t n = 0;
    while (n < 11 && b[p + n] != 0) ++n;
    d.name.assign(reinterpret_cast<const char*>(&b[p]), n);
    d.type = static_cast<char>(b[p + 11]);
    d.length = b[p + 16];
    d.decimals = b[p + 17];
    // Offsets are summed from the field lengths, starting at 1 after the deletion byte, while the
    // record length is taken from the header as it stands.
    d.offset = offset;
    offset += d.length;
    t.layout.push_back(d);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t at = header + static_cast<std::size_t>(i) * reclen;
    // A count larger than the file can hold yields only the records that are there in full.
    if (at + reclen > b.size()) break;
    t.records.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at),
                           b.begin() + static_cast<std::ptrdiff_t>(at + reclen));
  }
  return t;
}

void write_dbf(const std::filesystem::path& path, const TestTable& t) {
  std::vector<std::uint8_t> b(32, 0);
  b[0] = 0x03;
  b[1] = 124;  // 2024-01-01
  b[2] = 1;
  b[3] = 1;
  std::uint32_t count = static_cast<std::uint32_t>(t.records.size());
  // Low byte first, as read_dbf puts it together: 300 records give 2C 01 00 00.
  for (std::size_t i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  // The fixed 32 bytes, 32 for each field and the closing 0x0D: three fields make 129.
  std::uint16_t header = static_cast<std::uint16_t>(32 + 32 * t.layout.size() + 1);
  b[8] = static_cast<std::uint8_t>(header);
  b[9] = static_cast<std::uint8_t>(header >> 8);
  b[10] = static_cast<std::uint8_t>(t.record_length);
  b[11] = static_cast<std::uint8_t>(t.record_length >> 8);
  for (const xb::FieldDef& f : t.layout) {
    std::vector<std::uint8_t> d(32, 0);
    // At most 10 characters, so the 11th byte stays zero and ends the name for readers.
    std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(10, f.name.size()));
    d[11] = static_cast<std::uint8_t>(f.type);
    d[16] = static_cast<std::uint8_t>(f.length);
    d[17] = static_cast<std::uint8_t>(f.decimals);
    b.insert(b.end(), d.begin(), d.end());
  }
  b.push_back(0x0D);
  for (const auto& r : t.records) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0x1A);
  write_bytes(path, b);
}

}  // namespace tessel::test
