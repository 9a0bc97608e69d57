// DBFUtils' lookups by key: a seek that passes over deleted records, and a date looked up in
// the order of a tag.
#pragma once

#include <cstdint>

#include "tessel/tesselxb.h"

namespace tessel::dbfutils {

// The same as CBase's seek: the first live record whose key in the selected tag equals `key`
// (zero-terminated, null counts as empty); the engine's code of the last seek.
int32_t m_seek(TesselTable table, const char* key);

// Selects the tag named `tag` (whatever the engine answers for a name it lacks), goes to the
// top, and seeks the date: `date` (YYYYMMDD, zero-terminated) is taken through the engine's day
// number and back, so the key is the engine's eight-character form of it. The number of the
// record found, deleted or not; -1 when the seek finds no equal key. `table` is the caller's
// variable holding the handle, only read; a null address gives -1 and calls nothing.
int32_t find_date(const char* date, const TesselTable* table, const char* tag);

}  // namespace tessel::dbfutils
