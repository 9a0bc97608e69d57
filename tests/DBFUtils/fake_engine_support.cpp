// The scripted engine of fake_engine_support.hpp.
#include "fake_engine_support.hpp"

#include <cmath>

#include "DBFUtils/datetime.hpp"
#include "DBFUtils/tables.hpp"

namespace tessel::test {
namespace {

FakeEngine g_fake;

std::string str(const char* s) { return s ? s : "(null)"; }

void log(const std::string& s) { g_fake.calls.push_back(s); }

int32_t next_write_result(const std::string& op) {
  auto& q = g_fake.write_results[op];
  if (q.empty()) return 0;
  const int32_t r = q.front();
  q.pop_front();
  return r;
}

int32_t TESSEL_CALL fake_errOpen(TesselEngine e, int32_t v) {
  log("code4errOpen(" + std::to_string(e) + "," + std::to_string(v) + ")");
  const int32_t old = g_fake.err_open;
  g_fake.err_open = v;
  return old;
}

TesselTable TESSEL_CALL fake_d4open(TesselEngine e, const char* name) {
  log("d4open(" + std::to_string(e) + "," + str(name) + ")");
  ++g_fake.opens;
  g_fake.clock_ms += g_fake.open_step_ms;
  int32_t code = 0;
  if (!g_fake.open_codes.empty()) {
    code = g_fake.open_codes.front();
    g_fake.open_codes.pop_front();
  }
  g_fake.last_code = code;
  return code == 0 ? FakeEngine::kTable : 0;
}

int32_t TESSEL_CALL fake_errorCode(TesselEngine e, int32_t v) {
  log("code4errorCode(" + std::to_string(e) + "," + std::to_string(v) + ")");
  const int32_t old = g_fake.last_code;
  if (v != -5) g_fake.last_code = v;
  return old;
}

TesselTag TESSEL_CALL fake_d4tag(TesselTable t, const char* name) {
  log("d4tag(" + std::to_string(t) + "," + str(name) + ")");
  return g_fake.tag_result;
}

int32_t TESSEL_CALL fake_d4tagSelectP(TesselTable t, TesselTag tag) {
  log("d4tagSelectP(" + std::to_string(t) + "," + std::to_string(tag) + ")");
  return 0;
}

int32_t TESSEL_CALL fake_d4seek(TesselTable t, const char* key) {
  log("d4seek(" + std::to_string(t) + "," + str(key) + ")");
  return g_fake.seek_result;
}

TesselField TESSEL_CALL fake_d4field(TesselTable t, const char* name) {
  log("d4field(" + std::to_string(t) + "," + str(name) + ")");
  if (t != FakeEngine::kTable) return 0;
  for (size_t i = 0; i < g_fake.fields.size(); ++i)
    if (g_fake.fields[i].name == str(name)) return static_cast<TesselField>(i + 1);
  return 0;
}

const char* TESSEL_CALL fake_d4fileName(TesselTable t) {
  log("d4fileName(" + std::to_string(t) + ")");
  return g_fake.file_name.c_str();
}

const char* TESSEL_CALL fake_f4memoBytes(TesselField f, int32_t* length) {
  log("f4memoBytes(" + std::to_string(f) + ")");
  FakeField* ff = g_fake.field(f);
  if (length) *length = ff ? static_cast<int32_t>(ff->text.size()) : 0;
  return ff ? ff->text.c_str() : "";
}

const char* TESSEL_CALL fake_f4str(TesselField f) {
  log("f4str(" + std::to_string(f) + ")");
  FakeField* ff = g_fake.field(f);
  return ff ? ff->text.c_str() : "";
}

int32_t TESSEL_CALL fake_f4type(TesselField f) {
  log("f4type(" + std::to_string(f) + ")");
  FakeField* ff = g_fake.field(f);
  return ff ? ff->type : 0;
}

const char* TESSEL_CALL fake_f4dateTime(TesselField f) {
  log("f4dateTime(" + std::to_string(f) + ")");
  return g_fake.date_time.c_str();
}

int32_t store(const std::string& op, TesselField f, const std::string& text) {
  log(op + "(" + std::to_string(f) + "," + text + ")");
  const int32_t r = next_write_result(op);
  FakeField* ff = g_fake.field(f);
  if (!ff) return TESSEL_XB_E_HANDLE;
  if (r >= 0) ff->text = text;
  return r;
}

int32_t TESSEL_CALL fake_f4assign(TesselField f, const char* text) { return store("f4assign", f, str(text)); }
int32_t TESSEL_CALL fake_f4memoAssignN(TesselField f, const char* bytes, uint32_t n) {
  return store("f4memoAssignN", f, std::string(bytes, n));
}
int32_t TESSEL_CALL fake_f4assignChar(TesselField f, char c) { return store("f4assignChar", f, std::string(1, c)); }
int32_t TESSEL_CALL fake_f4assignLong(TesselField f, int32_t v) { return store("f4assignLong", f, std::to_string(v)); }
int32_t TESSEL_CALL fake_f4assignDateTime(TesselField f, const char* text) {
  return store("f4assignDateTime", f, str(text));
}

}  // namespace

int FakeEngine::count(const std::string& prefix) const {
  int n = 0;
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) ++n;
  return n;
}

FakeField* FakeEngine::field(TesselField f) {
  if (f == 0 || f > fields.size()) return nullptr;
  return &fields[f - 1];
}

FakeEngine& fake() { return g_fake; }

platform::LocalTime fake_wall_clock() {
  const dbfutils::DateTimeParts p =
      dbfutils::split(g_fake.clock_day + static_cast<double>(g_fake.clock_ms) / 86400000.0);
  return {static_cast<int>(p.year), p.month, p.day, p.hour, p.minute, p.second, p.millisecond};
}

FakeEngineScope::FakeEngineScope() {
  g_fake = FakeEngine{};
  engine::Api a = engine::module_api();
  a.code4errOpen = fake_errOpen;
  a.d4open = fake_d4open;
  a.code4errorCode = fake_errorCode;
  a.d4tag = fake_d4tag;
  a.d4tagSelectP = fake_d4tagSelectP;
  a.d4seek = fake_d4seek;
  a.d4field = fake_d4field;
  a.d4fileName = fake_d4fileName;
  a.f4memoBytes = fake_f4memoBytes;
  a.f4str = fake_f4str;
  a.f4type = fake_f4type;
  a.f4dateTime = fake_f4dateTime;
  a.f4assign = fake_f4assign;
  a.f4memoAssignN = fake_f4memoAssignN;
  a.f4assignChar = fake_f4assignChar;
  a.f4assignLong = fake_f4assignLong;
  a.f4assignDateTime = fake_f4assignDateTime;
  old_ = engine::install(a);
  dbfutils::replace_wall_clock(fake_wall_clock);
}

FakeEngineScope::~FakeEngineScope() {
  dbfutils::replace_wall_clock(nullptr);
  engine::install(old_);
}

}  // namespace tessel::test
