// An engine instance: its switches, its last code and the tables opened under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/env/env.hpp"
#include "xbase/table/table.hpp"

namespace tessel::xb {

// The switches of an instance; the C interface's setters return the previous value.
struct Settings {
  int32_t single_open = 1;   // a table may be open once per instance
  int32_t err_open = 1;      // kept for callers; the engine shows nothing either way
  int32_t safety = 1;        // create refuses to replace an existing file
  int32_t access_mode = 0;   // 0 share, 1 deny others writing, 2 deny others everything
  int32_t auto_open = 1;     // open the production index with the table
  int32_t err_tag_name = 1;  // an unknown tag name is an error (0: silently none)
  int32_t compatibility = 0; // the family of tables create makes (Compat)
  uint32_t memo_block = kDefaultFptBlock;
};

class Engine {
 public:
  explicit Engine(Env* env = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Env& env() { return *env_; }
  Settings& settings() { return settings_; }
  int32_t last_code() const { return last_code_.load(std::memory_order_relaxed); }
  void set_last_code(int32_t c) { last_code_.store(c, std::memory_order_relaxed); }
  // Records s as the last code and returns its value.
  int32_t note(Status s) {
    set_last_code(s.code());
    return s.code();
  }

  // The file a table name stands for: blanks around it dropped, "\" and "/" alike, ".dbf"
  // added when it has no extension (".DBF" when the name has no lower-case letter).
  static std::string table_file_name(std::string_view name);

  // Opens a table under this instance (the index too, with automatic opening on).
  Status open(std::string_view name, Table** out);
  // Creates a table from field descriptions and opens it.
  Status create(std::string_view name, const std::vector<FieldDef>& fields, const TesselTagInfo* tags, Table** out);
  // Closes one table of this instance; the Table is destroyed whatever the outcome.
  Status close(Table* t);
  Status close_all();
  const std::vector<std::unique_ptr<Table>>& tables() const { return tables_; }

  uint32_t handle = 0;

 private:
  Share share() const;
  Env* env_;
  Settings settings_;
  std::atomic<int32_t> last_code_{0};
  std::vector<std::unique_ptr<Table>> tables_;
};

}  // namespace tessel::xb
