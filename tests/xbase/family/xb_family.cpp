// A stand-in for another program of the FoxPro family, written from the lock table of
// docs/xbase-format.md and the file layouts only: it opens, locks, appends to and changes a table
// with an FPT memo and a CDX index through its own file code (family_file.hpp), and keeps the
// index with the engine's CDX page code (cdx::CdxFile) but none of the engine's locking. The
// sharing tests run it beside the engine.
//
//   xb_family open  TABLE MODE                   exit 0 opened, 70 refused, 1 otherwise
//   xb_family hold  TABLE MODE READY RELEASE     opens, writes its code to READY, waits for RELEASE
//   xb_family take  TABLE WHAT READY RELEASE     shared open, takes the lock WHAT, as hold (50: held)
//   xb_family probe TABLE WHAT                   shared open; exit 0 when WHAT is free, 50 when held
//   xb_family work  TABLE WHO APPENDS CHANGES SEED START REPORT
//                                                shared open; once START exists appends and
//                                                changes records in a random order, writes its
//                                                number of changes to REPORT; exit 0, or 1 with
//                                                the reason on stderr
// MODE is 0 (shared) or 2 (exclusive). WHAT is record:N, header, file, memo or index.
//
// The table: WHO C4, SEQ N8, CHG N8, VAL C12, NOTE M, tags KEY (WHO+STR(SEQ,8)) and VAL (VAL).
// An append writes its memo under the memo lock, then under the header lock reads the count,
// writes the record, files its keys under the index lock and lets that go, then writes the new
// count: the count comes after the index lock is let go, an order the lock table allows, so the
// engine's readers meet keys whose record is not yet counted. A change takes a random record's
// lock without waiting (half the time one of the first five, which everyone changes), adds 1 to
// CHG and gives VAL a new value, keeping the VAL tag; an entry it does not find where the record
// says is an error. After each append it seeks one of its earlier records and a random record of
// the table (read in record order) by key without any lock, reading again while the index's
// change counter moves or the index is locked.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "family_file.hpp"
#include "xbase/cdx/cdx_file.hpp"

namespace {

using family::OsFile;
namespace cdx = tessel::xb::cdx;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::string sibling(const std::string& dbf, const char* ext) {
  std::string p = dbf.substr(0, dbf.size() - 3);
  const bool upper = dbf.back() >= 'A' && dbf.back() <= 'Z';
  for (const char* c = ext; *c; ++c) p += upper ? *c : static_cast<char>(*c - 'A' + 'a');
  return p;
}

// The CDX page code reads and writes through this.
class IndexOverOs final : public tessel::xb::IndexFile {
 public:
  explicit IndexOverOs(OsFile& f) : f_(f) {}
  bool read_at(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
    return f_.read(offset, data, size);
  }
  bool write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
    return f_.write(offset, data, size);
  }
  std::uint64_t size() override { return f_.size(); }
  bool clear() override { return f_.truncate(0); }
  bool sync() override { return true; }

 private:
  OsFile& f_;
};

struct Field {
  std::size_t offset = 0, width = 0;
};

class Table {
 public:
  // Opens the three files; the code as for OsFile::open.
  int open(const std::string& path, bool exclusive) {
    int code = 0;
    dbf_ = OsFile::open(path, exclusive, &code);
    if (code) return code;
    fpt_ = OsFile::open(sibling(path, "FPT"), exclusive, &code);
    if (code) return code;
    cdx_ = OsFile::open(sibling(path, "CDX"), exclusive, &code);
    return code;
  }

  // Reads the layout and the index (after a shared open).
  bool load(std::string* why) {
    std::uint8_t h[32];
    if (!dbf_->read(0, h, sizeof h)) return fail(why, "cannot read the header");
    header_length_ = static_cast<std::size_t>(h[8] | (h[9] << 8));
    record_length_ = static_cast<std::size_t>(h[10] | (h[11] << 8));
    std::vector<std::uint8_t> d(header_length_);
    if (header_length_ < 33 || !dbf_->read(0, d.data(), d.size())) return fail(why, "bad header length");
    std::size_t offset = 1;
    for (std::size_t p = 32; p + 32 <= header_length_ && d[p] != 0x0D; p += 32) {
      std::size_t len = 0;
      while (len < 11 && d[p + len] != 0) ++len;
      std::string name(reinterpret_cast<const char*>(&d[p]), len);
      fields_[name] = {offset, d[p + 16]};
      offset += d[p + 16];
    }
    for (const char* f : {"WHO", "SEQ", "CHG", "VAL", "NOTE"})
      if (!fields_.count(f)) return fail(why, std::string("no field ") + f);
    std::uint8_t m[8];
    if (!fpt_->read(0, m, sizeof m)) return fail(why, "cannot read the memo header");
    block_size_ = static_cast<uint32_t>((m[6] << 8) | m[7]);
    if (block_size_ == 0) return fail(why, "memo block size 0");
    if (cdx::CdxFile::open(std::make_unique<IndexOverOs>(*cdx_), "", false, index_).ok() == false)
      return fail(why, "cannot open the index");
    for (const auto& ref : index_->tags()) {
      cdx::Tree* t = nullptr;
      if (index_->tree(ref.header, t).ok() == false) return fail(why, "cannot read tag " + ref.name);
      if (ref.name == "KEY") key_tag_ = t;
      if (ref.name == "VAL") val_tag_ = t;
    }
    if (!key_tag_ || !val_tag_) return fail(why, "tags KEY and VAL missing");
    return true;
  }

