// The engine's workload, through its C interface (the module's exported routines), beside the
// figures the commercial engine reached on the same workload (the table `kOther` below):
//   a table NAME C20, CITY C15, AMOUNT N12.2, BORN D, NOTE M (a short memo every tenth record),
//   tags NAME (UPPER(NAME)), BORN (DTOS(BORN)) and AMOUNT in its production CDX;
// each operation timed from the open (or create) to the close:
//   append, 3 tags    d4create with the three tags, then the records appended one by one;
//   append, no index  the same without tags;
//   scan              every record in record order, every field read as text (f4str; the NOTE
//                     field gives its memo);
//   seek              d4seek on the NAME tag for the upper-case name of a random record (as many
//                     seeks as records), then every field of the record found read as text;
//   build the 3 tags  i4create of the three tags over the table appended without an index;
//   walk              d4top, then d4skip(1) to the end in the order of the NAME tag;
// for one user (access mode 2: others may not open the table) and shared (mode 0: others may
// read and write), at 200,000 and 1,000,000 records.
//
// Each operation runs in a child process of its own, so that the peak memory the system reports
// for that child (ru_maxrss, from wait4) is the operation's: the harness itself stays small
// (its own peak, from a child that does nothing, is printed first). Values are made from the
// record number as they are needed, never held in memory. A run is made --repeat times; the
// median rate and the highest peak are printed.
//
//   workload_bench [--quick] [--records N[,N...]] [--modes one,shared] [--ops LIST]
//                  [--repeat N] [--cpu N] [--dir FOLDER] [--keep] [--floors]
//     --quick      200,000 records only
//     --records    the table sizes (default 200000,1000000)
//     --modes      one (access mode 2), one1 (access mode 1), shared (mode 0); default one,shared
//     --ops        append3,append0,scan,seek,build,walk (default all)
//     --repeat     runs of each operation (default 3)
//     --cpu        pins the harness and its children to that processor
//     --dir        where the tables are made (default: a new folder in the system's temporary
//                  folder, removed at the end unless --keep)
//     --floors     after the scan, the seeks and the walk, the same reads without the engine, and
//                  after each shared append (with tags and without) its system calls alone (see
//                  "floors" below); their ratio column compares them with the other engine
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tessel/tesselxb.h"

