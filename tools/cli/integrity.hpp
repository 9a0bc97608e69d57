// A table's index against the table: what the engine's check (d4check) finds and its rebuild
// (d4reindex), for tessel check, tessel reindex and tessel repair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel_cli {

struct IndexFindingText {
  std::string tag;   // UTF-8; "" for the index file as a whole
  std::string text;  // UTF-8, without the tag's name
  int32_t kind = 0;  // TESSEL_XB_FINDING_...
  int32_t record = 0;
};

// What became of a look at a table's index.
struct IndexReport {
  bool opened = false;     // the table opened (with its index or without)
  int32_t open_code = 0;   // when it did not: the engine's code (0 when the library never asked it)
  int32_t index_code = 0;  // its index did not open with it (missing, damaged): the engine's code
  bool checked = false;    // the engine's check was made
  int32_t check_code = 0;  // its code: 0 agrees, TESSEL_XB_E_INDEX_STALE, _INDEX_CORRUPT, ...
  bool no_index = false;   // the table has no index file
  std::vector<IndexFindingText> findings;
  std::vector<std::string> tags;  // the tags' names (UTF-8), when the index opened with the table
  bool attached = false;          // the index opened with the table (header byte 28 says it has one)
  int32_t records = 0;

  // Whether a rebuild can be made: the index's tag list reads, and this table can evaluate
  // every tag's expressions.
  bool rebuildable() const;
  // How many tags have findings.
  size_t tags_with_findings() const;
};

// Opens the table under a session of its own (its index too, or the table alone when the index
// does not open) and checks the index; closes it again. A table that does not open at all gives
// opened false and open_code (the library has told of a missing table; the caller tells the rest).
IndexReport examine_index(const std::string& name);

struct RebuildOutcome {
  int32_t code = 0;  // d4reindex's code, or the open's when the table did not open
  bool opened = false;
  std::vector<std::string> tags;  // the tags rebuilt (UTF-8)
  int32_t records = 0;
  int32_t check_code = 0;  // the check of the rebuilt index (0: it agrees)
};

// Opens the table for this user alone (access mode 2), without its index when that does not
// open, and rebuilds the index (d4reindex); then checks it. Nothing is told here.
RebuildOutcome rebuild_index(const std::string& name);

// "3 findings in 2 of 4 tags" (or "in 2 tags" when the number of tags is not known).
std::string findings_summary(const IndexReport& r);

}  // namespace tessel_cli
