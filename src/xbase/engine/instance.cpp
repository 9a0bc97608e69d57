// Engine instances: opening and creating tables by name under the instance's switches.
#include "xbase/engine/instance.hpp"

#include <algorithm>
#include <cstdlib>

namespace tessel::xb {

Instance::Instance(Env* env, IndexOpener& indexes) : env_(env ? env : Env::system()), indexes_(indexes) {
  // fsync at every commit, for machines that may lose power (the switch has no routine of its
  // own in the C interface).
  const char* sync = std::getenv("TESSEL_XB_SYNC");
  if (sync && sync[0] == '1') settings_.sync_commits = 1;
}

TableOptions Instance::options() {
  TableOptions opt;
  opt.share = share();
  opt.settings = &settings_;
  opt.memo_block = settings_.memo_block;
  opt.index_restored = [this](File& f) { return indexes_.restored(f); };
  return opt;
}

Instance::~Instance() { (void)close_all(); }

std::string Instance::table_file_name(std::string_view name) {
  size_t a = 0, b = name.size();
  while (a < b && static_cast<unsigned char>(name[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(name[b - 1]) <= ' ') --b;
  std::string n(name.substr(a, b - a));
  if (n.empty()) return n;
  if (!has_extension(n)) n = with_extension(n, ".dbf");
  return n;
}

Share Instance::share() const { return access_share(&settings_); }

Status Instance::open(std::string_view name, Table** out) {
  *out = nullptr;
  std::string file = table_file_name(name);
  if (file.empty()) return Code::kBadArgument;
  std::string path;
  if (!env_->resolve(file, &path)) return Code::kNoFile;
  if (settings_.single_open)
    for (const auto& t : tables_)
      if (equal_nocase(t->path(), path)) return Code::kAlreadyOpen;
  std::unique_ptr<Table> t;
  XB_TRY(Table::open(*env_, path, options(), &t));
  // An MDX is not ours to keep: such a table opens without it, for reading only (Table).
  if (settings_.auto_open && (t->layout().header.table_flags & kTableHasIndex) && !t->production_index_is_mdx())
    XB_TRY(indexes_.open(*t));
  *out = t.get();
  tables_.push_back(std::move(t));
  return {};
}

Status Instance::create(std::string_view name, const std::vector<FieldDef>& fields, std::span<const TagDef> tags,
                        Table** out) {
  *out = nullptr;
  std::string file = table_file_name(name);
  if (file.empty()) return Code::kBadArgument;
  DbfLayout layout;
  XB_TRY(layout_for_create(fields, static_cast<Compat>(settings_.compatibility), &layout));
  layout.alias = alias_of(file);  // the tags are checked before the table is made
  const bool tagged = !tags.empty();
  if (tagged) XB_TRY(indexes_.check(layout, tags));
  std::string path = file;
  bool exists = env_->resolve(file, &path);
  if (exists && settings_.safety) return Code::kExists;
  // An open table of this instance under that name is closed first (it is being replaced).
  for (size_t i = 0; i < tables_.size(); ++i)
    if (equal_nocase(tables_[i]->path(), path)) {
      (void)close(tables_[i].get());
      break;
    }
  std::unique_ptr<Table> t;
  XB_TRY(Table::create(*env_, path, layout, exists, options(), &t));
  if (tagged) XB_TRY(indexes_.make(*t, tags));
  *out = t.get();
  tables_.push_back(std::move(t));
  return {};
}

Status Instance::close(Table* t) {
  auto it = std::find_if(tables_.begin(), tables_.end(), [&](const auto& p) { return p.get() == t; });
  if (it == tables_.end()) return Code::kBadHandle;
  Status s = (*it)->close();
  if (closed_) closed_(**it);
  tables_.erase(it);
  return s;
}

Status Instance::close_all() {
  Status first;
  while (!tables_.empty()) {
    Status s = close(tables_.back().get());
    if (first.ok()) first = s;
  }
  return first;
}

}  // namespace tessel::xb
