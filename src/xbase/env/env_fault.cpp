// FaultEnv: the Env that fails one chosen operation, for tests that loop over every failure point
// of a write and check that the table reads back as before or as after; and, in crash mode, the
// process that dies after (or during) its k-th change of a file, for the crash-point tests.
#include "xbase/env/env.hpp"

namespace tessel::xb {

namespace {

class FaultFile final : public File {
 public:
  FaultFile(FaultEnv& env, std::unique_ptr<File> base) : env_(env), base_(std::move(base)) {}
  Status read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    if (env_.should_fail(FaultEnv::kRead)) return Code::kReadFailed;
    return base_->read_at(offset, buf, n, got);
  }
  Status write_at(uint64_t offset, const void* buf, size_t n) override {
    if (env_.dead()) return Code::kWriteFailed;  // the process is gone: nothing more is written
    if (env_.should_fail(FaultEnv::kWrite)) {
      if (env_.torn() && n > 1) (void)base_->write_at(offset, buf, n / 2);
      return Code::kWriteFailed;
    }
    const size_t now = env_.write_now(n);
    if (now < n) {
      if (now) (void)base_->write_at(offset, buf, now);
      return Code::kWriteFailed;
    }
    return base_->write_at(offset, buf, n);
  }
  Status size(uint64_t* out) override {
    if (env_.should_fail(FaultEnv::kSize)) return Code::kReadFailed;
    return base_->size(out);
  }
  Status truncate(uint64_t size) override {
    if (env_.should_fail(FaultEnv::kTruncate)) return Code::kWriteFailed;
    // A cut is whole or not at all: a torn one in crash mode does not happen.
    if (env_.write_now(1) == 0) return Code::kWriteFailed;
    return base_->truncate(size);
  }
  Status sync() override {
    if (env_.should_fail(FaultEnv::kSync)) return Code::kWriteFailed;
    return base_->sync();
  }
  Status lock(uint64_t offset, uint64_t length, LockKind kind, bool wait) override {
    if (env_.should_fail(FaultEnv::kLock)) return Code::kLockFailed;
    return base_->lock(offset, length, kind, wait);
  }
  Status unlock(uint64_t offset, uint64_t length) override { return base_->unlock(offset, length); }
  Status test_lock(uint64_t offset, uint64_t length, LockKind kind) override {
    if (env_.should_fail(FaultEnv::kLock)) return Code::kLockFailed;
    return base_->test_lock(offset, length, kind);
  }
  bool writable() const override { return base_->writable(); }

 private:
  FaultEnv& env_;
  std::unique_ptr<File> base_;
};

}  // namespace

bool FaultEnv::should_fail(Kind k) {
  if (dead_) return true;
  if (!(kinds_ & k)) return false;
  ++seen_;
  if (fail_at_ != 0 && seen_ == fail_at_) {
    fired_ = true;
    if (crash_) return false;  // write_now decides how much of it happens
    return true;
  }
  return false;
}

size_t FaultEnv::write_now(size_t n) {
  if (!crash_ || !fired_ || dead_) return dead_ ? 0 : n;
  // This is the k-th change: it happens (torn: half of it), and then the process is gone.
  dead_ = true;
  return torn_ ? n / 2 : n;
}

Status FaultEnv::open(const std::string& path, OpenMode mode, Share share, bool allow_read_only,
                      std::unique_ptr<File>* out) {
  if (should_fail(kOpen)) return Code::kOpenFailed;
  std::unique_ptr<File> f;
  XB_TRY(base_.open(path, mode, share, allow_read_only, &f));
  *out = std::make_unique<FaultFile>(*this, std::move(f));
  return {};
}

Status FaultEnv::rename(const std::string& from, const std::string& to) {
  if (crash_) {
    if (should_fail(kWrite)) return Code::kWriteFailed;
    if (write_now(1) == 0) return Code::kWriteFailed;
  } else if (should_fail(kRename)) {
    return Code::kWriteFailed;
  }
  return base_.rename(from, to);
}

Status FaultEnv::remove(const std::string& path) {
  if (crash_) {
    if (should_fail(kWrite)) return Code::kWriteFailed;
    if (write_now(1) == 0) return Code::kWriteFailed;
  }
  return base_.remove(path);
}

}  // namespace tessel::xb
