// MemEnv: files held in memory, with the sharing and lock rules of the system Envs, for tests and
// the fuzz targets. Names are case-insensitive and "\" equals "/", as on the systems tables come
// from.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "xbase/env/env.hpp"

namespace tessel::xb {

// Keeps each file as a Node of bytes in the map files_, and gives out MemFile handles that share
// the Node. Opening checks the read-only flag and the sharing modes, then adds an opener entry;
// the MemFile's destructor takes that entry and its locks away again. Nodes, openers, locks and
// limits are all guarded by the Env's one mutex, and the condition variable wakes lock waiters
// when locks go. Writes and truncations ask room_for how far a file may grow. A MemFile refers to
// its MemEnv, so the Env must outlive it.
struct MemEnv::Node {
  std::vector<uint8_t> bytes;
  std::string name;  // as first created
  bool read_only = false;
  struct Opener {
    // The address of the MemFile, only compared and never followed.
    const void* owner;
    bool write;
    Share share;
  };
  // A held lock on the bytes [offset, offset + length).
  struct Range {
    const void* owner;
    uint64_t offset, length;
    bool exclusive;
  };
  std::vector<Opener> openers;
  std::vector<Range> locks;
};

namespace {

// The map key: "data\Items.dbf" and "DATA/items.DBF" both give "DATA/ITEMS.DBF". The cast to
// unsigned char is needed because toupper is undefined for negative values.
std::string key_of(const std::string& path) {
  std::string k = path;
  for (char& c : k) {
    if (c == '\\') c = '/';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return k;
}

// Half-open ranges, so neighbours do not meet: 10..14 and 15..19 (length 5 each) fail on 15 < 15.
bool overlaps(uint64_t a, uint64_t alen, uint64_t b, uint64_t blen) { return a < b + blen && b < a + alen; }

}  // namespace

class MemFile final : public File {
 public:
  MemFile(MemEnv& env, std::shared_ptr<MemEnv::Node> node, bool write)
      : env_(env), node_(std::move(node)), write_(write) {}
  // Closing is what ends the share and the locks, so a File kept alive goes on refusing others.
  // Waiters are woken to test their ranges again.
  ~MemFile() override {
    std::lock_guard<std::mutex> g(env_.mu_);
    auto& o = node_->openers;
    o.erase(std::remove_if(o.begin(), o.end(), [&](const MemEnv::Node::Opener& x) { return x.owner == this; }),
            o.end());
    auto& l = node_->locks;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const MemEnv::Node::Range& x) { return x.owner == this; }), l.end());
    env_.cv_.notify_all();
  }
  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> g(env_.mu_);
    const auto& b = node_->bytes;
    *got = 0;
    // Reading at or past the end succeeds with nothing read. The test must come before the
    // subtraction below, which would wrap for a larger offset.
    if (offset >= b.size()) return {};
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, b.size() - offset));
    if (k) std::memcpy(buf, b.data() + offset, k);
    *got = k;
    return {};
  }
  Status write_at(uint64_t offset, const void* buf, size_t n) override {
    if (!write_) return Code::kReadOnly;
    std::lock_guard<std::mutex> g(env_.mu_);
    auto& b = node_->bytes;
    // Here the whole write is refused and no byte changes, unlike the limits below, which let a
    // first part through.
    if (offset + n > (uint64_t{1} << 30)) return Code::kWriteFailed;  // keep tests from eating memory
    // A full disk or a file-size limit: what fits is written, then the write fails.
    const uint64_t room = env_.room_for(*node_, offset + n);
    const bool fits = room >= offset + n;
    if (!fits) n = room > offset ? static_cast<size_t>(room - offset) : 0;
    // A write that starts past the end fills the gap with zeros, since resize zeroes the new
    // bytes.
    if (n && b.size() < offset + n) b.resize(static_cast<size_t>(offset + n));
    if (n) std::memcpy(b.data() + offset, buf, n);
    return fits ? Status() : Status(Code::kWriteFailed);
  }
  Status size(uint64_t* out) override {
    std::lock_guard<std::mutex> g(env_.mu_);
    *out = node_->bytes.size();
    return {};
  }
  Status truncate(uint64_t size) override {
    if (!write_) return Code::kReadOnly;
    if (size > (uint64_t{1} << 30)) return Code::kWriteFailed;
    std::lock_guard<std::mutex> g(env_.mu_);
    // Unlike a write, a truncation is done whole or not at all.
    if (env_.room_for(*node_, size) < size) return Code::kWriteFailed;
    node_->bytes.resize(static_cast<size_t>(size));
    return {};
  }
  Status sync() override { return {}; }
  // Locks belong to the MemFile, so two opens in one process exclude each other while a File never
  // conflicts with itself. The wait releases the mutex, and the loop tests again after each wake
  // because another waiter may have got the range first.
  Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) override {
    std::unique_lock<std::mutex> g(env_.mu_);
    bool excl = kind == LockKind::kExclusive;
    while (conflict(offset, length, excl)) {
      if (!wait) return Code::kLocked;
      env_.cv_.wait(g);
    }
    // A lock of our own over the same bytes is replaced (converted), as with POSIX locks.
    auto& l = node_->locks;
    l.erase(std::remove_if(l.begin(), l.end(),
                           [&](const MemEnv::Node::Range& x) {
                             return x.owner == this && x.offset == offset && x.length == length;
                           }),
            l.end());
    l.push_back({this, offset, length, excl});
    return {};
  }
  Status test_lock(uint64_t offset, uint64_t length, LockKind kind) override {
    std::lock_guard<std::mutex> g(env_.mu_);
    return conflict(offset, length, kind == LockKind::kExclusive) ? Status(Code::kLocked) : Status();
  }
  Status unlock(uint64_t offset, uint64_t length) override {
    std::lock_guard<std::mutex> g(env_.mu_);
    auto& l = node_->locks;
    // Drops our locks that lie wholly inside the range: unlocking 0..9 removes a lock on 2..4 but
    // leaves one on 8..11.
    l.erase(std::remove_if(l.begin(), l.end(),
                           [&](const MemEnv::Node::Range& x) {
                             return x.owner == this && x.offset >= offset && x.offset + x.length <= offset + length;
                           }),
            l.end());
    env_.cv_.notify_all();
    return {};
  }
  bool writable() const override { return write_; }

 private:
  // Another File's lock over any of the bytes that an exclusive one (or, for a shared one, an
  // exclusive one of theirs) conflicts with. Called with the Env's mutex held.
  bool conflict(uint64_t offset, uint64_t length, bool excl) const {
    for (const auto& r : node_->locks)
      if (r.owner != this && overlaps(r.offset, r.length, offset, length) && (excl || r.exclusive)) return true;
    return false;
  }

  MemEnv& env_;
  std::shared_ptr<MemEnv::Node> node_;
  bool write_;
};

