// An SQLite database as tessel export writes into it, through SQLite's own library. The tool is
// built without SQLite where the system has no SQLite library (the Windows build):
// sqlite_store.cpp holds the real one, sqlite_none.cpp the stand-in that says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessel_cli {

// A value of a column, as SQLite stores it.
struct SqlValue {
  enum Kind { kNull, kInteger, kReal, kText, kBlob } kind = kNull;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // kText: UTF-8; kBlob: the bytes
};

// One new table filled in one transaction: nothing of it is in the database until commit(); a
// database that is dropped before then is left as it was (and a file it made is removed).
class SqliteTable {
 public:
  virtual ~SqliteTable() = default;
  // Adds a row (as many values as the CREATE TABLE has columns). Fails with kFailed.
  virtual void insert(const std::vector<SqlValue>& row) = 0;
  // Runs a statement (CREATE INDEX); false and SQLite's reason when it fails.
  virtual bool execute(const std::string& sql, std::string* why) = 0;
  virtual void commit() = 0;
};

// Whether this build has SQLite.
bool sqlite_available();

// Opens (or makes) the database file and starts the transaction: when replace is set a table
// of that name is dropped first, otherwise one there already fails the job (kFailed, with the
// hint to --force). create is the CREATE TABLE statement, insert the INSERT statement with one
// parameter a column. Fails with kFailed and SQLite's reason (a file that is no database).
std::unique_ptr<SqliteTable> open_sqlite_table(const std::filesystem::path& file, const std::string& table,
                                               bool replace, const std::string& create, const std::string& insert);

}  // namespace tessel_cli
