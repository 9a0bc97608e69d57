// A fake engine for the navigation tests: one table (handle kTable) whose records stand in tag
// order, each with a text key, a numeric key and a deletion mark. It answers top, skip, the seeks,
// the deletion test, tag selection and the record number the way the engine does, and logs every
// call, so a test sees the exact sequence of engine calls a routine made. Everything else is the
// engine module's own (date4long and date4assign among them).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"

namespace tessel::test::fake {

inline constexpr TesselTable kTable = 7;
inline constexpr TesselTag kTag = 11;

struct Rec {
  std::string key;
  double num = 0;
  bool deleted = false;
  int32_t recno = 0;  // 0: its position in the list, from 1
};

struct State {
  std::vector<Rec> recs;
  size_t pos = 0;  // recs.size(): end of file
  std::vector<std::string> calls;
  int32_t fail_top = 0;  // a code d4top gives instead of moving, when not 0
  std::string selected;  // the tag name last selected
};

inline State& state() {
  static State s;
  return s;
}

inline std::string num_text(double d) {
  char b[40];
  std::snprintf(b, sizeof b, "%a", d);
  return b;
}

namespace detail {

inline void log(std::string s) { state().calls.push_back(std::move(s)); }
inline bool at_end() { return state().pos >= state().recs.size(); }

template <class Key, class Get>
int32_t seek_to(const Key& key, Get get) {
  State& s = state();
  size_t i = 0;
  while (i < s.recs.size() && get(s.recs[i]) < key) ++i;
  s.pos = i;
  if (i == s.recs.size()) return TESSEL_XB_EOF;
  return get(s.recs[i]) == key ? 0 : TESSEL_XB_AFTER;
}

template <class Key, class Get>
int32_t seek_next_to(const Key& key, Get get) {
  State& s = state();
  if (at_end() || !(get(s.recs[s.pos]) == key)) return seek_to(key, get);
  ++s.pos;
  if (!at_end() && get(s.recs[s.pos]) == key) return 0;
  return TESSEL_XB_NOT_FOUND;
}

inline const std::string& key_of(const Rec& r) { return r.key; }
inline double num_of(const Rec& r) { return r.num; }

inline int32_t TESSEL_CALL top(TesselTable t) {
  log("top");
  if (t != kTable) return TESSEL_XB_E_HANDLE;
  if (state().fail_top) return state().fail_top;
  state().pos = 0;
  return at_end() ? TESSEL_XB_EOF : 0;
}
inline int32_t TESSEL_CALL skip(TesselTable t, int32_t n) {
  log("skip " + std::to_string(n));
  if (t != kTable) return TESSEL_XB_E_HANDLE;
  if (n != 1) return TESSEL_XB_E_ARGUMENT;  // the routines only ever step forward by one
  if (!at_end()) ++state().pos;
  return at_end() ? TESSEL_XB_EOF : 0;
}
inline int32_t TESSEL_CALL deleted(TesselTable t) {
  log("deleted");
  if (t != kTable || at_end()) return 0;
  return state().recs[state().pos].deleted ? 1 : 0;
}
inline int32_t TESSEL_CALL seek(TesselTable t, const char* key) {
  log("seek " + std::string(key ? key : "(null)"));
  return t == kTable ? seek_to(std::string(key ? key : ""), key_of) : TESSEL_XB_E_HANDLE;
}
inline int32_t TESSEL_CALL seek_next(TesselTable t, const char* key) {
  log("seekNext " + std::string(key ? key : "(null)"));
  return t == kTable ? seek_next_to(std::string(key ? key : ""), key_of) : TESSEL_XB_E_HANDLE;
}
inline int32_t TESSEL_CALL seek_double(TesselTable t, double key) {
  log("seekDouble " + num_text(key));
  return t == kTable ? seek_to(key, num_of) : TESSEL_XB_E_HANDLE;
}
inline int32_t TESSEL_CALL seek_next_double(TesselTable t, double key) {
  log("seekNextDouble " + num_text(key));
  return t == kTable ? seek_next_to(key, num_of) : TESSEL_XB_E_HANDLE;
}
inline TesselTag TESSEL_CALL tag(TesselTable t, const char* name) {
  log("tag " + std::string(name ? name : "(null)"));
  if (t != kTable) return 0;
  state().selected = name ? name : "";
  return kTag;
}
inline int32_t TESSEL_CALL select(TesselTable t, TesselTag g) {
  log("select " + std::to_string(g));
  return t == kTable ? 0 : TESSEL_XB_E_HANDLE;
}
inline int32_t TESSEL_CALL recno(TesselTable t) {
  log("recNo");
  if (t != kTable) return 0;
  const State& s = state();
  if (at_end()) return static_cast<int32_t>(s.recs.size()) + 1;
  return s.recs[s.pos].recno ? s.recs[s.pos].recno : static_cast<int32_t>(s.pos) + 1;
}
inline int32_t TESSEL_CALL date_long(const char* date) {
  log("date4long " + std::string(date ? date : "(null)"));
  return engine::module_api().date4long(date);
}
inline void TESSEL_CALL date_assign(char* buffer, int32_t day) {
  log("date4assign " + std::to_string(day));
  engine::module_api().date4assign(buffer, day);
}

}  // namespace detail

// Installs the fake for the life of the object, with `recs` in tag order and the table on the
// first record.
class FakeEngine {
 public:
  explicit FakeEngine(std::vector<Rec> recs) {
    state() = State{};
    state().recs = std::move(recs);
    engine::Api a = engine::module_api();
    a.d4top = detail::top;
    a.d4skip = detail::skip;
    a.d4deleted = detail::deleted;
    a.d4seek = detail::seek;
    a.d4seekNext = detail::seek_next;
    a.d4seekDouble = detail::seek_double;
    a.d4seekNextDouble = detail::seek_next_double;
    a.d4tag = detail::tag;
    a.d4tagSelectP = detail::select;
    a.d4recNo = detail::recno;
    a.date4long = detail::date_long;
    a.date4assign = detail::date_assign;
    old_ = engine::install(a);
  }
  ~FakeEngine() { engine::install(old_); }
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  State& s() { return state(); }
  // The calls made since the last take, and a fresh log.
  std::vector<std::string> take_calls() { return std::exchange(state().calls, {}); }
  void go(size_t pos) { state().pos = pos; }
  size_t pos() const { return state().pos; }

 private:
  engine::Api old_{};
};

}  // namespace tessel::test::fake
