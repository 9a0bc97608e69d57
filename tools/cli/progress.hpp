// A progress line on standard error for jobs on large tables, drawn only when standard error is
// a terminal: a bar when the amount of work is known, the time taken when it is not. A thread
// draws it, so that a job that is one long library call still shows that it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tessel_cli {

// Tables of at least this many records count as large.
inline constexpr int64_t kLargeTable = 10000;

class Progress {
 public:
  // total 0: the amount is not known. Draws nothing unless large is true and standard error is
  // a terminal; the first drawing waits a moment, so that quick jobs show none.
  Progress(std::string label, int64_t total, bool large);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void set(int64_t done) { done_.store(done, std::memory_order_relaxed); }
  // Asked for the amount done at each drawing (copy watches the new file grow).
  void poll_with(std::function<int64_t()> poll);

 private:
  void run();
  void draw(double seconds);

  std::string label_;
  int64_t total_;
  std::atomic<int64_t> done_{0};
  std::function<int64_t()> poll_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool drawn_ = false;
  std::thread thread_;
};

}  // namespace tessel_cli
