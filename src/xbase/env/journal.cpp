// The rollback journal (journal.hpp has the design; docs/xbase-format.md the bytes).
//
// Header, the first 64 bytes, little-endian:
//    0  8  "TESSJRN1" while a unit of work is in the file; zeros when none is
//    8  4  the unit's salt
//   12  1  1 when the unit has a commit mark: it is done (nothing to roll back) once the file of
//          role (13) holds the 4 mark bytes (24) at the mark offset (16); 0 otherwise
//   13  1  the mark's role
//   14  2  zero
//   16  8  the mark's offset
//   24  4  the mark's bytes
//   28  4  check word of bytes 0..27 (salt 0)
//   32  8  rollbacks: units rolled back in this file so far (kept when the header is zeroed)
//   40 24  zero
// Records from byte 64, back to back: kind (1), role (1), zero (2), payload length n (4),
// offset (8), the payload, and a check word (4) over the salt, the 16 head bytes and the payload.
//   kind 1  the file of a role: its extension (".FPT") as payload; comes before its other records
//   kind 2  old bytes: the payload held at offset before the unit
//   kind 3  a length: the file held `offset` bytes of data before the unit (it is cut there)
// A record that is short, of an unknown kind, too long, past 2^40 or whose check word does not
// match ends the journal: it was torn by the crash or left from an earlier unit.
//
// The commit mark. A unit whose header names a mark (4 bytes of one of its files, at an offset)
// is whole once the file holds them, and needs no second write to empty the journal; a journal
// whose mark is in its file holds no unit to undo. Our writers set none: other programs of the
// family write the count without a journal, and may move it on before our next unit, which
// would then take a whole unit for one cut short. The mark is still honoured when read.
#include "xbase/env/journal.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "xbase/util/bytes.hpp"

namespace tessel::xb {

namespace {

constexpr uint8_t kMagic[8] = {'T', 'E', 'S', 'S', 'J', 'R', 'N', '1'};
constexpr size_t kHdrSalt = 8, kHdrMark = 12, kHdrMarkRole = 13, kHdrMarkOffset = 16, kHdrMarkBytes = 24,
                 kHdrCheck = 28, kHdrRollbacks = 32;
constexpr uint8_t kKindFile = 1, kKindOld = 2, kKindSize = 3;
constexpr size_t kMaxChunk = size_t{1} << 20;  // old bytes are kept in records of at most 1 MiB
constexpr size_t kMaxExt = 16;
constexpr uint64_t kShrinkAt = uint64_t{64} << 20;  // a journal grown past this is cut at the commit
constexpr uint64_t kMaxOffset = uint64_t{1} << 40;  // no file of a table reaches past this

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Two running sums of 8-byte words (the second sums the first, so order counts), mixed at the
// end with the salt: fast over page-sized payloads, and a torn or stale record fails it.
uint32_t check_word(uint32_t salt, const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
  uint64_t s1 = 0x9E3779B97F4A7C15ull ^ salt, s2 = 0xC2B2AE3D27D4EB4Full;
  auto eat = [&](const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      s1 += get_le64(p + i);
      s2 += s1;
    }
    if (i < n) {
      s1 += get_le(p + i, n - i) ^ (uint64_t{n - i} << 56);
      s2 += s1;
    }
  };
  eat(a, na);
  eat(b, nb);
  const uint64_t h = mix(s1 ^ mix(s2 ^ (na + nb)));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool header_valid(const uint8_t* h, uint32_t* salt) {
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
  if (get_le32(h + kHdrCheck) != check_word(0, h, kHdrCheck, nullptr, 0)) return false;
  if (h[kHdrMark] > 1 || h[kHdrMarkRole] >= kJournalRoles) return false;
  *salt = get_le32(h + kHdrSalt);
  return true;
}

// Reads a file front to back in large pieces (the records of a journal).
class Reader {
 public:
  explicit Reader(File& f) : f_(f) {}
  // Exactly n bytes at pos, or false (the end of the file, or a failed read: *failed).
  bool get(uint64_t pos, size_t n, const uint8_t** out, bool* failed) {
    if (pos < at_ || pos + n > at_ + have_) {
      buf_.resize(std::max<size_t>(n, 64 * 1024));
      size_t got = 0;
      if (!f_.read_at(pos, buf_.data(), buf_.size(), &got).ok()) {
        *failed = true;
        return false;
      }
      at_ = pos;
      have_ = got;
      if (got < n) return false;
    }
    *out = buf_.data() + (pos - at_);
    return true;
  }

