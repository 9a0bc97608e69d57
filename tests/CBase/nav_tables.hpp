// Real tables for the table-routine tests: copies of the shared fixtures in a scratch folder
// (support/fixtures.hpp), tables made through the engine, and the names the engine and mOpen take
// for them. The helpers call the engine module directly, never through the library's table of
// entry points, so a spy installed by a test sees only the routine's own calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialog.hpp"
#include "support/fixtures.hpp"
#include "tessel/tesselxb.h"

namespace tessel::test {

// A path as a caller's (Windows) name: "\" between folders, which the engine and mOpen's
// existence test take on every system (a POSIX absolute path has no "\" and so would count as a
// bare name in the current folder).
inline std::string caller_name(const std::filesystem::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Records the library's messages for the life of the object, answering each with OK.
class RecordingDialog final : public platform::Dialog {
 public:
  RecordingDialog() : old_(platform::install_dialog(this)) {}
  ~RecordingDialog() override { platform::install_dialog(old_); }
  RecordingDialog(const RecordingDialog&) = delete;
  RecordingDialog& operator=(const RecordingDialog&) = delete;
  platform::Answer show(platform::DialogKind, const std::string&, const std::string& text) override {
    shown.push_back(text);
    return platform::Answer::Ok;
  }
  std::vector<std::string> shown;

 private:
  platform::Dialog* old_;
};

// An engine instance for a test's own reads and writes, ended with everything under it.
class TestEngine {
 public:
  TestEngine() : e_(code4initP()) {}
  ~TestEngine() { code4initUndoP(e_); }
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;
  TesselEngine get() const { return e_; }
  operator TesselEngine() const { return e_; }  // NOLINT

 private:
  TesselEngine e_;
};

// One record to append: its values by field position, and whether it is then marked deleted.
struct Row {
  std::vector<std::string> values;
  bool deleted = false;
};

inline void append_rows(TesselTable t, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    ASSERT_EQ(d4appendStart(t, 0), 0);
    for (size_t j = 0; j < r.values.size(); ++j)
      ASSERT_EQ(f4assign(d4fieldJ(t, static_cast<int16_t>(j + 1)), r.values[j].c_str()), 0) << r.values[j];
    ASSERT_EQ(d4append(t), 0);
    if (r.deleted) {
      ASSERT_EQ(d4delete(t), 0);
    }
  }
  ASSERT_EQ(d4flush(t), 0);
}

// Creates a table (and, when tags is not null, its production index), fills it and closes it.
inline void make_table(const std::filesystem::path& path, const std::vector<TesselFieldInfo>& fields,
                       const std::vector<Row>& rows, const TesselTagInfo* tags = nullptr) {
  TestEngine e;
  code4safety(e, 0);
  std::vector<TesselFieldInfo> list = fields;
  list.push_back(TesselFieldInfo{nullptr, 0, 0, 0, 0});
  const TesselTable t = d4create(e, caller_name(path).c_str(), list.data(), tags);
  ASSERT_NE(t, 0u) << "d4create " << path << " code " << code4errorCode(e, -5);
  append_rows(t, rows);
  ASSERT_EQ(d4close(t), 0);
}

// Whether the engine in this build has its index part: a tag made with a new table can be found.
inline bool engine_has_index() {
  static const bool has = [] {
    ScratchDir dir;
    const TesselTagInfo tags[] = {{"PROBE", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    const TesselFieldInfo fields[] = {{"NAME", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    TestEngine e;
    const TesselTable t = d4create(e, caller_name(dir / "PROBE.DBF").c_str(), fields, tags);
    return t != 0 && d4tag(t, "PROBE") != 0;
  }();
  return has;
}

#define TESSEL_NEEDS_INDEX()                                                                        \
  do {                                                                                              \
    if (!::tessel::test::engine_has_index()) GTEST_SKIP() << "engine built without its index part"; \
  } while (0)

// Field j of the current record as the engine stores it, trailing blanks removed.
inline std::string text_of(TesselTable t, int16_t j) {
  std::string s = f4str(d4fieldJ(t, j));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace tessel::test
