// A table's production index checked against the table, and rebuilt from it: what the C
// interface's d4check and d4reindex do (and, through them, the tool's check, reindex and repair).
#pragma once

#include <vector>

#include "xbase/index/index_cdx.hpp"
#include "xbase/table/table.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

// Checks the production index against the table (CdxIndex::check): the index attached to the
// table, as this table holds it (its changes not yet written included), or, when none is
// attached (automatic opening off, or header byte 28 clear), the CDX of the table's name, opened
// for reading only. A changed current record is written first. While others may write, the check
// runs under the index lock, so that no writer changes records or keys meanwhile.
// The status is findings_status(findings) once the check was made: kOk, kIndexStale,
// kIndexCorrupt (a tag's pages, or, as one finding for tag "", the file's tag list cannot be
// read), kBadExpression. Otherwise what kept it from being made, findings empty: kNoFile (no
// index file), kReadFailed, kBadState (a closed table).
Status check_production_index(Table& table, std::vector<IndexFinding>& findings);

// Rebuilds the production index from the table: every tag made again from its expression, with
// its name, FOR filter, unique and descending flags, into a new file beside the old one (the
// index's name with ".new" added), which takes the old file's place only once it is complete and
// handed to the disk; until then the old file is as it was. The tag list comes from the attached
// index or, when none is attached, from the CDX on disk (whose tags' pages may be damaged: only
// its tag list need be read). Afterwards the new index is attached, header byte 28 says the table
// has it, and the tag that was selected is selected again by name.
// Refused with nothing changed: kNoFile (no index file), kIndexCorrupt (its tag list cannot be
// read), kBadExpression or kKeyTooLong (a tag this table cannot build), kReadOnly, kBadState (a
// closed table, or one that others may have open: access mode 0; the old file cannot be replaced
// under them). A failure while writing the new file or putting it in place leaves the old one
// attached again. *replaced says whether the index object attached to the table was let go (its
// tags' objects with it), also when the call then failed.
Status rebuild_production_index(Table& table, bool* replaced = nullptr);

}  // namespace tessel::xb