 private:
  File& f_;
  std::vector<uint8_t> buf_;
  uint64_t at_ = 0;
  size_t have_ = 0;
};

class JournaledFile final : public File {
 public:
  JournaledFile(Journal& j, JournalRole role, std::unique_ptr<File> base)
      : j_(j), role_(role), base_(std::move(base)) {}
  ~JournaledFile() override { j_.forget(role_, base_.get()); }
  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return base_->read_at(offset, buf, n, got);
  }
  Status write_at(uint64_t offset, const void* buf, size_t n) override {
    if (j_.active()) {
      XB_TRY(j_.protect(role_, *base_, offset, offset + n));
      j_.wrote(role_);
    }
    return base_->write_at(offset, buf, n);
  }
  Status size(uint64_t* out) override {
    XB_TRY(base_->size(out));
    if (j_.active()) j_.learned_size(role_, *out);
    return {};
  }
  Status truncate(uint64_t size) override {
    if (j_.active()) {
      XB_TRY(j_.protect_tail(role_, *base_, size));
      j_.wrote(role_);
    }
    return base_->truncate(size);
  }
  Status sync() override { return base_->sync(); }
  Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) override {
    return base_->lock(offset, length, kind, wait);
  }
  Status unlock(uint64_t offset, uint64_t length) override { return base_->unlock(offset, length); }
  Status test_lock(uint64_t offset, uint64_t length, LockKind kind) override {
    return base_->test_lock(offset, length, kind);
  }
  bool writable() const override { return base_->writable(); }
  void note_old(uint64_t offset, const void* old, size_t n) override { j_.note_old(role_, offset, old, n); }
  void note_end(uint64_t end) override { j_.note_end(role_, end); }

 private:
  Journal& j_;
  JournalRole role_;
  std::unique_ptr<File> base_;
};

std::string slashed(std::string_view p) {
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

class JournalEnv final : public Env {
 public:
  JournalEnv(Env& base, Journal& j, std::string table) : base_(base), j_(j), table_(std::move(table)) {}
  Status open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
              std::unique_ptr<File>* out) override {
    XB_TRY(base_.open(path, mode, share, allow_read_only, out));
    if (!(*out)->writable()) return {};
    static constexpr std::pair<const char*, JournalRole> kinds[] = {
        {".cdx", JournalRole::kIndex}, {".fpt", JournalRole::kMemo}, {".dbt", JournalRole::kMemo}};
    const std::string p = slashed(path);
    for (const auto& [ext, role] : kinds) {
      if (!equal_nocase(p, slashed(with_extension(table_, ext)))) continue;
      *out = j_.wrap(std::move(*out), role, path.substr(path.size() - 4));
      break;
    }
    return {};
  }
  bool resolve(const std::string& path, std::string* out) override { return base_.resolve(path, out); }
  Status remove(const std::string& path) override { return base_.remove(path); }
  Status rename(const std::string& from, const std::string& to) override { return base_.rename(from, to); }

 private:
  Env& base_;
  Journal& j_;
  std::string table_;
};

}  // namespace

std::string Journal::path_for(Env& env, std::string_view table_path) {
  std::string p = with_extension(table_path, ".tjl"), found;
  return env.resolve(p, &found) ? found : p;
}

Journal::Journal(Env& env, std::string path, bool sync) : env_(env), path_(std::move(path)), sync_(sync) {
  // Salts differ between units of one journal and, with the seed, between processes.
  std::random_device rd;
  salt_state_ = (uint64_t{rd()} << 32) ^ rd() ^
                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<uintptr_t>(this);
}

Journal::~Journal() {
  if (active_) (void)abort();
}

std::unique_ptr<File> Journal::wrap(std::unique_ptr<File> file, JournalRole role, std::string ext) {
  RoleState& r = roles_[static_cast<size_t>(role)];
  if (file->writable()) r.base = file.get();
  r.ext = std::move(ext);
  return std::make_unique<JournaledFile>(*this, role, std::move(file));
}