MemEnv::MemEnv() = default;
MemEnv::~MemEnv() = default;

Status MemEnv::open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
                    std::unique_ptr<File>* out) {
  if (path.empty()) return Code::kNoFile;
  std::lock_guard<std::mutex> g(mu_);
  std::string k = key_of(path);
  auto it = files_.find(k);
  std::shared_ptr<Node> node;
  bool write = true;
  if (it == files_.end()) {
    if (mode == OpenMode::kExisting) return Code::kNoFile;
    node = std::make_shared<Node>();
    node->name = path;
  } else {
    if (mode == OpenMode::kCreateNew) return Code::kExists;
    node = it->second;
    // A read-only file opens only as existing and with the caller's consent, and the File then
    // refuses writes.
    if (node->read_only) {
      if (mode != OpenMode::kExisting || !allow_read_only) return Code::kAccessDenied;
      write = false;
    }
  }
  // The sharing rules of the system: both the new opener and every present one must allow
  // what the other does.
  for (const auto& o : node->openers) {
    if (o.share == Share::kDenyAll || share == Share::kDenyAll) return Code::kExclusive;
    if (write && o.share == Share::kDenyWrite) return Code::kExclusive;
    if (o.write && share == Share::kDenyWrite) return Code::kExclusive;
  }
  // Emptied only after the sharing checks, so a refused open leaves the old content alone.
  if (mode == OpenMode::kCreate) node->bytes.clear();
  if (it == files_.end()) files_[k] = node;
  auto f = std::make_unique<MemFile>(*this, node, write);
  node->openers.push_back({f.get(), write, share});
  *out = std::move(f);
  return {};
}

