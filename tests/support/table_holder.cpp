// Starting the table holder as a real second process (see table_holder.hpp).
#include "support/table_holder.hpp"

#include <fstream>
#include <vector>

namespace tessel::test {
namespace {

std::vector<std::string> holder_args(const std::string& table, int64_t hold_ms, const std::filesystem::path& ready,
                                     const std::filesystem::path& release) {
  std::vector<std::string> args = {table, std::to_string(hold_ms), ready.string()};
  if (!release.empty()) args.push_back(release.string());
  return args;
}

}  // namespace

TableHolder::TableHolder(const std::string& table, int64_t hold_ms, const std::filesystem::path& ready,
                         const std::filesystem::path& release)
    : ready_(ready),
      release_(release),
      process_(Process::beside_tests("table_holder"), holder_args(table, hold_ms, ready, release)) {}

int TableHolder::wait_ready(int64_t timeout_ms) { return wait_for_report(ready_, timeout_ms); }

int TableHolder::wait() { return process_.wait(); }

TableHolder::~TableHolder() {
  // The release file first, so that a failed test does not wait out the holding time.
  if (process_.waited()) return;
  if (!release_.empty()) std::ofstream(release_) << "release\n";
  wait();
}

}  // namespace tessel::test
