// Forward moves past deleted records. A record is tested for its deletion mark only after a move
// that gave 0; any other code ends a loop at once and is what the routine returns.
#include "CBase/nav.hpp"

#include "engine/engine.hpp"

namespace tessel::cbase {
namespace {

// Moves with `next` while the move before gave 0 and left the table on a deleted record.
template <class Next>
int32_t past_deleted(TesselTable table, int32_t code, Next next) {
  const engine::Api& e = engine::api();
  while (code == 0 && e.d4deleted(table) != 0) code = next();
  return code;
}

const char* or_empty(const char* key) { return key ? key : ""; }

}  // namespace

int32_t dbf_top(TesselTable table) {
  const engine::Api& e = engine::api();
  return past_deleted(table, e.d4top(table), [&] { return e.d4skip(table, 1); });
}

int32_t skip(TesselTable table, int32_t count) {
  if (count <= 0) return -1;
  const engine::Api& e = engine::api();
  auto step = [&] { return e.d4skip(table, 1); };
  int32_t code = 0;
  for (int32_t i = 0; i < count; ++i) code = past_deleted(table, step(), step);
  return code;
}

int32_t seek(TesselTable table, const char* key) {
  const engine::Api& e = engine::api();
  key = or_empty(key);
  return past_deleted(table, e.d4seek(table, key), [&] { return e.d4seekNext(table, key); });
}

int32_t seek_next(TesselTable table, const char* key) {
  const engine::Api& e = engine::api();
  key = or_empty(key);
  auto next = [&] { return e.d4seekNext(table, key); };
  return past_deleted(table, next(), next);
}

int32_t dseek(TesselTable table, double key) {
  const engine::Api& e = engine::api();
  return past_deleted(table, e.d4seekDouble(table, key), [&] { return e.d4seekNextDouble(table, key); });
}

int32_t dseek_next(TesselTable table, double key) {
  const engine::Api& e = engine::api();
  auto next = [&] { return e.d4seekNextDouble(table, key); };
  return past_deleted(table, next(), next);
}

}  // namespace tessel::cbase