  OsFile& dbf() { return *dbf_; }
  OsFile& fpt() { return *fpt_; }
  OsFile& cdx_file() { return *cdx_; }

  std::uint32_t count() {
    std::uint8_t b[4];
    return dbf_->read(4, b, 4) ? le32(b) : 0;
  }

  // Appends a record of WHO and SEQ; *recno receives its number.
  bool append(const std::string& who, std::uint32_t seq, std::uint32_t* recno, std::string* why) {
    std::vector<std::uint8_t> rec(record_length_, ' ');
    put(rec, "WHO", who, false);
    put(rec, "SEQ", std::to_string(seq), true);
    put(rec, "CHG", "0", true);
    put(rec, "VAL", who + "-new", false);
    std::uint32_t block = 0;
    if (!write_memo("NOTE " + who + " " + std::to_string(seq), &block)) return fail(why, "memo write failed");
    put(rec, "NOTE", std::to_string(block), true);

    if (!dbf_->lock(family::kHeaderLock, 1, true)) return fail(why, "header lock failed");
    const std::uint32_t n = count() + 1;
    bool ok = cdx_->lock(family::kIndexLock, 1, true);
    if (ok) {
      ok = index_->refresh().ok();
      std::vector<std::uint8_t> bytes = rec;
      bytes.push_back(0x1A);
      ok = ok && dbf_->write(header_length_ + std::uint64_t{n - 1} * record_length_, bytes.data(), bytes.size());
      bool added = false;
      ok = ok && index_->insert(*key_tag_, key_of(rec), n, added).ok() && added;
      ok = ok && index_->insert(*val_tag_, field(rec, "VAL"), n, added).ok() && added;
      ok = ok && index_->flush(false).ok();
      cdx_->unlock(family::kIndexLock, 1);
    }
    // The count last, after the index is free again.
    std::uint8_t c[4];
    put_le32(c, n);
    ok = ok && dbf_->write(4, c, 4);
    dbf_->unlock(family::kHeaderLock, 1);
    *recno = n;
    return ok || fail(why, "append of " + who + " " + std::to_string(seq) + " failed");
  }

  // Changes record n unless another holds it (*done false then).
  bool change(std::uint32_t n, const std::string& val, bool* done, std::string* why) {
    *done = false;
    if (!dbf_->lock(family::record_lock(n), 1, false)) return true;
    std::vector<std::uint8_t> rec(record_length_), before;
    bool ok = dbf_->read(header_length_ + std::uint64_t{n - 1} * record_length_, rec.data(), rec.size());
    if (ok) {
      before = rec;
      put(rec, "CHG", std::to_string(std::stoul(text(rec, "CHG")) + 1), true);
      put(rec, "VAL", val, false);
      ok = cdx_->lock(family::kIndexLock, 1, true);
    }
    if (ok) {
      ok = index_->refresh().ok() &&
           dbf_->write(header_length_ + std::uint64_t{n - 1} * record_length_, rec.data(), rec.size());
      bool removed = false, added = false;
      ok = ok && index_->erase(*val_tag_, field(before, "VAL"), n, removed).ok();
      if (ok && !removed) {
        ok = false;
        *why = "record " + std::to_string(n) + " is not under its key '" + text(before, "VAL") + "' in tag VAL";
      }
      ok = ok && index_->insert(*val_tag_, field(rec, "VAL"), n, added).ok() && added;
      ok = ok && index_->flush(false).ok();
      cdx_->unlock(family::kIndexLock, 1);
    }
    dbf_->unlock(family::record_lock(n), 1);
    if (!ok && why->empty()) *why = "change of record " + std::to_string(n) + " failed";
    *done = ok;
    return ok;
  }

