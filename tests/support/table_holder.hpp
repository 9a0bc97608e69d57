// The table holder (holder/table_holder.cpp), another user's program that holds a table
// exclusively, started as a real second process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/process.hpp"

namespace tessel::test {

class TableHolder {
 public:
  // Starts the holder on `table`, holding for `hold_ms` or until `release` exists (empty: no
  // release file). Throws std::runtime_error when the program cannot be started.
  TableHolder(const std::string& table, int64_t hold_ms, const std::filesystem::path& ready,
              const std::filesystem::path& release = {});
  ~TableHolder();
  TableHolder(const TableHolder&) = delete;
  TableHolder& operator=(const TableHolder&) = delete;

  // Waits until the holder has reported its open (at most `timeout_ms`) and gives the engine's
  // code of it (0: the table is held), or -1000 when no report came.
  int wait_ready(int64_t timeout_ms = 60000);
  // Waits for the holder to end and gives its exit code (the destructor creates the release file
  // first, so that a failed test does not wait out the holding time).
  int wait();

 private:
  std::filesystem::path ready_, release_;
  Process process_;
};

}  // namespace tessel::test