void Journal::forget(JournalRole role, File* base) {
  RoleState& r = roles_[static_cast<size_t>(role)];
  if (r.base == base) r.base = nullptr;
}

void Journal::close() {
  if (active_) (void)abort();
  file_.reset();
}

Status Journal::open_file() {
  if (file_) return {};
  // Made by the first writer that needs it; two writers that race both end up with the one file.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Status s = env_.open(path_, OpenMode::kExisting, Share::kDenyNone, false, &file_);
    if (s.is(Code::kNoFile)) s = env_.open(path_, OpenMode::kCreateNew, Share::kDenyNone, false, &file_);
    if (s.is(Code::kExists)) continue;
    if (!s.ok()) file_.reset();
    return s;
  }
  return Code::kOpenFailed;
}

// Whether the unit a valid header describes is left to roll back: every unit but one whose commit
// mark is in its file (read from `table` for the table's role when given).
Status Journal::unit_left(const uint8_t* h, File* table, bool* left) {
  *left = true;
  if (!h[kHdrMark]) return {};
  const auto role = static_cast<JournalRole>(h[kHdrMarkRole]);
  const uint64_t at = get_le64(h + kHdrMarkOffset);
  uint8_t now[4];
  File* f = roles_[static_cast<size_t>(role)].base;
  if (!f && role == JournalRole::kTable) f = table ? table : files_.table;
  if (!f) return {};  // cannot tell: undo it (a done unit undone is still a whole one)
  size_t got = 0;
  XB_TRY(f->read_at(at, now, sizeof now, &got));
  if (got < sizeof now) return {};
  *left = std::memcmp(now, h + kHdrMarkBytes, 4) != 0;
  return {};
}

void Journal::reset_unit() {
  for (RoleState& r : roles_) {
    r.end = r.size = UINT64_MAX;
    r.named = r.written = false;
    r.kept.clear();
  }
  header_written_ = false;
  end_ = kHeaderSize;
  pending_.clear();
}

Status Journal::begin(bool* stale) {
  *stale = false;
  if (active_) return Code::kBadState;
  XB_TRY(open_file());
  XB_TRY(file_->lock(kJournalOwnerOffset, 1, LockKind::kExclusive, true));
  uint8_t h[kHeaderSize] = {};
  size_t got = 0;
  Status s = file_->read_at(0, h, sizeof h, &got);
  uint32_t salt = 0;
  bool hot = false;
  if (s.ok() && got == sizeof h && header_valid(h, &salt)) s = unit_left(h, nullptr, &hot);
  if (s.ok() && hot) {
    // A writer stopped in the middle of a unit: undo it before anything else reads the files.
    bool any = false;
    s = roll_back_file(&any);
    if (s.ok()) s = finish_rollback();
    *stale = true;
  } else if (s.ok()) {
    const uint64_t rb = got >= kHdrRollbacks + 8 ? get_le64(h + kHdrRollbacks) : 0;
    if (seen_rollbacks_ && rb != rollbacks_) *stale = true;
    rollbacks_ = rb;
  }
  seen_rollbacks_ = true;
  if (!s.ok()) {
    pending_rollback_ = true;
    (void)file_->unlock(kJournalOwnerOffset, 1);
    return s;
  }
  pending_rollback_ = false;
  reset_unit();
  salt_ = static_cast<uint32_t>(mix(++salt_state_));
  active_ = true;
  return {};
}

Status Journal::commit() {
  if (!active_) return {};
  Status s;
  if (header_written_) {
    if (sync_)
      for (RoleState& r : roles_)
        if (s.ok() && r.written && r.base) s = r.base->sync();
    // Emptied: the magic goes (a torn write of it leaves no valid header either).
    static constexpr uint8_t zeros[8] = {};
    if (s.ok()) s = file_->write_at(0, zeros, sizeof zeros);
    if (s.ok() && end_ > kShrinkAt) (void)file_->truncate(kHeaderSize);
  }
  if (!s.ok()) {
    (void)abort();
    return s;
  }
  pending_.clear();
  active_ = false;
  (void)file_->unlock(kJournalOwnerOffset, 1);
  return {};
}

