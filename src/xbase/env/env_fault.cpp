// FaultEnv: the Env that fails one chosen operation, for tests that loop over every failure point
// of a write and check that the table reads back as before or as after.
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
    if (env_.should_fail(FaultEnv::kWrite)) {
      if (env_.torn() && n > 1) (void)base_->write_at(offset, buf, n / 2);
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
  if (!(kinds_ & k)) return false;
  ++seen_;
  if (fail_at_ != 0 && seen_ == fail_at_) {
    fired_ = true;
    return true;
  }
  return false;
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
  if (should_fail(kRename)) return Code::kWriteFailed;
  return base_.rename(from, to);
}

}  // namespace tessel::xb
