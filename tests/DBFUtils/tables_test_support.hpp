// Helpers of the table tests (DBFUtils and CBase suites; header-only so that both can use it):
// a scripted dialog layer, the current folder changed for a scope, fixture copies, an engine
// instance, tables created through the engine, and raw field texts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DBFUtils/tables.hpp"
#include "engine/engine.hpp"
#include "platform/dialog.hpp"
#include "support/fixtures.hpp"

namespace tessel::test {

struct ShownMessage {
  platform::DialogKind kind;
  std::string caption, text;
  std::chrono::steady_clock::time_point when;
};

// Records every message and answers from a script (OK once the script is used up). `on_show`,
// when set, runs before the answer is given and may pick it.
class ScriptedDialog final : public platform::Dialog {
 public:
  std::vector<ShownMessage> shown;
  std::vector<platform::Answer> answers;
  std::function<platform::Answer(size_t index)> on_show;

  platform::Answer show(platform::DialogKind kind, const std::string& caption, const std::string& text) override {
    shown.push_back({kind, caption, text, std::chrono::steady_clock::now()});
    if (on_show) return on_show(shown.size() - 1);
    if (answers.empty()) return platform::Answer::Ok;
    platform::Answer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

// Installs a scripted dialog for the scope.
class DialogScope {
 public:
  DialogScope() : old_(platform::install_dialog(&dialog)) {}
  ~DialogScope() { platform::install_dialog(old_); }
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;
  ScriptedDialog dialog;

 private:
  platform::Dialog* old_;
};

// The missing-field message's kind, caption and text.
inline void expect_missing_field(const ShownMessage& m, const std::string& field, const std::string& file_name) {
  EXPECT_EQ(m.kind, platform::DialogKind::PlainOk);
  EXPECT_EQ(m.caption, platform::application_title());
  EXPECT_EQ(m.text, "Field " + field + " of " + file_name + " does not exist");
}

class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~CurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

// An engine instance from open_data, ended with close_data.
class Engine {
 public:
  Engine() : e_(dbfutils::open_data()) {}
  ~Engine() { dbfutils::close_data(e_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  TesselEngine get() const { return e_; }
  operator TesselEngine() const { return e_; }

 private:
  TesselEngine e_;
};

// A field description for d4create.
inline TesselFieldInfo field_info(const char* name, char type, uint16_t length = 0, uint16_t decimals = 0) {
  return TesselFieldInfo{name, static_cast<int16_t>(type), length, decimals, 0};
}

// Creates a table (replacing any file of its name) with the fields given and one blank record,
// which is the current record of the handle returned.
inline TesselTable create_table(TesselEngine e, const std::filesystem::path& path,
                                std::vector<TesselFieldInfo> fields) {
  const engine::Api& xb = engine::api();
  fields.push_back(TesselFieldInfo{nullptr, 0, 0, 0, 0});
  const int32_t old_safety = xb.code4safety(e, 0);
  TesselTable t = xb.d4create(e, path.string().c_str(), fields.data(), nullptr);
  xb.code4safety(e, old_safety);
  if (t == 0) return 0;
  if (xb.d4appendStart(t, 0) != 0 || xb.d4append(t) != 0) return 0;
  return t;
}

// The field's text exactly as the engine stores it (f4str: full width, untrimmed).
inline std::string raw_field(TesselTable t, const char* name) {
  const engine::Api& xb = engine::api();
  const char* p = xb.f4str(xb.d4field(t, name));
  return p ? p : "";
}

inline std::string text_of(const Text& t) { return std::string(t.view()); }

// Whether the engine of this build has its index part: a tag of a fixture's production index can
// be found. Until it has, the tests of tag selection and seeks are skipped.
inline bool index_part_present() {
  static const bool present = [] {
    ScratchDir dir;
    copy_fixtures(dir, {"EXAMPLE.DBF", "EXAMPLE.FPT", "EXAMPLE.CDX"});
    const engine::Api& xb = engine::api();
    const TesselEngine e = xb.code4initP();
    const TesselTable t = xb.d4open(e, (dir / "EXAMPLE.DBF").string().c_str());
    const bool found = t != 0 && xb.d4tag(t, "NAME") != 0;
    xb.code4initUndoP(e);
    return found;
  }();
  return present;
}

#define TESSEL_NEEDS_INDEX_PART()                                                                      \
  do {                                                                                                 \
    if (!::tessel::test::index_part_present()) GTEST_SKIP() << "the engine's index part is not built"; \
  } while (0)

}  // namespace tessel::test