namespace {

namespace fs = std::filesystem;

// ---- the other engine's figures (records, or seeks, per second) -------------------------------

enum class Op {
  append3,
  append0,
  scan,
  seek,
  build,
  walk,
  scan_floor,
  seek_floor,
  walk_floor,
  append_floor,
  journal_floor,
  plain_floor
};
constexpr Op kAllOps[] = {Op::append3, Op::append0, Op::scan, Op::seek, Op::build, Op::walk};

const char* op_name(Op op) {
  switch (op) {
    case Op::append3: return "append, 3 tags";
    case Op::append0: return "append, no index";
    case Op::scan: return "scan, every field as text";
    case Op::seek: return "seek NAME, read the record";
    case Op::build: return "build the 3 tags";
    case Op::walk: return "walk in tag order";
    case Op::scan_floor: return "  floor: the file read once";
    case Op::seek_floor: return "  floor: the reads alone";
    case Op::walk_floor: return "  floor: the reads alone";
    case Op::append_floor: return "  floor: the protocol's calls";
    case Op::journal_floor: return "  floor: and the journal's";
    case Op::plain_floor: return "  floor: calls and journal";
  }
  return "?";
}
const char* op_key(Op op) {
  switch (op) {
    case Op::append3: return "append3";
    case Op::append0: return "append0";
    case Op::scan: return "scan";
    case Op::seek: return "seek";
    case Op::build: return "build";
    case Op::walk: return "walk";
    case Op::scan_floor: return "scan-floor";
    case Op::seek_floor: return "seek-floor";
    case Op::walk_floor: return "walk-floor";
    case Op::append_floor: return "append-floor";
    case Op::journal_floor: return "journal-floor";
    case Op::plain_floor: return "plain-floor";
  }
  return "?";
}

struct Other {
  Op op;
  bool shared;
  int32_t records;
  double rate;
};
// Measured side by side with our engine in one run (one pinned core, medians of five; its block
// cache started at 1 GiB).
constexpr Other kOther[] = {
    {Op::append3, false, 200000, 240e3},  {Op::append0, false, 200000, 1.25e6}, {Op::scan, false, 200000, 4.57e6},
    {Op::seek, false, 200000, 545e3},     {Op::build, false, 200000, 528e3},    {Op::walk, false, 200000, 1.59e6},
    {Op::append3, false, 1000000, 112e3}, {Op::seek, false, 1000000, 328e3},    {Op::walk, false, 1000000, 1.02e6},
    {Op::append3, true, 200000, 31e3},    {Op::append0, true, 200000, 88e3},    {Op::scan, true, 200000, 1.10e6},
    {Op::seek, true, 200000, 174e3},      {Op::walk, true, 200000, 566e3},
};

double other_rate(Op op, bool shared, int32_t records) {
  for (const Other& o : kOther)
    if (o.op == op && o.shared == shared && o.records == records) return o.rate;
  return 0;
}

// ---- the records' values, made from the record number -----------------------------------------

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A name of 10 to 20 letters, the first upper case, the others lower case; `upper` gets the
// tag's key for it (upper case, blank-padded to 20).
void name_of(int32_t i, char out[21], char upper[21]) {
  uint64_t a = mix(static_cast<uint64_t>(i) * 2 + 1), b = mix(static_cast<uint64_t>(i) * 2 + 2);
  const int len = 10 + static_cast<int>(b % 11);
  b /= 11;
  for (int k = 0; k < 20; ++k) {
    uint64_t& h = k < 12 ? a : b;
    const char c = static_cast<char>('a' + h % 26);
    h /= 26;
    if (k < len) {
      out[k] = k == 0 ? static_cast<char>(c - 'a' + 'A') : c;
      upper[k] = static_cast<char>(c - 'a' + 'A');
    } else {
      out[k] = 0;
      upper[k] = ' ';
    }
  }
  out[20] = upper[20] = 0;
}

const char* const kCities[] = {"Amsterdam", "Bergen", "Cork",   "Dresden", "Evora",  "Florence", "Graz",   "Haarlem",
                               "Innsbruck", "Jena",   "Krakow", "Lyon",    "Malaga", "Nantes",   "Oviedo", "Porto"};

struct Fields {
  TesselField name, city, amount, born, note;
};

Fields fields_of(TesselTable t) {
  return {d4field(t, "NAME"), d4field(t, "CITY"), d4field(t, "AMOUNT"), d4field(t, "BORN"), d4field(t, "NOTE")};
}

bool fill_record(const Fields& f, int32_t i) {
  char name[21], upper[21], born[9], note[64];
  name_of(i, name, upper);
  const uint64_t h = mix(static_cast<uint64_t>(i) + 0x5EED);
  date4assign(born, 2415021 + static_cast<int32_t>(h % 40000));  // 1900 to 2009
  born[8] = 0;
  bool ok = f4assign(f.name, name) == 0 && f4assign(f.city, kCities[(h >> 20) % 16]) == 0 &&
            f4assignDouble(f.amount, static_cast<double>((h >> 24) % 100000000) / 100.0 - 250000.0) == 0 &&
            f4assign(f.born, born) == 0;
  if (i % 10 == 0) {
    std::snprintf(note, sizeof note, "Record %d: called back, wants the autumn catalogue.", static_cast<int>(i));
    ok = ok && f4memoAssign(f.note, note) == 0;
  }
  return ok;
}

// ---- the operations ------------------------------------------------------------------------------

struct Job {
  fs::path folder;
  int32_t records = 0;
  int mode = 2;  // the engine's access mode
};

struct Outcome {
  bool ok = false;
  double seconds = 0;
  char note[160] = {};
};

std::string table_path(const Job& j, const char* stem) {
  return (j.folder / (std::string(stem) + "_" + std::to_string(j.mode) + "_" + std::to_string(j.records) + ".DBF"))
      .string();
}

const TesselFieldInfo kFields[] = {{"NAME", 'C', 20, 0, 0}, {"CITY", 'C', 15, 0, 0}, {"AMOUNT", 'N', 12, 2, 0},
                                   {"BORN", 'D', 8, 0, 0},  {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TesselTagInfo kTags[] = {{"NAME", "UPPER(NAME)", nullptr, 0, 0},
                               {"BORN", "DTOS(BORN)", nullptr, 0, 0},
                               {"AMOUNT", "AMOUNT", nullptr, 0, 0},
                               {nullptr, nullptr, nullptr, 0, 0}};

TesselEngine engine_for(const Job& j) {
  TesselEngine e = code4initP();
  code4safety(e, 0);
  code4accessMode(e, j.mode);
  return e;
}

void fail(Outcome& out, const char* what, TesselEngine e) {
  std::snprintf(out.note, sizeof out.note, "%s (engine code %d)", what, static_cast<int>(code4errorCode(e, -5)));
  out.ok = false;
}

void append(const Job& j, bool tags, Outcome& out) {
  TesselEngine e = engine_for(j);
  TesselTable t = d4create(e, table_path(j, tags ? "TAGGED" : "PLAIN").c_str(), kFields, tags ? kTags : nullptr);
  if (!t) return fail(out, "d4create failed", e);
  const Fields f = fields_of(t);
  for (int32_t i = 1; i <= j.records; ++i)
    if (d4appendStart(t, 0) != 0 || !fill_record(f, i) || d4append(t) != 0) return fail(out, "an append failed", e);
  if (d4close(t) != 0) return fail(out, "d4close failed", e);
  code4initUndoP(e);
  out.ok = true;
}

size_t read_fields(const Fields& f) {
  size_t n = 0;
  for (TesselField x : {f.name, f.city, f.amount, f.born, f.note}) n += std::strlen(f4str(x));
  return n;
}

void scan(const Job& j, Outcome& out) {
  TesselEngine e = engine_for(j);
  TesselTable t = d4open(e, table_path(j, "TAGGED").c_str());
  if (!t) return fail(out, "d4open failed", e);
  const Fields f = fields_of(t);
  size_t bytes = 0;
  int32_t n = 0, code = d4top(t);
  for (; code == 0; code = d4skip(t, 1), ++n) bytes += read_fields(f);
  benchmark::DoNotOptimize(bytes);
  if (code != TESSEL_XB_EOF || n != j.records) return fail(out, "the scan did not reach every record", e);
  if (d4close(t) != 0) return fail(out, "d4close failed", e);
  code4initUndoP(e);
  out.ok = true;
}

void seek(const Job& j, Outcome& out) {
  TesselEngine e = engine_for(j);
  TesselTable t = d4open(e, table_path(j, "TAGGED").c_str());
  if (!t) return fail(out, "d4open failed", e);
  if (d4tagSelectP(t, d4tag(t, "NAME")) != 0) return fail(out, "no NAME tag", e);
  const Fields f = fields_of(t);
  size_t bytes = 0;
  for (int32_t k = 0; k < j.records; ++k) {
    const int32_t i =
        1 + static_cast<int32_t>(mix(static_cast<uint64_t>(k) ^ 0xABCDEF) % static_cast<uint64_t>(j.records));
    char name[21], upper[21];
    name_of(i, name, upper);
    if (d4seek(t, upper) != 0) return fail(out, "a seek missed an existing name", e);
    bytes += read_fields(f);
  }
  benchmark::DoNotOptimize(bytes);
  if (d4close(t) != 0) return fail(out, "d4close failed", e);
  code4initUndoP(e);
  out.ok = true;
}

void build(const Job& j, Outcome& out) {
  TesselEngine e = engine_for(j);
  TesselTable t = d4open(e, table_path(j, "PLAIN").c_str());
  if (!t) return fail(out, "d4open failed", e);
  if (!i4create(t, nullptr, kTags)) return fail(out, "i4create failed", e);
  if (d4close(t) != 0) return fail(out, "d4close failed", e);
  code4initUndoP(e);
  out.ok = true;
}

void walk(const Job& j, Outcome& out) {
  TesselEngine e = engine_for(j);
  TesselTable t = d4open(e, table_path(j, "TAGGED").c_str());
  if (!t) return fail(out, "d4open failed", e);
  if (d4tagSelectP(t, d4tag(t, "NAME")) != 0) return fail(out, "no NAME tag", e);
  int32_t n = 0, code = d4top(t);
  for (; code == 0; code = d4skip(t, 1)) ++n;
  if (code != TESSEL_XB_EOF || n != j.records) return fail(out, "the walk did not reach every record", e);
  if (d4close(t) != 0) return fail(out, "d4close failed", e);
  code4initUndoP(e);
  out.ok = true;
}

// ---- floors: what no engine can do without, measured without ours -------------------------------
//
// The same work with the engine's part taken away, in the same child process and on the same
// files, timed from the files' opening to their closing:
//   scan   one user: the table and memo file read once (64 KiB at a time) and every field of every
//          record handed out as a zero-terminated text, as f4str hands it; shared: the same, each
//          memo read from the file (it may change) in one read;
//   seek   one user: a binary search over the keys, sorted in memory, and the record and memo
//          copied from memory copies of the files; shared: the system calls the lock-free reading
//          protocol needs, the index's change counter and the record (and the memo) read;
//   walk   one user: each record copied, in tag order, from a memory copy of the table (read in
//          the timing); shared: the change counter and the record read, each in tag order;
//   append shared, with the three tags: the system calls the family's lock protocol needs for an
//          append, on files of the same sizes made for it (the header's lock taken, its count
//          read, the index's lock taken, its change counter read, the record written, a leaf of
//          each tag written, the change counter and the count written, both locks let go); and
//          the same with the calls of our rollback journal added (its owner's lock, its header
//          read, the unit's old bytes written, the journal emptied at the commit, the lock let
//          go). Nothing is computed: no key, no page; the leaves are written at fixed places.
//          Without tags: the same calls, the journal's with them, less those of the index.
// What they need to know (the tag order, the key of each record) is gathered first, untimed.

struct Layout {
  uint32_t header = 0, record = 0;
  std::vector<std::pair<uint32_t, uint32_t>> fields;  // offset, width
  uint32_t memo_block = 64;
};

bool read_all(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

std::string sibling(const std::string& dbf, const char* ext) { return dbf.substr(0, dbf.size() - 3) + ext; }

bool layout_of(const std::string& dbf, Layout* l) {
  std::vector<uint8_t> h;
  FILE* f = std::fopen(dbf.c_str(), "rb");
  if (!f) return false;
  h.resize(4096);
  h.resize(std::fread(h.data(), 1, h.size(), f));
  std::fclose(f);
  if (h.size() < 64) return false;
  l->header = static_cast<uint32_t>(h[8] | (h[9] << 8));
  l->record = static_cast<uint32_t>(h[10] | (h[11] << 8));
  uint32_t at = 1;
  for (size_t p = 32; p + 32 <= h.size() && h[p] != 0x0D; p += 32) {
    l->fields.push_back({at, h[p + 16]});
    at += h[p + 16];
  }
  std::vector<uint8_t> m;
  FILE* fm = std::fopen(sibling(dbf, "FPT").c_str(), "rb");
  if (fm) {
    uint8_t b[8];
    if (std::fread(b, 1, 8, fm) == 8) l->memo_block = static_cast<uint32_t>((b[6] << 8) | b[7]);
    std::fclose(fm);
  }
  return l->fields.size() == 5 && l->memo_block > 0;
}

// The memo's block number in a record (the NOTE field, digits), 0 for none.
uint32_t memo_of(const Layout& l, const uint8_t* rec) {
  uint32_t v = 0;
  const auto [off, width] = l.fields[4];
  for (uint32_t k = 0; k < width; ++k)
    if (rec[off + k] >= '0' && rec[off + k] <= '9') v = v * 10 + static_cast<uint32_t>(rec[off + k] - '0');
  return v;
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Hands out every field of the record as a text (memo fields from `memo`), as the scan reads them.
size_t hand_out(const Layout& l, const uint8_t* rec, const uint8_t* memo, size_t memo_size, char* text) {
  size_t bytes = 0;
  for (size_t k = 0; k < 4; ++k) {
    const auto [off, width] = l.fields[k];
    std::memcpy(text, rec + off, width);
    text[width] = 0;
    bytes += std::strlen(text);
  }
  const uint32_t block = memo_of(l, rec);
  text[0] = 0;
  if (block && uint64_t{block} * l.memo_block + 8 <= memo_size) {
    const uint8_t* m = memo + uint64_t{block} * l.memo_block;
    const size_t len = std::min<size_t>(be32(m + 4), 255);
    std::memcpy(text, m + 8, len);
    text[len] = 0;
  }
  return bytes + std::strlen(text);
}

// The record numbers in the order of the NAME tag, read through the engine (untimed).
bool tag_order(const std::string& dbf, std::vector<uint32_t>* order) {
  TesselEngine e = code4initP();
  code4accessMode(e, 1);
  TesselTable t = d4open(e, dbf.c_str());
  bool ok = t && d4tagSelectP(t, d4tag(t, "NAME")) == 0;
  for (int32_t c = ok ? d4top(t) : 1; c == 0; c = d4skip(t, 1)) order->push_back(static_cast<uint32_t>(d4recNo(t)));
  code4initUndoP(e);
  return ok;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void scan_floor(const Job& j, Outcome& out) {
  const std::string dbf = table_path(j, "TAGGED");
  Layout l;
  if (!layout_of(dbf, &l)) return void(std::snprintf(out.note, sizeof out.note, "cannot read the layout"));
  const auto start = Clock::now();
  FILE* f = std::fopen(dbf.c_str(), "rb");
  FILE* fm = std::fopen(sibling(dbf, "FPT").c_str(), "rb");
  std::vector<uint8_t> memo;
  if (j.mode != 0 && !read_all(sibling(dbf, "FPT"), &memo))
    return void(std::snprintf(out.note, sizeof out.note, "no memo file"));
  std::vector<uint8_t> chunk(65536 / l.record * l.record), m(512);
  char text[512];
  size_t bytes = 0;
  uint32_t n = 0;
  for (uint64_t at = l.header; n < static_cast<uint32_t>(j.records);) {
    const size_t got = static_cast<size_t>(pread(fileno(f), chunk.data(), chunk.size(), static_cast<off_t>(at)));
    if (got < l.record) break;
    for (size_t r = 0; r + l.record <= got && n < static_cast<uint32_t>(j.records); r += l.record, ++n) {
      if (j.mode == 0) {
        // Shared: the memo as the file holds it now, in one read.
        const uint32_t block = memo_of(l, &chunk[r]);
        size_t mg = 0;
        if (block)
          mg = static_cast<size_t>(
              pread(fileno(fm), m.data(), m.size(), static_cast<off_t>(uint64_t{block} * l.memo_block)));
        const uint8_t* base = m.data() - (block ? uint64_t{block} * l.memo_block : 0);
        bytes += hand_out(l, &chunk[r], block ? base : nullptr, block ? uint64_t{block} * l.memo_block + mg : 0, text);
      } else {
        bytes += hand_out(l, &chunk[r], memo.data(), memo.size(), text);
      }
    }
    at += got;
  }
  std::fclose(f);
  std::fclose(fm);
  out.seconds = since(start);
  benchmark::DoNotOptimize(bytes);
  out.ok = n == static_cast<uint32_t>(j.records);
  if (!out.ok) std::snprintf(out.note, sizeof out.note, "read %u records", n);
}

void seek_floor(const Job& j, Outcome& out) {
  const std::string dbf = table_path(j, "TAGGED");
  Layout l;
  if (!layout_of(dbf, &l)) return void(std::snprintf(out.note, sizeof out.note, "cannot read the layout"));
  // Untimed: the keys, sorted (the index), and the records each seek looks for.
  const size_t n = static_cast<size_t>(j.records);
  std::vector<std::pair<std::array<char, 20>, uint32_t>> keys(n);
  for (size_t i = 0; i < n; ++i) {
    char name[21], upper[21];
    name_of(static_cast<int32_t>(i + 1), name, upper);
    std::memcpy(keys[i].first.data(), upper, 20);
    keys[i].second = static_cast<uint32_t>(i + 1);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::array<char, 20>> probes(n);
  for (size_t k = 0; k < n; ++k) {
    const int32_t i = 1 + static_cast<int32_t>(mix(static_cast<uint64_t>(k) ^ 0xABCDEF) % n);
    char name[21], upper[21];
    name_of(i, name, upper);
    std::memcpy(probes[k].data(), upper, 20);
  }
  char text[512];
  size_t bytes = 0;
  const auto start = Clock::now();
  if (j.mode == 0) {
    const int fd = open(dbf.c_str(), O_RDONLY), fc = open(sibling(dbf, "CDX").c_str(), O_RDONLY),
              fm = open(sibling(dbf, "FPT").c_str(), O_RDONLY);
    std::vector<uint8_t> rec(l.record), m(512);
    uint8_t head[12];
    for (size_t k = 0; k < n; ++k) {
      auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(probes[k], uint32_t{0}));
      bytes += static_cast<size_t>(pread(fc, head, sizeof head, 0));
      bytes += static_cast<size_t>(
          pread(fd, rec.data(), l.record, static_cast<off_t>(l.header + uint64_t{it->second - 1} * l.record)));
      if (const uint32_t block = memo_of(l, rec.data()))
        bytes += static_cast<size_t>(pread(fm, m.data(), m.size(), static_cast<off_t>(uint64_t{block} * l.memo_block)));
    }
    close(fd);
    close(fc);
    close(fm);
  } else {
    std::vector<uint8_t> table, memo;
    if (!read_all(dbf, &table) || !read_all(sibling(dbf, "FPT"), &memo))
      return void(std::snprintf(out.note, sizeof out.note, "cannot read the files"));
    for (size_t k = 0; k < n; ++k) {
      auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(probes[k], uint32_t{0}));
      bytes += hand_out(l, &table[l.header + size_t{it->second - 1} * l.record], memo.data(), memo.size(), text);
    }
  }
  out.seconds = since(start);
  benchmark::DoNotOptimize(bytes);
  out.ok = true;
}

void walk_floor(const Job& j, Outcome& out) {
  const std::string dbf = table_path(j, "TAGGED");
  Layout l;
  std::vector<uint32_t> order;
  if (!layout_of(dbf, &l) || !tag_order(dbf, &order) || order.size() != static_cast<size_t>(j.records))
    return void(std::snprintf(out.note, sizeof out.note, "cannot read the tag order"));
  std::vector<uint8_t> rec(l.record);
  size_t bytes = 0;
  const auto start = Clock::now();
  if (j.mode == 0) {
    const int fd = open(dbf.c_str(), O_RDONLY), fc = open(sibling(dbf, "CDX").c_str(), O_RDONLY);
    uint8_t head[12];
    for (uint32_t r : order) {
      bytes += static_cast<size_t>(pread(fc, head, sizeof head, 0));
      bytes += static_cast<size_t>(
          pread(fd, rec.data(), l.record, static_cast<off_t>(l.header + uint64_t{r - 1} * l.record)));
    }
    close(fd);
    close(fc);
  } else {
    std::vector<uint8_t> table;
    if (!read_all(dbf, &table)) return void(std::snprintf(out.note, sizeof out.note, "cannot read the table"));
    for (uint32_t r : order) {
      std::memcpy(rec.data(), &table[l.header + size_t{r - 1} * l.record], l.record);
      bytes += rec[1];
    }
  }
  out.seconds = since(start);
  benchmark::DoNotOptimize(bytes);
  out.ok = true;
}

// One byte-range lock call of the family's (POSIX: an open file description's lock).
void lock_byte(int fd, off_t at, bool take) {
  struct flock fl = {};
  fl.l_type = static_cast<short>(take ? F_WRLCK : F_UNLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  (void)fcntl(fd, take ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
}

void append_floor(const Job& j, bool journal, Outcome& out, bool tags = true) {
  const std::string stem = table_path(j, !tags ? "FLOORP" : journal ? "FLOORJ" : "FLOOR");
  const std::string dbf = stem, cdx = sibling(stem, "CDX"), tjl = sibling(stem, "TJL");
  const int fd = open(dbf.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  const int fc = open(cdx.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  const int fj = journal ? open(tjl.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644) : -1;
  if (fd < 0 || fc < 0 || (journal && fj < 0))
    return void(std::snprintf(out.note, sizeof out.note, "cannot make the files"));
  // A header of the workload's table (5 fields) and an index of 3 tags' worth of pages.
  constexpr uint32_t kHeader = 32 + 5 * 32 + 1, kRecord = 67, kLeaf = 350, kIndex = 3 * 64 * 1024;
  // The journal holds the old bytes of the header's date and count (and of the end of the table),
  // and of the three leaves with tags.
  std::vector<uint8_t> zero(kIndex, 0), rec(kRecord, ' '), leaf(kLeaf, 0x5A), old(tags ? 1300 : 135, 0x33);
  bool ok = pwrite(fd, zero.data(), kHeader, 0) == kHeader && pwrite(fc, zero.data(), kIndex, 0) == kIndex;
  uint8_t count[7], head[12], jhead[64] = {};
  const off_t kHeaderLock = 0x7FFFFFFE, kIndexLock = 0x7FFFFFFE, kOwnerLock = (off_t{1} << 38) + 32;
  const auto start = Clock::now();
  for (int32_t i = 0; ok && i < j.records; ++i) {
    lock_byte(fd, kHeaderLock, true);
    ok = pread(fd, count, sizeof count, 1) == sizeof count;
    if (tags) {
      lock_byte(fc, kIndexLock, true);
      ok = ok && pread(fc, head, sizeof head, 0) == sizeof head;
    }
    if (journal) {
      lock_byte(fj, kOwnerLock, true);
      ok = ok && pread(fj, jhead, sizeof jhead, 0) >= 0;
    }
    ok = ok && pwrite(fd, rec.data(), kRecord,
                      static_cast<off_t>(kHeader + uint64_t{kRecord} * static_cast<uint32_t>(i))) == kRecord;
    if (journal) ok = ok && pwrite(fj, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
    for (uint32_t t = 0; ok && tags && t < 3; ++t) {
      const off_t at = static_cast<off_t>(1024 + t * 64 * 1024 + (static_cast<uint32_t>(i) % 100) * 512);
      ok = pwrite(fc, leaf.data(), kLeaf, at) == kLeaf;
    }
    if (tags) ok = ok && pwrite(fc, head + 11, 1, 11) == 1;
    ok = ok && pwrite(fd, count, sizeof count, 1) == sizeof count;
    if (journal) {
      ok = ok && pwrite(fj, jhead, 8, 0) == 8;
      lock_byte(fj, kOwnerLock, false);
    }
    if (tags) lock_byte(fc, kIndexLock, false);
    lock_byte(fd, kHeaderLock, false);
  }
  out.seconds = since(start);
  close(fd);
  close(fc);
  if (fj >= 0) close(fj);
  std::remove(dbf.c_str());
  std::remove(cdx.c_str());
  std::remove(tjl.c_str());
  if (!ok) return void(std::snprintf(out.note, sizeof out.note, "a call failed"));
  out.ok = true;
}

void run_op(Op op, const Job& j, Outcome& out) {
  switch (op) {
    case Op::append_floor: return append_floor(j, false, out);
    case Op::journal_floor: return append_floor(j, true, out);
    case Op::plain_floor: return append_floor(j, true, out, false);
    case Op::scan_floor: return scan_floor(j, out);
    case Op::seek_floor: return seek_floor(j, out);
    case Op::walk_floor: return walk_floor(j, out);
    default: break;
  }
  const auto start = std::chrono::steady_clock::now();
  switch (op) {
    case Op::append3: append(j, true, out); break;
    case Op::append0: append(j, false, out); break;
    case Op::scan: scan(j, out); break;
    case Op::seek: seek(j, out); break;
    case Op::build: build(j, out); break;
    case Op::walk: walk(j, out); break;
    default: break;
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the operation in a child process; *peak_kib gets the child's peak resident size.
Outcome in_child(Op op, const Job& j, long* peak_kib) {
  Outcome out;
  int fds[2];
  if (pipe(fds) != 0) {
    std::snprintf(out.note, sizeof out.note, "pipe failed");
    return out;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    run_op(op, j, o);
    ssize_t w = write(fds[1], &o, sizeof o);
    _exit(w == static_cast<ssize_t>(sizeof o) ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    std::snprintf(out.note, sizeof out.note, "fork failed");
    return out;
  }
  size_t got = 0;
  while (got < sizeof out) {
    ssize_t r = read(fds[0], reinterpret_cast<char*>(&out) + got, sizeof out - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fds[0]);
  int status = 0;
  struct rusage ru;
  std::memset(&ru, 0, sizeof ru);
  wait4(pid, &status, 0, &ru);
  *peak_kib = ru.ru_maxrss;
  if (got != sizeof out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out = Outcome{};
    std::snprintf(out.note, sizeof out.note, "the child process failed (status %d)", status);
  }
  return out;
}

long harness_peak_kib() {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  struct rusage ru;
  std::memset(&ru, 0, sizeof ru);
  wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;
}

// ---- the run ---------------------------------------------------------------------------------------

struct Mode {
  const char* name;
  int access;
};

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t comma = s.find(',', at);
    if (comma == std::string::npos) comma = s.size();
    if (comma > at) out.push_back(s.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

std::string rate_text(double r) {
  char b[32];
  if (r >= 1e6)
    std::snprintf(b, sizeof b, "%.2fM", r / 1e6);
  else
    std::snprintf(b, sizeof b, "%.0fk", r / 1e3);
  return b;
}

int usage() {
  std::fprintf(stderr,
               "usage: workload_bench [--quick] [--records N[,N...]] [--modes one,one1,shared] [--ops LIST] "
               "[--repeat N] [--cpu N] [--dir FOLDER] [--keep] [--floors]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes = {200000, 1000000};
  std::vector<Mode> modes = {{"one user", 2}, {"shared", 0}};
  std::vector<Op> ops(std::begin(kAllOps), std::end(kAllOps));
  int repeat = 3, cpu = -1;
  fs::path folder;
  bool keep = false, floors = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    auto value = [&]() -> std::string { return a + 1 < argc ? argv[++a] : std::string(); };
    if (arg == "--quick") {
      sizes = {200000};
    } else if (arg == "--records") {
      sizes.clear();
      for (const std::string& n : split(value()))
        sizes.push_back(static_cast<int32_t>(std::strtol(n.c_str(), nullptr, 10)));
    } else if (arg == "--modes") {
      modes.clear();
      for (const std::string& m : split(value())) {
        if (m == "one")
          modes.push_back({"one user", 2});
        else if (m == "one1")
          modes.push_back({"one user (mode 1)", 1});
        else if (m == "shared")
          modes.push_back({"shared", 0});
        else
          return usage();
      }
    } else if (arg == "--ops") {
      ops.clear();
      for (const std::string& o : split(value())) {
        auto it = std::find_if(std::begin(kAllOps), std::end(kAllOps), [&](Op x) { return o == op_key(x); });
        if (it == std::end(kAllOps)) return usage();
        ops.push_back(*it);
      }
    } else if (arg == "--repeat") {
      repeat = std::max(1, static_cast<int>(std::strtol(value().c_str(), nullptr, 10)));
    } else if (arg == "--cpu") {
      cpu = static_cast<int>(std::strtol(value().c_str(), nullptr, 10));
    } else if (arg == "--dir") {
      folder = value();
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--floors") {
      floors = true;
    } else {
      return usage();
    }
  }
  for (int32_t n : sizes)
    if (n < 1) return usage();
  if (cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<size_t>(cpu), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
      std::fprintf(stderr, "workload_bench: cannot pin to cpu %d\n", cpu);
  }
  const bool own_folder = folder.empty();
  if (own_folder) folder = fs::temp_directory_path() / ("tessel-workload-" + std::to_string(getpid()));
  std::error_code ec;
  fs::create_directories(folder, ec);

  std::printf(
      "workload: NAME C20, CITY C15, AMOUNT N12.2, BORN D, NOTE M (a memo every tenth record);\n"
      "tags UPPER(NAME), DTOS(BORN), AMOUNT; open and close timed; median of %d run%s, peak of any\n"
      "in %s; harness alone: %.1f MiB\n\n",
      repeat, repeat == 1 ? "" : "s", folder.string().c_str(), static_cast<double>(harness_peak_kib()) / 1024);
  std::printf("%-28s %-18s %9s %12s %10s %10s %8s\n", "operation", "mode", "records", "rate/s", "peak MiB", "other",
              "ours/other");
  bool all_ok = true;
  for (int32_t n : sizes) {
    for (const Mode& m : modes) {
      const Job job{folder, n, m.access};
      std::vector<Op> run;
      for (Op op : ops) {
        run.push_back(op);
        if (floors && op == Op::scan) run.push_back(Op::scan_floor);
        if (floors && op == Op::seek) run.push_back(Op::seek_floor);
        if (floors && op == Op::walk) run.push_back(Op::walk_floor);
        if (floors && op == Op::append3 && m.access == 0) {
          run.push_back(Op::append_floor);
          run.push_back(Op::journal_floor);
        }
        if (floors && op == Op::append0 && m.access == 0) run.push_back(Op::plain_floor);
      }
      for (Op op : run) {
        // The tables an operation reads are made first, untimed, when no earlier one made them.
        const bool makes = op == Op::append3 || op == Op::append0 || op == Op::append_floor ||
                           op == Op::journal_floor || op == Op::plain_floor;
        const char* needs = op == Op::build ? "PLAIN" : makes ? nullptr : "TAGGED";
        if (needs && !fs::exists(table_path(job, needs))) {
          long kib = 0;
          Outcome o = in_child(needs[0] == 'P' ? Op::append0 : Op::append3, job, &kib);
          if (!o.ok) std::printf("making %s failed: %s\n", needs, o.note);
        }
        std::vector<double> rates;
        long peak = 0;
        std::string problem;
        for (int r = 0; r < repeat; ++r) {
          long kib = 0;
          Outcome o = in_child(op, job, &kib);
          peak = std::max(peak, kib);
          if (!o.ok) {
            problem = o.note;
            break;
          }
          rates.push_back(o.seconds > 0 ? n / o.seconds : 0);
        }
        if (!problem.empty()) {
          all_ok = false;
          std::printf("%-28s %-18s %9d  failed: %s\n", op_name(op), m.name, n, problem.c_str());
          continue;
        }
        std::sort(rates.begin(), rates.end());
        const double rate = rates[rates.size() / 2];
        // A floor's row compares the floor with the other engine: below 2, no engine reaches
        // twice its figure there.
        const Op base = op == Op::scan_floor                                ? Op::scan
                        : op == Op::seek_floor                              ? Op::seek
                        : op == Op::walk_floor                              ? Op::walk
                        : op == Op::append_floor || op == Op::journal_floor ? Op::append3
                        : op == Op::plain_floor                             ? Op::append0
                                                                            : op;
        const double other = other_rate(base, m.access == 0, n);
        char ratio[16] = "";
        if (other > 0) std::snprintf(ratio, sizeof ratio, "%.2f", rate / other);
        std::printf("%-28s %-18s %9d %12s %10.1f %10s %8s\n", op_name(op), m.name, n, rate_text(rate).c_str(),
                    static_cast<double>(peak) / 1024, other > 0 ? rate_text(other).c_str() : "", ratio);
        std::fflush(stdout);
      }
    }
  }
  if (own_folder && !keep) fs::remove_all(folder, ec);
  return all_ok ? 0 : 1;
}
