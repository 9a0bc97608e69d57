// The progress line: redrawn in place with a carriage return, erased when the job ends.
#include "progress.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "codec.hpp"
#include "platform.hpp"

namespace tessel_cli {
namespace {

// Draws a job's progress from a second thread while the job runs. The job stores its count in an
// atomic, or leaves a poll function to be asked; the thread wakes at this interval, and the
// destructor stops it, joins it and blanks the line.
constexpr auto kRedraw = std::chrono::milliseconds(100);

// A job that ends within the first moment draws nothing, so short jobs do not flicker.
// TESSEL_PROGRESS_FIRST_MS changes that moment (the tests set 0, whatever the machine's speed).
std::chrono::milliseconds first_drawing() {
  if (const char* v = std::getenv("TESSEL_PROGRESS_FIRST_MS")) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    // The whole text must be a number from 0 to 60000; "250ms" or an empty value falls back to
    // 300.
    if (end != v && *end == '\0' && ms >= 0 && ms <= 60000) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(300);
}

}  // namespace

Progress::Progress(std::string label, int64_t total, bool large) : label_(std::move(label)), total_(total) {
  // Started in the body, when all members are already built, because run() uses them at once.
  if (large && stderr_is_terminal()) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the thread cannot miss it between testing stop_ and going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Read without the lock, which is fine only after the join.
  if (drawn_) {
    std::fprintf(stderr, "\r%*s\r", terminal_columns() - 1, "");
    std::fflush(stderr);
  }
}

void Progress::poll_with(std::function<int64_t()> poll) {
  std::lock_guard<std::mutex> lock(mutex_);
  poll_ = std::move(poll);
}

void Progress::run() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, first_drawing(), [this] { return stop_; })) return;
  while (!stop_) {
    // The poll function runs with mutex_ held, so it must not call poll_with.
    if (poll_) set(poll_());
    draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    wake_.wait_for(lock, kRedraw, [this] { return stop_; });
  }
}

void Progress::draw(double seconds) {
  const int columns = terminal_columns();
  const int64_t done = done_.load(std::memory_order_relaxed);
  char tail[96];
  std::string bar;
  if (total_ > 0) {
    const double part = done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
    std::snprintf(tail, sizeof tail, " %3d%%  %lld/%lld", static_cast<int>(part * 100), static_cast<long long>(done),
                  static_cast<long long>(total_));
    // The 5 covers the bar's blank and brackets plus two free columns. With 80 columns, a label of
    // 10 and a tail of 15, the bar gets 50 cells, 25 of them filled at half.
    const int width = columns - static_cast<int>(utf8_length(label_)) - static_cast<int>(std::string(tail).size()) - 5;
    if (width >= 10) {
      const int filled = static_cast<int>(part * width);
      bar = " [" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(width - filled), '.') + "]";
    }
  } else {
    static constexpr char kSpin[] = "|/-\\";
    // The sign changes every tenth of a second: 2.5 s gives 25 % 4 = 1, the slash.
    std::snprintf(tail, sizeof tail, " %c %.1f s", kSpin[static_cast<int>(seconds * 10) % 4], seconds);
  }
  std::fprintf(stderr, "\r%s%s%s", label_.c_str(), bar.c_str(), tail);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace tessel_cli
