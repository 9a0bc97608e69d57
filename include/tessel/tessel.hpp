// tessel.hpp - C++ helpers over tessel.h: an owning text type and the error type that the
// Linux build throws for a routine's error (Base26, int64fetch, VariantToStr).
#ifndef TESSEL_TESSEL_HPP
#define TESSEL_TESSEL_HPP

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "tessel.h"

namespace tessel {

// The error a routine lets out. Defined wholly in this header, so that host and library agree on
// it without exporting anything: the C++ runtime matches it across modules by its name.
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Owns one reference to a text; pass out() as a routine's receiving variable.
class TextVar {
 public:
  TextVar() = default;
  explicit TextVar(std::string_view s) : t_(tessel_text_new(s.data(), static_cast<int32_t>(s.size()))) {}
  TextVar(const TextVar&) = delete;
  TextVar& operator=(const TextVar&) = delete;
  TextVar(TextVar&& o) noexcept : t_(std::exchange(o.t_, nullptr)) {}
  TextVar& operator=(TextVar&& o) noexcept {
    if (this != &o) {
      tessel_text_release(&t_);
      t_ = std::exchange(o.t_, nullptr);
    }
    return *this;
  }
  ~TextVar() { tessel_text_release(&t_); }

  TesselText get() const { return t_; }
  TesselText* out() { return &t_; }
  std::string_view view() const {
    return t_ ? std::string_view(t_, static_cast<size_t>(tessel_text_len(t_))) : std::string_view();
  }
  std::string str() const { return std::string(view()); }

 private:
  TesselText t_ = nullptr;
};

}  // namespace tessel

#endif  // TESSEL_TESSEL_HPP
