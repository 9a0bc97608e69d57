// An engine instance: its switches, its last code and the tables opened under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/engine/index_opener.hpp"
#include "xbase/env/env.hpp"
#include "xbase/index/index_key.hpp"
#include "xbase/table/table.hpp"

namespace tessel::xb {

class Instance {
 public:
  // An instance over env (nullptr: the system's files) whose tables get their indexes from
  // indexes (both must outlive it).
  explicit Instance(Env* env = nullptr, IndexOpener& indexes = production_indexes());
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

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
  // Creates a table from field descriptions and opens it; with tags, its index too.
  Status create(std::string_view name, const std::vector<FieldDef>& fields, std::span<const TagDef> tags, Table** out);
  // Closes one table of this instance; the Table is destroyed whatever the outcome.
  Status close(Table* t);
  Status close_all();
  const std::vector<std::unique_ptr<Table>>& tables() const { return tables_; }

  // Called with each table of this instance once it is closed, just before it is destroyed,
  // whoever closes it (close, close_all, a create that replaces it, the instance's end).
  void on_table_closed(std::function<void(const Table&)> f) { closed_ = std::move(f); }

 private:
  Share share() const;
  TableOptions options();
  Env* env_;
  IndexOpener& indexes_;
  Settings settings_;
  std::atomic<int32_t> last_code_{0};
  std::vector<std::unique_ptr<Table>> tables_;
  std::function<void(const Table&)> closed_;
};

}  // namespace tessel::xb
