// A scripted stand-in for the xBase engine, installed through the engine layer's seam, for the
// cases a real table cannot show: the order of switch changes in mOpen, codes other than the
// exclusive-use one, a clock that crosses midnight, a field write that fails.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "platform/clock.hpp"

namespace tessel::test {

struct FakeField {
  std::string name;
  char type = 'C';
  std::string text;  // what the reads give; what the writes store
};

struct FakeEngine {
  static constexpr TesselEngine kEngine = 0x51;
  static constexpr TesselTable kTable = 0x77;
  static constexpr TesselTag kTag = 0x99;

  // Every call, in order, as "name(args)".
  std::vector<std::string> calls;

  // mOpen: the error-on-open switch, the codes successive d4open calls end with (0 once the
  // list is used up), and how far each d4open moves the fake wall clock.
  int32_t err_open = 1;
  std::deque<int32_t> open_codes;
  int64_t open_step_ms = 0;
  int opens = 0;
  int32_t last_code = 0;
  TesselTag tag_result = kTag;

  // Fields of the table kTable: handle = position + 1.
  std::vector<FakeField> fields;
  std::string file_name = "FAKE.DBF";

  // Scripted results of writes by operation name ("f4assign", "f4assignChar", ...): each write
  // takes the next one (0 once the list is used up); a negative result stores nothing.
  std::map<std::string, std::deque<int32_t>> write_results;

  // d4seek's answer; f4dateTime's text.
  int32_t seek_result = 0;
  std::string date_time = "";

  // The fake wall clock: milliseconds since midnight at the start of `clock_day` (a DateTimeValue
  // day).
  double clock_day = 0;
  int64_t clock_ms = 0;

  int count(const std::string& prefix) const;
  FakeField* field(TesselField f);
};

// The fake in force (one per test; reset by FakeEngineScope).
FakeEngine& fake();

// Installs the fake engine and the fake wall clock for the scope and puts the real ones back.
class FakeEngineScope {
 public:
  FakeEngineScope();
  ~FakeEngineScope();
  FakeEngineScope(const FakeEngineScope&) = delete;
  FakeEngineScope& operator=(const FakeEngineScope&) = delete;

 private:
  engine::Api old_;
};

// The fake wall clock's reading.
platform::LocalTime fake_wall_clock();

}  // namespace tessel::test
