// A table's own (production) index: created from a list of tags, or completed with the tags of
// a list that it lacks. Both open the table through m_open under the caller's engine instance,
// change engine switches for the job and give each its old value back before they return.
#pragma once

#include "DBFUtils/tables.hpp"
#include "tessel/tesselxb.h"

namespace tessel::dbfmaint {

// Tag list: the caller's array of tag descriptions, ended by a record whose name is null (a null
// address counts as an empty list). The engine reads each record's expression, filter and flags.

// With automatic index opening 0, safety 0 and access mode 1 (put back in that order): opens the
// table without its index, creates its production index from `tags` and closes it. True when the
// table opened; the creation's own outcome is not looked at.
bool create_index(TesselEngine engine, dbfutils::EngineText name, const TesselTagInfo* tags);

// With safety 0, access mode 1 and tag-name reporting 0 (put back in that order): opens the
// table and, for each tag of the list that its production index lacks, hands the whole list to
// the index's tag addition (so a later lookup sees the tags an earlier addition made); then
// closes it. The additions' outcome is not looked at.
void check_for_tag(TesselEngine engine, dbfutils::EngineText name, const TesselTagInfo* tags);

}  // namespace tessel::dbfmaint