Status Journal::abort() {
  if (!active_) return {};
  Status s;
  if (header_written_) {
    bool any = false;
    s = roll_back_file(&any, &salt_);
    if (s.ok() && any) s = finish_rollback();
  }
  pending_.clear();
  active_ = false;
  pending_rollback_ = !s.ok();
  (void)file_->unlock(kJournalOwnerOffset, 1);
  return s;
}

void Journal::add_record(uint8_t kind, JournalRole role, uint64_t offset, const uint8_t* data, size_t n) {
  // Before the unit's first records, room for its header: they are written together.
  if (pending_.empty() && !header_written_) pending_.resize(kHeaderSize);
  const size_t at = pending_.size();
  pending_.resize(at + kRecordHead + n + 4);
  uint8_t* p = pending_.data() + at;
  std::memset(p, 0, kRecordHead);
  p[0] = kind;
  p[1] = static_cast<uint8_t>(role);
  put_le32(p + 4, static_cast<uint32_t>(n));
  put_le64(p + 8, offset);
  if (n) std::memcpy(p + kRecordHead, data, n);
  put_le32(p + kRecordHead + n, check_word(salt_, p, kRecordHead, p + kRecordHead, n));
}

void Journal::name_role(JournalRole role) {
  RoleState& r = roles_[static_cast<size_t>(role)];
  if (r.named) return;
  r.named = true;
  const std::string ext = r.ext.substr(0, kMaxExt);
  add_record(kKindFile, role, 0, reinterpret_cast<const uint8_t*>(ext.data()), ext.size());
}

std::vector<Journal::Range> Journal::take_missing(RoleState& r, uint64_t begin, uint64_t end) {
  // r.kept: disjoint ranges in order, few in a unit (a record, a header, the pages of a flush).
  // (Large units note their ranges in rising order, so new ranges mostly go at the end.)
  std::vector<Range> out;
  auto& k = r.kept;
  auto it = std::lower_bound(k.begin(), k.end(), begin, [](const Range& x, uint64_t v) { return x.end < v; });
  if (it != k.end() && it->begin <= begin && it->end >= end) return out;  // kept already
  uint64_t pos = begin, nb = begin, ne = end;
  auto first = it;
  for (; it != k.end() && it->begin <= end; ++it) {
    if (it->begin > pos) out.push_back({pos, std::min(it->begin, end)});
    pos = std::max(pos, it->end);
    nb = std::min(nb, it->begin);
    ne = std::max(ne, it->end);
  }
  if (pos < end) out.push_back({pos, end});
  // The ranges met are one now.
  if (first == it) {
    k.insert(first, Range{nb, ne});
  } else {
    *first = Range{nb, ne};
    k.erase(first + 1, it);
  }
  return out;
}

void Journal::note_end(JournalRole role, uint64_t end) {
  if (!active_) return;
  RoleState& r = roles_[static_cast<size_t>(role)];
  r.end = std::min(r.end, end);
  if (end < r.size) {
    r.size = end;
    name_role(role);
    add_record(kKindSize, role, end, nullptr, 0);
  }
}

void Journal::learned_size(JournalRole role, uint64_t size) {
  // The file's length before the unit wrote to it (after that, its own writes are in it).
  if (!roles_[static_cast<size_t>(role)].written) note_end(role, size);
}

void Journal::note_old(JournalRole role, uint64_t offset, const void* old, size_t n) {
  if (!active_ || n == 0) return;
  RoleState& r = roles_[static_cast<size_t>(role)];
  const uint64_t end = std::min<uint64_t>(offset + n, r.end);
  if (offset >= end) return;
  const auto* bytes = static_cast<const uint8_t*>(old);
  for (const Range& g : take_missing(r, offset, end)) {
    name_role(role);
    for (uint64_t a = g.begin; a < g.end; a += kMaxChunk)
      add_record(kKindOld, role, a, bytes + (a - offset),
                 static_cast<size_t>(std::min<uint64_t>(kMaxChunk, g.end - a)));
  }
}

