// tessel export --to sqlite through SQLite's own library: one transaction for the new table,
// its rows and its indexes, rolled back (and a database file made for it removed) on failure.
#include <sqlite3.h>

#include <system_error>

#include "cli.hpp"
#include "sqlite_store.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

// Writes one table into an SQLite file as a single unit of work. open_sqlite_table makes a
// Database and calls start, which opens the file, begins the transaction, creates the table and
// prepares the INSERT. The caller then sends rows through insert, may run further statements
// through execute, and ends with commit. The flags made_, begun_ and committed_ record how far
// that got, and the destructor reads them to decide what to undo.
std::string utf8_path(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

class Database final : public SqliteTable {
 public:
  explicit Database(const fs::path& file) : file_(file), shown_(utf8_path(file)) {}

  // Opens the file and starts the transaction (a failure here leaves the cleaning up to the
  // destructor).
  void start(const std::string& table, bool replace, const std::string& create, const std::string& insert) {
    std::error_code ec;
    // Has to be asked before the open, which creates a missing file.
    made_ = !fs::exists(file_, ec);
    if (sqlite3_open_v2(shown_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      fail(kFailed, shown_ + ": the database could not be opened: " + reason());
    // A database made for this export needs no journal: on failure the file goes.
    if (made_) run("PRAGMA journal_mode=OFF");
    run("PRAGMA synchronous=OFF");
    run("BEGIN IMMEDIATE");
    begun_ = true;
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                           -1, &probe, nullptr) != SQLITE_OK)
      fail(kFailed, shown_ + ": " + reason() + "; nothing changed");
    sqlite3_bind_text(probe, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    const bool there = sqlite3_step(probe) == SQLITE_ROW && sqlite3_column_int(probe, 0) > 0;
    sqlite3_finalize(probe);
    if (there && !replace)
      fail(kFailed, shown_ + " already has a table " + table + " (tessel export --force replaces it); nothing changed");
    if (there) run("DROP TABLE " + sql_identifier(table));
    run(create);
    // Preparing resolves the table and its columns, so this has to follow the CREATE.
    if (sqlite3_prepare_v2(db_, insert.c_str(), static_cast<int>(insert.size()), &insert_, nullptr) != SQLITE_OK)
      fail(kFailed, shown_ + ": " + reason() + "; nothing changed");
  }

  // The order matters: an unfinalized statement would keep sqlite3_close from closing the
  // database, and the file is removed only once the connection is gone.
  ~Database() override {
    if (insert_) sqlite3_finalize(insert_);
    if (begun_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    if (made_ && !committed_) {
      std::error_code ec;
      fs::remove(file_, ec);
      fs::remove(fs::path(file_).concat("-journal"), ec);
    }
  }

  void insert(const std::vector<SqlValue>& row) override {
    // A statement that has been stepped takes new bindings only after a reset. The reset keeps the
    // old bindings, so each row must supply a value for every parameter.
    sqlite3_reset(insert_);
    for (size_t i = 0; i < row.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const SqlValue& v = row[i];
      switch (v.kind) {
        case SqlValue::kNull: sqlite3_bind_null(insert_, at); break;
        case SqlValue::kInteger: sqlite3_bind_int64(insert_, at, v.integer); break;
        case SqlValue::kReal: sqlite3_bind_double(insert_, at, v.real); break;
        case SqlValue::kText:
          sqlite3_bind_text(insert_, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
          break;
        case SqlValue::kBlob:
          // An empty value is bound as a blob of length zero, which keeps it distinct from NULL.
          if (v.bytes.empty())
            sqlite3_bind_zeroblob(insert_, at, 0);
          else
            sqlite3_bind_blob(insert_, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
          break;
      }
    }
    if (sqlite3_step(insert_) != SQLITE_DONE)
      fail(kFailed, shown_ + ": a row could not be written: " + reason() + "; nothing changed");
  }

  bool execute(const std::string& sql, std::string* why) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (why) *why = message ? message : reason();
    sqlite3_free(message);
    return false;
  }

  void commit() override {
    if (insert_) sqlite3_finalize(insert_);
    insert_ = nullptr;
    run("COMMIT");
    // Set only once COMMIT has succeeded; a failed one still leads to the destructor's rollback
    // and removal.
    committed_ = true;
  }

 private:
  std::string reason() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
  void run(const std::string& sql) {
    std::string why;
    if (!execute(sql, &why))
      fail(kFailed,
           shown_ + ": " + (why == "file is not a database" ? "not an SQLite database" : why) + "; nothing changed");
  }

  fs::path file_;
  std::string shown_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  bool made_ = false, begun_ = false, committed_ = false;
};

}  // namespace

bool sqlite_available() { return true; }

std::unique_ptr<SqliteTable> open_sqlite_table(const fs::path& file, const std::string& table, bool replace,
                                               const std::string& create, const std::string& insert) {
  // Opening is left to start rather than the constructor, because a constructor that throws does
  // not run its own class's destructor.
  auto db = std::make_unique<Database>(file);
  db->start(table, replace, create, insert);
  return db;
}

}  // namespace tessel_cli
