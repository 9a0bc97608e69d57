// The CBase field writers over the engine's text write.
#include "CBase/fields.hpp"

#include "DBFUtils/datefields.hpp"
#include "StrLib/slice.hpp"

namespace tessel::cbase {

void treplace(TesselTable table, EngineText field, bool value) {
  dbfutils::assign_by_name(table, field, value ? "T" : "F");
}

void dtreplace(TesselTable table, EngineText field, double value) { dbfutils::store_date_text(table, field, value); }

std::string reordered_mdy(std::string_view date) {
  std::string out(strlib::slice(date, 7, 4));
  out += strlib::slice(date, 1, 2);
  out += strlib::slice(date, 4, 2);
  return out;
}

void str_to_d_replace(TesselTable table, EngineText field, std::string_view date) {
  dbfutils::assign_by_name(table, field, reordered_mdy(date).c_str());
}

}  // namespace tessel::cbase
