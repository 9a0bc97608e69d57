// Test-only tables for the index tests: a minimal DBF reader (fixtures) and writer (files for
// the independent reader), and an in-memory table that serves as the index's record source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "xbase/expr/index_record.hpp"

namespace tessel::test {

struct TestField {
  std::string name;
  char type;
  std::uint16_t length;
  std::uint8_t decimals = 0;
};

class TestTable : public xb::RecordSource {
 public:
  TestTable() = default;
  explicit TestTable(const std::vector<TestField>& fields);

  xb::RecordLayout layout;
  std::uint16_t record_length = 1;
  std::vector<std::vector<std::uint8_t>> records;  // each with its deletion byte

  // Appends a blank record and returns its number.
  std::uint32_t append();
  // Stores text in a field, left-aligned and blank-padded (numbers: right-aligned).
  void set(std::uint32_t recno, const std::string& field, const std::string& text);
  void set_number(std::uint32_t recno, const std::string& field, double v);
  void set_deleted(std::uint32_t recno, bool deleted);
  std::string get(std::uint32_t recno, const std::string& field) const;
  xb::BufferRecordView view(std::uint32_t recno) const;
  xb::Status scan(const Visit& visit) override;
  std::size_t field_index(const std::string& name) const;
};

// Reads a DBF file (header, field descriptors, records; no memo).
TestTable read_dbf(const std::filesystem::path& path);
// Writes a dBASE III table (version 0x03) of C, N, D and L fields.
void write_dbf(const std::filesystem::path& path, const TestTable& t);

}  // namespace tessel::test
