#include "support/process.hpp"

namespace tessel::test {

int Process::wait(int64_t timeout_ms) {
  if (done_) return code_;
  done_ = true;
  code_ = wait_for_end(timeout_ms);
  return code_;
}

Process::~Process() { wait(); }

}  // namespace tessel::test