Status Journal::protect(JournalRole role, File& base, uint64_t offset, uint64_t end) {
  if (!active_) return {};
  RoleState& r = roles_[static_cast<size_t>(role)];
  end = std::min(end, r.end);
  if (offset >= end) return {};  // all past the data: nothing there to keep
  for (const Range& g : take_missing(r, offset, end)) {
    for (uint64_t a = g.begin; a < g.end;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kMaxChunk, g.end - a));
      scratch_.resize(want);
      size_t got = 0;
      XB_TRY(base.read_at(a, scratch_.data(), want, &got));
      if (got) {
        name_role(role);
        add_record(kKindOld, role, a, scratch_.data(), got);
      }
      if (got < want) {
        note_end(role, a + got);  // the file ends here: the rest is past it
        break;
      }
      a += got;
    }
  }
  // Everything kept so far (noted bytes among them) is in the journal before the bytes change.
  return write_pending();
}

Status Journal::protect_tail(JournalRole role, File& base, uint64_t from) {
  return protect(role, base, from, UINT64_MAX);
}

Status Journal::write_pending() {
  if (pending_.empty()) return {};
  Status s;
  if (!header_written_) {
    uint8_t* h = pending_.data();  // the room add_record left
    std::memset(h, 0, kHeaderSize);
    std::memcpy(h, kMagic, sizeof kMagic);
    put_le32(h + kHdrSalt, salt_);  // no commit mark: the header's mark bytes stay 0
    put_le32(h + kHdrCheck, check_word(0, h, kHdrCheck, nullptr, 0));
    put_le64(h + kHdrRollbacks, rollbacks_);
    // Even a failed write may have left the header: the unit is then rolled back from the file.
    header_written_ = true;
    s = file_->write_at(0, pending_.data(), pending_.size());
    end_ = 0;  // the header is in what was written
  } else {
    s = file_->write_at(end_, pending_.data(), pending_.size());
  }
  if (!s.ok()) return Code::kWriteFailed;
  end_ += pending_.size();
  pending_.clear();
  if (sync_) XB_TRY(file_->sync());
  return {};
}

Status Journal::roll_back_file(bool* any, const uint32_t* own_salt) {
  *any = false;
  uint8_t h[kHeaderSize] = {};
  size_t got = 0;
  XB_TRY(file_->read_at(0, h, sizeof h, &got));
  uint32_t salt = 0;
  if (got < sizeof h || !header_valid(h, &salt)) return {};
  // Our own unit: the header must be ours. (A write of it that failed leaves the header of the
  // unit before, which may be valid: a unit done by its commit mark.)
  if (own_salt && salt != *own_salt) return {};
  rollbacks_ = get_le64(h + kHdrRollbacks);
  std::array<File*, kJournalRoles> files{};
  std::array<uint64_t, kJournalRoles> sizes;
  sizes.fill(UINT64_MAX);
  std::vector<std::unique_ptr<File>> opened;  // closed when the rollback is done
  Reader in(*file_);
  bool failed = false;
  uint64_t pos = kHeaderSize;
  for (;;) {
    const uint8_t* head = nullptr;
    if (!in.get(pos, kRecordHead, &head, &failed)) break;
    const uint8_t kind = head[0], role = head[1];
    const uint32_t n = get_le32(head + 4);
    const uint64_t offset = get_le64(head + 8);
    if (kind < kKindFile || kind > kKindSize || role >= kJournalRoles || n > kMaxChunk ||
        (kind == kKindFile && n > kMaxExt) || (kind == kKindSize && n != 0) || head[2] || head[3] ||
        offset > kMaxOffset)
      break;
    uint8_t copy[kRecordHead];
    std::memcpy(copy, head, kRecordHead);
    const uint8_t* body = nullptr;
    if (!in.get(pos + kRecordHead, size_t{n} + 4, &body, &failed)) break;
    if (get_le32(body + n) != check_word(salt, copy, kRecordHead, body, n)) break;
    pos += kRecordHead + n + 4;
    if (kind == kKindFile) {
      const std::string ext(reinterpret_cast<const char*>(body), n);
      File* f = roles_[static_cast<size_t>(role)].base;
      if (!f && role == static_cast<uint8_t>(JournalRole::kTable)) f = files_.table;
      if (!f && files_.open) {
        opened.push_back(files_.open(static_cast<JournalRole>(role), ext));
        f = opened.back().get();
      }
      files[static_cast<size_t>(role)] = f;
    } else if (kind == kKindOld) {
      File* f = files[static_cast<size_t>(role)];
      if (f && !f->write_at(offset, body, n).ok()) return Code::kWriteFailed;
    } else {
      sizes[static_cast<size_t>(role)] = std::min(sizes[static_cast<size_t>(role)], offset);
    }
  }
  if (failed) return Code::kReadFailed;
  for (size_t r = 0; r < files.size(); ++r) {
    if (!files[r]) continue;
    if (sizes[r] != UINT64_MAX) XB_TRY(files[r]->truncate(sizes[r]));
    if (files_.restored) XB_TRY(files_.restored(static_cast<JournalRole>(r), *files[r]));
    if (sync_) XB_TRY(files[r]->sync());
  }
  *any = true;
  return {};
}