  // Seeks WHO and SEQ in tag KEY without a lock; *recno 0 when not found.
  bool seek(const std::string& who, std::uint32_t seq, std::uint32_t* recno, std::string* why) {
    std::vector<std::uint8_t> rec(record_length_, ' ');
    put(rec, "WHO", who, false);
    put(rec, "SEQ", std::to_string(seq), true);
    return seek_key(key_of(rec), recno, why);
  }

  // Reads record n (without a lock) and seeks its key; *found the record the key leads to.
  bool seek_record(std::uint32_t n, std::uint32_t* found, std::string* why) {
    std::vector<std::uint8_t> rec(record_length_);
    if (!dbf_->read(header_length_ + std::uint64_t{n - 1} * record_length_, rec.data(), rec.size()))
      return fail(why, "cannot read record " + std::to_string(n));
    return seek_key(key_of(rec), found, why);
  }

  bool seek_key(const std::vector<std::uint8_t>& key, std::uint32_t* recno, std::string* why) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
      const std::uint64_t reads = index_->page_reads();
      if (index_->refresh(attempt > 0).ok() == false) {
        family::nap(1);
        continue;
      }
      const std::uint32_t known = index_->counter();
      cdx::Cursor c;
      tessel::xb::Status s = index_->seek(*key_tag_, key, 0, false, c);
      if (index_->page_reads() != reads) {
        // Pages came from the file: they hold together if nobody was changing the index.
        std::uint8_t b[4];
        if (cdx_->held_elsewhere(family::kIndexLock, 1) || !cdx_->read(8, b, 4) || be32(b) != known) {
          family::nap(attempt < 10 ? 0 : 1);
          continue;
        }
      }
      if (!s.ok()) return fail(why, "seek failed");
      *recno = c.on_entry() && c.key == key ? c.recno : 0;
      return true;
    }
    return fail(why, "the index never held still");
  }

 private:
  static bool fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  void put(std::vector<std::uint8_t>& rec, const char* name, const std::string& v, bool right) {
    const Field& f = fields_.at(name);
    std::string s = v.substr(0, f.width);
    std::string padded = right ? std::string(f.width - s.size(), ' ') + s : s + std::string(f.width - s.size(), ' ');
    std::memcpy(&rec[f.offset], padded.data(), f.width);
  }
  std::vector<std::uint8_t> field(const std::vector<std::uint8_t>& rec, const char* name) const {
    const Field& f = fields_.at(name);
    return {rec.begin() + static_cast<std::ptrdiff_t>(f.offset),
            rec.begin() + static_cast<std::ptrdiff_t>(f.offset + f.width)};
  }
  std::string text(const std::vector<std::uint8_t>& rec, const char* name) const {
    std::vector<std::uint8_t> b = field(rec, name);
    std::string s(b.begin(), b.end());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s.empty() ? "0" : s;
  }
  // WHO+STR(SEQ,8): the field's bytes as stored (SEQ is a whole number of width 8).
  std::vector<std::uint8_t> key_of(const std::vector<std::uint8_t>& rec) const {
    std::vector<std::uint8_t> k = field(rec, "WHO"), s = field(rec, "SEQ");
    k.insert(k.end(), s.begin(), s.end());
    return k;
  }

  bool write_memo(const std::string& data, std::uint32_t* block) {
    if (!fpt_->lock(family::kMemoLock, 1, true)) return false;
    std::uint8_t h[4];
    bool ok = fpt_->read(0, h, 4);
    std::uint32_t next = be32(h);
    const std::uint32_t first = (512 + block_size_ - 1) / block_size_;
    if (next < first) next = first;
    const std::size_t blocks = (8 + data.size() + block_size_ - 1) / block_size_;
    std::vector<std::uint8_t> buf(blocks * block_size_, 0);
    put_be32(&buf[0], 1);
    put_be32(&buf[4], static_cast<std::uint32_t>(data.size()));
    std::memcpy(&buf[8], data.data(), data.size());
    ok = ok && fpt_->write(std::uint64_t{next} * block_size_, buf.data(), buf.size());
    put_be32(h, static_cast<std::uint32_t>(next + blocks));
    ok = ok && fpt_->write(0, h, 4);
    fpt_->unlock(family::kMemoLock, 1);
    *block = next;
    return ok;
  }

  std::unique_ptr<OsFile> dbf_, fpt_, cdx_;
  std::size_t header_length_ = 0, record_length_ = 0;
  std::uint32_t block_size_ = 0;
  std::map<std::string, Field> fields_;
  std::unique_ptr<cdx::CdxFile> index_;
  cdx::Tree* key_tag_ = nullptr;
  cdx::Tree* val_tag_ = nullptr;
};

void report(const std::string& path, long value) {
  {
    std::ofstream f(path + ".tmp");
    f << value << "\n";
  }
  std::filesystem::rename(path + ".tmp", path);
}

