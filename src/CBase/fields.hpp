// The CBase field writers: a Boolean as "T" or "F", a DateTimeValue's date as YYYYMMDD, and a
// month/day/year text re-ordered into YYYYMMDD. None tests the field name: a field that the
// table lacks stores nothing.
#pragma once

#include <string>
#include <string_view>

#include "DBFUtils/tables.hpp"

namespace tessel::cbase {

using dbfutils::EngineText;

void treplace(TesselTable table, EngineText field, bool value);
void dtreplace(TesselTable table, EngineText field, double value);
// Positions 7-10, 1-2 and 4-5 of the date joined (MM?DD?YYYY becomes YYYYMMDD), unchecked.
void str_to_d_replace(TesselTable table, EngineText field, std::string_view date);
std::string reordered_mdy(std::string_view date);

}  // namespace tessel::cbase