Status Journal::finish_rollback() {
  uint8_t h[kHdrRollbacks + 8] = {};
  put_le64(h + kHdrRollbacks, ++rollbacks_);
  XB_TRY(file_->write_at(0, h, sizeof h));
  if (sync_) XB_TRY(file_->sync());
  return {};
}

Status Journal::recover(Env& env, const std::string& journal_path, bool writable, const JournalFiles& files, bool sync,
                        uint64_t* rollbacks, bool* rolled_back) {
  *rolled_back = false;
  *rollbacks = 0;
  std::string found;
  if (!env.resolve(journal_path, &found)) return {};
  Journal j(env, found, sync);
  Status s = env.open(found, OpenMode::kExisting, Share::kDenyNone, !writable, &j.file_);
  if (s.is(Code::kNoFile)) return {};
  if (!s.ok()) return writable ? s : Status();
  // A writer holding the owner lock is in the middle of its unit: it finishes or undoes it.
  s = j.file_->lock(kJournalOwnerOffset, 1, writable && j.file_->writable() ? LockKind::kExclusive : LockKind::kShared,
                    false);
  if (s.is(Code::kLocked)) return {};
  XB_TRY(s);
  uint8_t h[kHeaderSize] = {};
  size_t got = 0;
  XB_TRY(j.file_->read_at(0, h, sizeof h, &got));
  uint32_t salt = 0;
  bool left = false;
  j.files_ = files;
  if (got == sizeof h && header_valid(h, &salt)) XB_TRY(j.unit_left(h, files.table, &left));
  if (!left) {
    *rollbacks = got >= kHdrRollbacks + 8 ? get_le64(h + kHdrRollbacks) : 0;
    return {};
  }
  if (!writable || !j.file_->writable()) return Code::kReadOnly;
  bool any = false;
  XB_TRY(j.roll_back_file(&any));
  if (any) XB_TRY(j.finish_rollback());
  *rollbacks = j.rollbacks_;
  *rolled_back = any;
  return {};
}

void Journal::remove_if_idle(Env& env, const std::string& journal_path, File& table) {
  std::string found;
  if (!env.resolve(journal_path, &found)) return;
  {
    Journal j(env, found, false);
    if (!env.open(found, OpenMode::kExisting, Share::kDenyNone, true, &j.file_).ok()) return;
    uint8_t h[kHeaderSize] = {};
    size_t got = 0;
    uint32_t salt = 0;
    if (!j.file_->read_at(0, h, sizeof h, &got).ok()) return;
    bool left = false;
    if (got == sizeof h && header_valid(h, &salt) && (!j.unit_left(h, &table, &left).ok() || left))
      return;  // a unit to roll back: it stays
  }
  (void)env.remove(found);
}

void Journal::discard(Env& env, const std::string& journal_path) {
  std::string found;
  if (!env.resolve(journal_path, &found)) return;
  if (env.remove(found).ok()) return;
  std::unique_ptr<File> f;
  static constexpr uint8_t zeros[8] = {};
  if (env.open(found, OpenMode::kExisting, Share::kDenyNone, false, &f).ok()) (void)f->write_at(0, zeros, sizeof zeros);
}

std::unique_ptr<Env> journal_env(Env& base, Journal& journal, std::string table_path) {
  return std::make_unique<JournalEnv>(base, journal, std::move(table_path));
}

}  // namespace tessel::xb