void wait_for(const std::string& path) {
  for (int i = 0; i < 60000 && !std::filesystem::exists(path); ++i) family::nap(1);
}

// The bytes a probe or take names: the file, the offset and the length.
bool lock_of(Table& t, const std::string& what, OsFile** file, std::uint64_t* offset, std::uint64_t* length) {
  *length = 1;
  if (what.rfind("record:", 0) == 0) {
    *file = &t.dbf();
    *offset = family::record_lock(static_cast<std::uint32_t>(std::stoul(what.substr(7))));
  } else if (what == "header") {
    *file = &t.dbf();
    *offset = family::kHeaderLock;
  } else if (what == "file") {
    *file = &t.dbf();
    *offset = family::kFileLock;
    *length = family::kFileLockLength;
  } else if (what == "memo") {
    *file = &t.fpt();
    *offset = family::kMemoLock;
  } else if (what == "index") {
    *file = &t.cdx_file();
    *offset = family::kIndexLock;
  } else {
    return false;
  }
  return true;
}

int work(const std::string& path, const std::string& who, int appends, int changes, unsigned seed,
         const std::string& start, const std::string& out) {
  Table t;
  int code = 0;
  for (int i = 0; i < 1000; ++i) {
    code = t.open(path, false);
    if (code != 70) break;
    family::nap(10);
  }
  std::string why;
  if (code != 0 || !t.load(&why)) {
    std::fprintf(stderr, "xb_family %s: open failed (%d) %s\n", who.c_str(), code, why.c_str());
    return 1;
  }
  wait_for(start);
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> mine;  // record numbers of SEQ 1, 2, ...
  int appended = 0, changed = 0, tries = 0;
  while (appended < appends || changed < changes) {
    const bool do_append = changed >= changes || (appended < appends && rng() % 2 == 0);
    if (do_append) {
      std::uint32_t n = 0;
      if (!t.append(who, static_cast<std::uint32_t>(appended + 1), &n, &why)) break;
      mine.push_back(n);
      ++appended;
      const std::uint32_t seq = 1 + static_cast<std::uint32_t>(rng() % mine.size());
      std::uint32_t found = 0;
      if (!t.seek(who, seq, &found, &why)) break;
      if (found != mine[seq - 1]) {
        why = "seek of " + who + " " + std::to_string(seq) + " found record " + std::to_string(found) + ", not " +
              std::to_string(mine[seq - 1]);
        break;
      }
      // And anyone's record, found in record order: its keys were filed before it was counted.
      const std::uint32_t any = 1 + static_cast<std::uint32_t>(rng() % t.count());
      if (!t.seek_record(any, &found, &why)) break;
      if (found != any) {
        why = "record " + std::to_string(any) + " by its key found record " + std::to_string(found);
        break;
      }
    } else {
      const std::uint32_t count = t.count();
      if (count == 0) continue;
      char val[16];
      std::snprintf(val, sizeof val, "%s-%06d", who.c_str(), changed + 1);
      bool done = false;
      // Half the changes go to the first five records, which everyone changes.
      const std::uint32_t range = rng() % 2 ? std::min<std::uint32_t>(5, count) : count;
      if (!t.change(1 + static_cast<std::uint32_t>(rng() % range), val, &done, &why)) break;
      if (done) ++changed;
      if (!done && ++tries % 50 == 0) family::nap(1);
    }
  }
  if (!why.empty()) {
    std::fprintf(stderr, "xb_family %s: %s\n", who.c_str(), why.c_str());
    return 1;
  }
  report(out, changed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1], path = argv[2];
  Table t;
  if (cmd == "open" && argc == 4) return t.open(path, std::atoi(argv[3]) == 2);
  if (cmd == "hold" && argc == 6) {
    report(argv[4], t.open(path, std::atoi(argv[3]) == 2));
    wait_for(argv[5]);
    return 0;
  }
  if ((cmd == "take" && argc == 6) || (cmd == "probe" && argc == 4)) {
    int code = t.open(path, false);
    if (code != 0) return code;
    OsFile* f = nullptr;
    std::uint64_t offset = 0, length = 0;
    if (!lock_of(t, argv[3], &f, &offset, &length)) return 2;
    if (cmd == "probe") return f->held_elsewhere(offset, length) ? 50 : 0;
    report(argv[4], f->lock(offset, length, false) ? 0 : 50);
    wait_for(argv[5]);
    return 0;
  }
  if (cmd == "work" && argc == 9)
    return work(path, argv[3], std::atoi(argv[4]), std::atoi(argv[5]), static_cast<unsigned>(std::atoi(argv[6])),
                argv[7], argv[8]);
  return 2;
}
