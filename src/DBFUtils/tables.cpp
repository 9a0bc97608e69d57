// Engine instances and mOpen: the existence test under the test name, the retry while another
// user holds the table exclusively, and the tag selection.
#include "DBFUtils/tables.hpp"

#include <atomic>

#include "DBFUtils/datetime.hpp"
#include "DBFUtils/open_name.hpp"
#include "engine/engine.hpp"
#include "platform/dialog.hpp"
#include "platform/fs.hpp"
#include "platform/table_file.hpp"

namespace tessel::dbfutils {
namespace {

std::atomic<WallClock> g_clock{nullptr};

platform::LocalTime wall_now() {
  WallClock c = g_clock.load();
  return c ? c() : platform::local_now();
}

// An attempt that fails this long after the first one began asks the user.
constexpr int64_t kQuietRetryMs = 3000;

constexpr int64_t kMsPerDay = 86400000;

int64_t wall_ms(const platform::LocalTime& t) {
  const int64_t day = day_number(t.year, t.month, t.day).value_or(0);
  return day * kMsPerDay + ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + t.millisecond;
}

// Puts the error-on-open switch back however the retry loop ends.
class ErrOpenRestore {
 public:
  ErrOpenRestore(TesselEngine e, int32_t kept) : e_(e), kept_(kept) {}
  ~ErrOpenRestore() { engine::api().code4errOpen(e_, kept_); }
  ErrOpenRestore(const ErrOpenRestore&) = delete;
  ErrOpenRestore& operator=(const ErrOpenRestore&) = delete;

 private:
  TesselEngine e_;
  int32_t kept_;
};

}  // namespace

WallClock replace_wall_clock(WallClock clock) { return g_clock.exchange(clock); }

int64_t wall_clock_ms_between(const platform::LocalTime& from, const platform::LocalTime& to) {
  return wall_ms(to) - wall_ms(from);
}

std::string missing_table_message(std::string_view test_name) {
  return "Table called " + std::string(test_name) + " does not exists";
}

std::string missing_field_message(std::string_view field, std::string_view file_name) {
  return "Field " + std::string(field) + " of " + std::string(file_name) + " does not exist";
}

TesselEngine open_data() {
  const engine::Api& xb = engine::api();
  TesselEngine e = xb.code4initP();
  xb.code4singleOpen(e, 0);
  return e;
}

void close_data(TesselEngine engine) {
  if (engine == 0) return;
  const engine::Api& xb = engine::api();
  xb.code4close(engine);
  xb.code4initUndoP(engine);
}

TesselTable m_open(TesselEngine engine, EngineText name, EngineText tag) {
  const engine::Api& xb = engine::api();

  const std::string test_name = open_test_name(name.view(), fs::current_folder());
  if (!platform::table_file_exists(test_name)) {
    platform::show_dialog(platform::DialogKind::ErrorOk, missing_table_message(test_name));
    return 0;
  }

  const platform::LocalTime start = wall_now();
  platform::Answer answer = platform::Answer::Ok;
  TesselTable table = 0;
  int32_t code = 0;
  {
    ErrOpenRestore restore(engine, xb.code4errOpen(engine, 0));
    do {
      table = xb.d4open(engine, name.c_str());
      code = xb.code4errorCode(engine, -5);
      if (code != 0 && wall_clock_ms_between(start, wall_now()) > kQuietRetryMs)
        answer = platform::show_dialog(platform::DialogKind::ErrorOkCancel, kExclusiveUseMessage);
    } while (code == engine::kExclusive && answer != platform::Answer::Cancel);
  }
  // Setting the switch back counts as a call of its own to the engine, which notes its code as
  // the instance's last one: the last attempt's code is put back, so that the caller can still
  // tell why a table did not open.
  xb.code4errorCode(engine, code);

  if (table != 0 && !tag.empty()) xb.d4tagSelectP(table, xb.d4tag(table, tag.c_str()));
  return table;
}

}  // namespace tessel::dbfutils