bool MemEnv::resolve(const std::string& path, std::string* out) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = files_.find(key_of(path));
  if (it == files_.end()) return false;
  *out = it->second->name;
  return true;
}

Status MemEnv::remove(const std::string& path) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = files_.find(key_of(path));
  if (it == files_.end()) return Code::kNoFile;
  // An open file can be neither removed nor renamed, nor replaced by a rename.
  if (!it->second->openers.empty()) return Code::kExclusive;
  files_.erase(it);
  return {};
}

Status MemEnv::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = files_.find(key_of(from));
  if (it == files_.end()) return Code::kNoFile;
  if (!it->second->openers.empty()) return Code::kExclusive;
  const std::string k = key_of(to);
  // Names equal but for case or slashes share one entry; going on would erase it as the old target
  // and then read it.
  if (k == it->first) return {};
  auto old = files_.find(k);
  if (old != files_.end()) {
    if (!old->second->openers.empty()) return Code::kExclusive;
    files_.erase(old);
  }
  // Holds the Node across the erase, which destroys the map's own pointer.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  node->name = to;
  files_[k] = std::move(node);
  return {};
}

// Checks neither sharing nor limits. An existing Node is kept, so Files already open on it see the
// new bytes.
void MemEnv::set_file(const std::string& path, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> g(mu_);
  auto& n = files_[key_of(path)];
  if (!n) {
    n = std::make_shared<Node>();
    n->name = path;
  }
  n->bytes = std::move(bytes);
}

bool MemEnv::get_file(const std::string& path, std::vector<uint8_t>* out) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = files_.find(key_of(path));
  if (it == files_.end()) return false;
  *out = it->second->bytes;
  return true;
}

// Counts for later opens only; a File already open keeps the write right it got. An unknown name
// is ignored.
void MemEnv::set_read_only(const std::string& path, bool read_only) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = files_.find(key_of(path));
  if (it != files_.end()) it->second->read_only = read_only;
}

// Zero means no limit. Content already over a new limit is not cut here.
void MemEnv::set_limits(uint64_t total, uint64_t per_file) {
  std::lock_guard<std::mutex> g(mu_);
  limit_total_ = total;
  limit_file_ = per_file;
}

// Returns the size up to which the file may reach, at most want. With a total of 100, 70 bytes in
// other files and 40 in this one, 30 are left but the file keeps its 40; a write of 15 bytes at 35
// wants 50, gets 40, and so stores 5 bytes and fails. The caller must hold the mutex.
uint64_t MemEnv::room_for(const Node& node, uint64_t want) const {
  uint64_t room = want;
  if (limit_file_) room = std::min(room, limit_file_);
  if (limit_total_) {
    uint64_t others = 0;
    for (const auto& [k, n] : files_)
      if (n.get() != &node) others += n->bytes.size();
    const uint64_t left = limit_total_ > others ? limit_total_ - others : 0;
    // The file keeps what it has; it grows only into the space left.
    room = std::min(room, std::max<uint64_t>(left, node.bytes.size()));
  }
  return room;
}

std::vector<std::string> MemEnv::names() const {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> v;
  for (const auto& [k, n] : files_) v.push_back(n->name);
  return v;
}

}  // namespace tessel::xb
