// Creating and completing production indexes.
#include "DBFMaint/tags.hpp"

#include <array>
#include <cstddef>

#include "engine/engine.hpp"

namespace tessel::dbfmaint {
namespace {

// A switch of the engine's table of entry points: sets a value, returns the previous one.
using SwitchFn = int32_t(TESSEL_CALL*)(TesselEngine, int32_t);
using Switch = SwitchFn engine::Api::*;

// Sets engine switches, each read and set in one call, and gives them their old values back in
// the order they were set, however the job ends.
template <size_t N>
class SwitchesSet {
 public:
  SwitchesSet(TesselEngine e, const std::array<Switch, N>& which, const std::array<int32_t, N>& values)
      : e_(e), which_(which) {
    const engine::Api& xb = engine::api();
    for (size_t i = 0; i < N; ++i) kept_[i] = (xb.*which_[i])(e_, values[i]);
  }
  ~SwitchesSet() {
    const engine::Api& xb = engine::api();
    for (size_t i = 0; i < N; ++i) (xb.*which_[i])(e_, kept_[i]);
  }
  SwitchesSet(const SwitchesSet&) = delete;
  SwitchesSet& operator=(const SwitchesSet&) = delete;

 private:
  TesselEngine e_;
  std::array<Switch, N> which_;
  std::array<int32_t, N> kept_{};
};

}  // namespace

bool create_index(TesselEngine engine, dbfutils::EngineText name, const TesselTagInfo* tags) {
  const engine::Api& xb = engine::api();
  SwitchesSet<3> set(engine, {&engine::Api::code4autoOpen, &engine::Api::code4safety, &engine::Api::code4accessMode},
                     {0, 0, 1});
  const TesselTable table = dbfutils::m_open(engine, name, dbfutils::EngineText(""));
  if (table == 0) return false;
  xb.i4create(table, nullptr, tags);
  xb.d4close(table);
  return true;
}

void check_for_tag(TesselEngine engine, dbfutils::EngineText name, const TesselTagInfo* tags) {
  const engine::Api& xb = engine::api();
  SwitchesSet<3> set(engine, {&engine::Api::code4safety, &engine::Api::code4accessMode, &engine::Api::code4errTagName},
                     {0, 1, 0});
  const TesselTable table = dbfutils::m_open(engine, name, dbfutils::EngineText(""));
  if (table == 0) return;
  for (const TesselTagInfo* p = tags; p && p->name; ++p) {
    const TesselIndex index = xb.d4index(table, "");
    if (xb.i4tag(index, p->name) == 0) xb.i4tagAdd(index, tags);
  }
  xb.d4close(table);
}

}  // namespace tessel::dbfmaint
