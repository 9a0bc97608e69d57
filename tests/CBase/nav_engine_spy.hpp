// A spy on the library's table of engine entry points: every operation is logged with its
// arguments (texts as texts, numbers in decimal) and then passed to the engine module, or to the
// table that was in force when the spy was installed. A test may replace single entries after
// installing it (to fail an append, say); the log then shows only what the spy still sees.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/engine.hpp"

namespace tessel::test::spy {

struct Log {
  std::vector<std::string> calls;  // "name arg,arg,..."
  engine::Api inner{};             // where the calls go
};

inline Log& log() {
  static Log l;
  return l;
}

inline std::string arg_text(const char* s) { return s ? std::string("\"") + s + "\"" : "null"; }
inline std::string arg_text(char* s) { return arg_text(static_cast<const char*>(s)); }
inline std::string arg_text(double d) {
  char b[40];
  std::snprintf(b, sizeof b, "%g", d);
  return b;
}
template <class T>
std::string arg_text(T v) {
  if constexpr (std::is_pointer_v<T>)
    return v ? "ptr" : "null";
  else
    return std::to_string(static_cast<long long>(v));
}

template <class Sig>
struct Wrap;
template <class R, class... A>
struct Wrap<R(TESSEL_CALL*)(A...)> {
  template <R (TESSEL_CALL* engine::Api::*Member)(A...)>
  static R TESSEL_CALL call(A... a) {
    std::string s = name_of(Member);
    const char* sep = " ";
    ((s += sep, s += arg_text(a), sep = ","), ...);
    (void)sep;
    log().calls.push_back(std::move(s));
    return (log().inner.*Member)(a...);
  }
  template <class M>
  static const char* name_of(M m) {
#define TESSEL_SPY_NAME(name, ret, params)                       \
  if constexpr (std::is_same_v<M, decltype(&engine::Api::name)>) \
    if (m == &engine::Api::name) return #name;
    TESSEL_ENGINE_OPERATIONS(TESSEL_SPY_NAME)
#undef TESSEL_SPY_NAME
    return "?";
  }
};

// Installs the spy for the life of the object.
class EngineSpy {
 public:
  EngineSpy() {
    log().calls.clear();
    log().inner = engine::api();
    engine::Api a{};
#define TESSEL_SPY_BIND(name, ret, params) \
  a.name = &Wrap<decltype(engine::Api::name)>::template call<&engine::Api::name>;
    TESSEL_ENGINE_OPERATIONS(TESSEL_SPY_BIND)
#undef TESSEL_SPY_BIND
    old_ = engine::install(a);
  }
  ~EngineSpy() { engine::install(old_); }
  EngineSpy(const EngineSpy&) = delete;
  EngineSpy& operator=(const EngineSpy&) = delete;

  const std::vector<std::string>& calls() const { return log().calls; }
  std::vector<std::string> take() { return std::exchange(log().calls, {}); }
  // The logged calls of operations whose name is one of `names`, in order.
  std::vector<std::string> only(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const std::string& c : log().calls) {
      const std::string n = c.substr(0, c.find(' '));
      for (const char* w : names)
        if (n == w) out.push_back(c);
    }
    return out;
  }
  size_t count(const char* name) const { return only({name}).size(); }

 private:
  engine::Api old_{};
};

}  // namespace tessel::test::spy
