// CdxIndex::check: every tag of an index against its table (index_cdx.hpp). Each tag's entries
// are read by a walk of its whole tree, which checks every rule of the format on the way (page
// pointers, counts, sibling links, entries strictly rising); they are then put in record order
// and met with the table's records in one pass over the table for all tags together.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/index/index_cdx.hpp"

namespace tessel::xb {

Status findings_status(const std::vector<IndexFinding>& findings) {
  bool damaged = false, stale = false;
  for (const IndexFinding& f : findings) {
    if (f.kind == IndexFinding::Kind::damaged)
      damaged = true;
    else if (f.kind != IndexFinding::Kind::unusable)
      stale = true;
  }
  if (damaged) return Code::kIndexCorrupt;
  if (stale) return Code::kIndexStale;
  return findings.empty() ? Status() : Status(Code::kBadExpression);
}

namespace {

using Kind = IndexFinding::Kind;

// A tag's findings as they come, at most kFindingsPerTag of them kept.
class TagFindings {
 public:
  explicit TagFindings(std::string tag) : tag_(std::move(tag)) {}
  void add(Kind kind, std::uint32_t recno, std::string text) {
    if (kept_.size() >= kFindingsPerTag) {
      ++more_;
      return;
    }
    kept_.push_back({tag_, kind, recno, std::move(text)});
  }
  // Appends what was found to out, the count of those not kept last.
  void hand_over(std::vector<IndexFinding>& out) {
    for (IndexFinding& f : kept_) out.push_back(std::move(f));
    if (more_)
      out.push_back({tag_, Kind::more, static_cast<std::uint32_t>(std::min<std::uint64_t>(more_, UINT32_MAX)),
                     std::to_string(more_) + " more " + (more_ == 1 ? "finding" : "findings") + " not listed"});
    kept_.clear();
    more_ = 0;
  }

 private:
  std::string tag_;
  std::vector<IndexFinding> kept_;
  std::uint64_t more_ = 0;
};

std::string record_text(std::uint32_t recno) { return "record " + std::to_string(recno); }

}  // namespace

Status CdxIndex::check(RecordSource& records, std::vector<IndexFinding>& findings) {
  findings.clear();
  struct Entry {
    std::uint32_t recno;
    std::uint32_t at;  // the entry's place in the walk: its key is keys[at * key length ...]
  };
  struct TagCheck {
    explicit TagCheck(IndexTag* t) : tag(t), found(t->name()) {}
    IndexTag* tag;
    TagFindings found;
    bool walked = false;  // its entries were read whole
    std::vector<Entry> entries;
    std::vector<std::uint8_t> keys;
    std::size_t next = 0;  // the first entry (in record order) not yet met with its record
    std::uint64_t belong = 0;
    std::unordered_map<std::string, std::uint32_t> holders;  // unique tags: the record of each key
  };
  std::vector<TagCheck> checks;
  checks.reserve(tags_.size());
  for (auto& tp : tags_) {
    IndexTag& t = *tp;
    checks.emplace_back(&t);
    TagCheck& c = checks.back();
    if (!t.usable()) {
      c.found.add(Kind::unusable, 0, "cannot be evaluated for this table (" + t.state().problem_text + ")");
      continue;
    }
    const std::size_t kl = t.key_length();
    cdx::Cursor cur;
    Status s = file_->first(*t.tree_, cur);
    while (s.ok() && cur.on_entry()) {
      if (cur.key.size() != kl) {
        s = Code::kIndexCorrupt;
        break;
      }
      c.entries.push_back({cur.recno, static_cast<std::uint32_t>(c.entries.size())});
      c.keys.insert(c.keys.end(), cur.key.begin(), cur.key.end());
      s = file_->next(*t.tree_, cur);
    }
    if (s.is(Code::kIndexCorrupt)) {
      c.found.add(
          Kind::damaged, 0,
          "its pages break a rule of the index format (read as far as entry " + std::to_string(c.entries.size()) + ")");
      c.entries.clear();
      c.keys.clear();
      continue;
    }
    XB_TRY(s);
    c.walked = true;
    std::stable_sort(c.entries.begin(), c.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.recno < b.recno; });
    // No table has a record 0.
    while (c.next < c.entries.size() && c.entries[c.next].recno == 0) {
      c.found.add(Kind::past_end, 0, "lists record 0, which no table has");
      ++c.next;
    }
  }

  std::uint32_t last = 0;
  std::vector<std::uint8_t> key;
  auto stored_key = [](const TagCheck& c, const Entry& e) {
    const std::size_t kl = c.tag->key_length();
    return std::span<const std::uint8_t>(c.keys.data() + std::size_t{e.at} * kl, kl);
  };
  auto shown = [](const IndexTag& t, std::span<const std::uint8_t> k) {
    const std::string text = t.keys().describe(k);
    return t.key_type() == KeyType::character ? "'" + text + "'" : text;
  };
  Status s = records.scan([&](const RecordView& r) -> Status {
    const std::uint32_t n = r.recno();
    last = n;
    for (TagCheck& c : checks) {
      if (!c.walked) continue;
      IndexTag& t = *c.tag;
      bool belongs = t.record_key(r, key);
      std::uint32_t holder = 0;  // unique tags: the lower record that holds the key
      if (belongs && t.unique()) {
        auto [it, fresh] = c.holders.emplace(std::string(key.begin(), key.end()), n);
        if (!fresh) {
          belongs = false;
          holder = it->second;
        }
      }
      if (belongs) ++c.belong;
      std::size_t from = c.next, to = c.next;
      while (to < c.entries.size() && c.entries[to].recno == n) ++to;
      c.next = to;
      const std::size_t listed = to - from;
      if (listed == 0) {
        if (belongs) c.found.add(Kind::missing, n, record_text(n) + " is missing");
        continue;
      }
      if (!belongs) {
        c.found.add(Kind::extra, n,
                    record_text(n) + " is listed, but " +
                        (holder ? record_text(holder) + " comes first with its key" : "its FOR filter leaves it out"));
      } else {
        bool own = false;
        for (std::size_t i = from; i < to && !own; ++i) {
          own = t.holds_key(r, key, stored_key(c, c.entries[i]));
        }
        if (!own)
          c.found.add(Kind::wrong_key, n,
                      record_text(n) + " is listed under the key " + shown(t, stored_key(c, c.entries[from])) +
                          "; its key is " + shown(t, key));
      }
      if (listed > 1) c.found.add(Kind::twice, n, record_text(n) + " is listed " + std::to_string(listed) + " times");
    }
    return {};
  });
  XB_TRY(s);

  for (TagCheck& c : checks) {
    if (c.walked) {
      for (std::size_t i = c.next; i < c.entries.size(); ++i) {
        const std::uint32_t n = c.entries[i].recno;
        if (i > c.next && c.entries[i - 1].recno == n) continue;
        c.found.add(Kind::past_end, n,
                    record_text(n) + " is past the end of the table (" + std::to_string(last) + " records)");
      }
      if (c.entries.size() != c.belong)
        c.found.add(Kind::count, 0,
                    "holds " + std::to_string(c.entries.size()) + (c.entries.size() == 1 ? " entry; " : " entries; ") +
                        std::to_string(c.belong) + (c.belong == 1 ? " record belongs" : " records belong") + " in it");
    }
    c.found.hand_over(findings);
  }
  return {};
}

Status CdxIndex::check(RecordSource& records, std::vector<std::string>& findings) {
  findings.clear();
  std::vector<IndexFinding> found;
  XB_TRY(check(records, found));
  for (const IndexFinding& f : found) findings.push_back(f.line());
  return {};
}

}  // namespace tessel::xb
