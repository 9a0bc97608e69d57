// Text: the library's owning handle on a reference-counted byte string of the binary interface
// (tessel.h). Layout of a block from the shared allocator:
//   offset 0  int32  reference count (-1: a constant, never counted or freed)
//   offset 4  int32  length in bytes, above 0 (the empty text has no block: a null pointer)
//   offset 8  bytes  the characters, then one zero byte
// A TesselText points at offset 8.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "tessel/tessel.h"

namespace tessel {

class Text {
 public:
  static constexpr int32_t kHeader = 8;
  static constexpr int32_t kMaxLength = INT32_MAX - kHeader - 1;

  Text() = default;
  Text(const Text& o) : t_(o.t_) { add_ref(t_); }
  Text(Text&& o) noexcept : t_(std::exchange(o.t_, nullptr)) {}
  Text& operator=(Text o) noexcept {
    std::swap(t_, o.t_);
    return *this;
  }
  ~Text() { drop(t_); }

  // A new text holding a copy of the bytes (one allocation; none for an empty text).
  static Text copy(std::string_view s) {
    Text r = uninitialized(s.size());
    if (!s.empty()) std::memcpy(r.t_, s.data(), s.size());
    return r;
  }
  // A new text of n bytes for the caller to fill through data(); throws std::bad_alloc.
  static Text uninitialized(size_t n);
  // Takes a reference of its own to a caller's text.
  static Text borrow(TesselText t) {
    add_ref(t);
    Text r;
    r.t_ = t;
    return r;
  }

  size_t size() const { return t_ ? static_cast<size_t>(length_of(t_)) : 0; }
  bool empty() const { return t_ == nullptr; }
  char* data() { return t_; }
  const char* data() const { return t_; }
  std::string_view view() const { return {t_ ? t_ : "", size()}; }
  operator std::string_view() const { return view(); }

  // Stores the text in a caller's receiving variable: the variable's old value is released and
  // the variable keeps this reference. A constant (count -1, in some module's image) is copied
  // first, so that a result never points into an image that may be unloaded.
  void assign_to(TesselText* var) && {
    if (t_ && count_of(t_)->load(std::memory_order_relaxed) == -1) *this = copy(view());
    TesselText old = *var;
    *var = std::exchange(t_, nullptr);
    drop(old);
  }

  static int32_t length_of(TesselText t) {
    int32_t n;
    std::memcpy(&n, t - 4, sizeof n);
    return n;
  }

 private:
  static std::atomic<int32_t>* count_of(TesselText t) { return reinterpret_cast<std::atomic<int32_t>*>(t - kHeader); }
  static void add_ref(TesselText t) {
    if (t && count_of(t)->load(std::memory_order_relaxed) != -1) count_of(t)->fetch_add(1, std::memory_order_relaxed);
  }
  static void drop(TesselText t);

  TesselText t_ = nullptr;
};

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);

// A borrowed text argument's bytes (no reference taken: for routines that only read it during
// the call and return no text built from it).
inline std::string_view view_of(TesselText t) {
  return t ? std::string_view(t, static_cast<size_t>(Text::length_of(t))) : std::string_view();
}

}  // namespace tessel
