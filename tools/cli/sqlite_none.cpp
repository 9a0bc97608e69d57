// The build without SQLite (the Windows one): export --to sqlite is not there.
#include "sqlite_store.hpp"

#include "cli.hpp"

namespace tessel_cli {

bool sqlite_available() { return false; }

std::unique_ptr<SqliteTable> open_sqlite_table(const std::filesystem::path&, const std::string&, bool,
                                               const std::string&, const std::string&) {
  usage_error("export --to sqlite is not available: this build of tessel has no SQLite");
}

}  // namespace tessel_cli
