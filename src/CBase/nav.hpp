// Positioning that never comes to rest on a record marked deleted: the engine's top, skip and
// seeks, each followed by further forward moves while the record reached is marked deleted. The
// engine's code of the last move is returned unchanged (0: on a live record that satisfies the
// move; anything else as the engine gave it). The table handle is not tested: a bad one gets the
// engine's own answer.
#pragma once

#include <cstdint>

#include "tessel/tesselxb.h"

namespace tessel::cbase {

// The first live record in the table's current order.
int32_t dbf_top(TesselTable table);

// `count` forward steps, a step ending on a deleted record not counted; steps after the end of
// the file are still made and counted. -1 without moving when count <= 0.
int32_t skip(TesselTable table, int32_t count);

// The first live record whose key in the selected tag equals `key`, a zero-terminated text handed
// to the engine as it is (null counts as the empty key); seek_next the next such record after
// the current one.
int32_t seek(TesselTable table, const char* key);
int32_t seek_next(TesselTable table, const char* key);

// The same with a numeric key.
int32_t dseek(TesselTable table, double key);
int32_t dseek_next(TesselTable table, double key);

}  // namespace tessel::cbase
