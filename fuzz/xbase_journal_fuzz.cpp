// Fuzz target: a rollback journal from arbitrary bytes, found beside a table (its three files
// hold fixed patterns) by the table's next opener. Input: the journal file.
//
// Besides crashes, leaks and undefined behaviour, these are findings (each stops the run): a
// rollback that leaves a unit to roll back (the next opener would undo it again), or a second
// opener's rollback that changes the files again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/cdx/index_io.hpp"
#include "xbase/env/journal.hpp"

namespace {

using namespace tessel::xb;

[[noreturn]] void finding() { __builtin_trap(); }

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

// Recovers the journal as the table's opener does; true when it rolled a unit back.
bool recover(MemEnv& env) {
  std::unique_ptr<File> table;
  if (!env.open("T.DBF", OpenMode::kExisting, Share::kDenyNone, false, &table).ok()) finding();
  JournalFiles files;
  files.table = table.get();
  files.open = [&env](JournalRole, std::string_view ext) -> std::unique_ptr<File> {
    std::string p;
    std::unique_ptr<File> f;
    if (!env.resolve(with_extension("T.DBF", ext), &p) ||
        !env.open(p, OpenMode::kExisting, Share::kDenyNone, false, &f).ok())
      return nullptr;
    return f;
  };
  files.restored = [](JournalRole role, File& f) {
    return role == JournalRole::kIndex ? mark_index_restored(f) : Status();
  };
  std::uint64_t rollbacks = 0;
  bool rolled = false;
  (void)Journal::recover(env, "T.TJL", true, files, false, &rollbacks, &rolled);
  return rolled;
}

std::vector<std::vector<std::uint8_t>> files_of(MemEnv& env) {
  std::vector<std::vector<std::uint8_t>> out(3);
  env.get_file("T.DBF", &out[0]);
  env.get_file("T.FPT", &out[1]);
  env.get_file("T.CDX", &out[2]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemEnv env;
  env.set_file("T.DBF", pattern(4096, 1));
  env.set_file("T.FPT", pattern(2048, 2));
  env.set_file("T.CDX", pattern(3072, 3));
  env.set_file("T.TJL", std::vector<std::uint8_t>(data, data + size));
  if (recover(env)) {
    // Undone once: nothing is left to undo, and undoing again changes nothing.
    const auto after = files_of(env);
    if (recover(env)) finding();
    if (files_of(env) != after) finding();
  }
  return 0;
}
