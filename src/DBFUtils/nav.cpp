// DBFUtils' lookups by key.
#include "DBFUtils/nav.hpp"

#include "CBase/nav.hpp"
#include "engine/engine.hpp"

namespace tessel::dbfutils {

// One loop for both modules, so that seek and mSeek can never answer differently.
int32_t m_seek(TesselTable table, const char* key) { return cbase::seek(table, key); }

int32_t find_date(const char* date, const TesselTable* table, const char* tag) {
  if (!table) return -1;
  const engine::Api& e = engine::api();
  const TesselTable t = *table;
  e.d4tagSelectP(t, e.d4tag(t, tag ? tag : ""));
  e.d4top(t);
  // date4assign writes exactly eight characters and no terminator.
  char key[9] = {};
  e.date4assign(key, e.date4long(date ? date : ""));
  if (e.d4seek(t, key) != 0) return -1;
  return e.d4recNo(t);
}

}  // namespace tessel::dbfutils
