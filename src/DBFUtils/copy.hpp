// Whole-table jobs of DBFUtils: an empty table with another's structure (fields and index tags),
// the records of one table appended to another, a copy (structure, then records), one record
// appended field by field, and a table emptied. Every job but append_record runs under an engine
// instance of its own that ends before the job returns, so no table is left open; the caller's
// instances are not touched. Tables named here are opened through m_open (its existence test and
// messages), except by zap, which hands its name straight to the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DBFUtils/tables.hpp"
#include "tessel/tesselxb.h"

namespace tessel::dbfutils {

// The longest new table name copy_structure accepts. A longer one is refused, not cut: with
// safety off a cut name could replace some other table.
inline constexpr size_t kMaxNewTableName = 128;

// Creates `new_name` (handed to the engine as it is: no folder or extension is added, an existing
// file is replaced) with the fields of `source` and, when `source` has a production index, its
// tags; the new table is empty. Nothing is created when `source` did not open, when `new_name`
// is longer than kMaxNewTableName characters, or when it names the source itself (which would be
// emptied). False only for a refused name; whether the engine managed the creation is not looked
// at.
bool copy_structure(EngineText source, EngineText new_name);

// Appends every record of `source` (natural order, deleted ones included, their deletion marks
// not carried over) to `target`, fields matched by position. True when every source record was
// appended: the walk reached the end of the source and every append gave 0. False when either
// table did not open, the target has no fields, the walk ended on an error or an append failed
// (the walk goes on past a failed append).
bool append_from(EngineText source, EngineText target);

// Starts a new record in `target`, fills field j from field j of `source`'s current record for
// each field of the target (a source field that does not exist gives the engine's answer for
// it: nothing, so the target field stays blank), and appends it. The field count of the target
// when it is below 1 (nothing is appended), else the engine's code of the append. Values pass as
// the engine's memo text with their byte length, so a binary memo keeps its zero bytes; a NULL
// stays NULL in a target field that may hold one.
int32_t append_record(TesselTable source, TesselTable target);

// copy_structure, then append_from when the structure step accepted the name. When the engine
// made the new table, its records are appended with the table held by this job alone (access
// mode 2) and its production index left closed, and its tags are then built once from the
// records (i4create with the source's tags); if another user has the new table open by then,
// append_from appends as usual.
void copy_table(EngineText source, EngineText new_name);

// Opens `name` with the engine's own open (no existence test, no message), removes every record
// and closes it. True when it opened and closing gave 0.
bool zap(EngineText name);

}  // namespace tessel::dbfutils
