// What the crash-safety suites share (crash_test.cpp, failed_write_test.cpp, journal_test.cpp):
// the test table T (a memo and three tags), its state as a list of lines, copies of MemEnvs.
#pragma once

#include <string>
#include <vector>

#include "support/xbase_support.hpp"
#include "xbase/engine/instance.hpp"

namespace tessel::xb::journal_test {

// Every record (number, deletion mark, fields, memo) and every tag (key bytes and record number
// of each entry, in tag order), of the table T.DBF in env opened shared; a line naming the
// failure instead when something cannot be read.
using State = std::vector<std::string>;
State read_state(Env& env);

void copy_files(MemEnv& from, MemEnv& to);
// The bytes of all files together.
uint64_t total_size(MemEnv& env);

// T: ID N6, NAME C12, AMT N9.2, NOTE M; tags ID (ID), NAME (UPPER(NAME)), AMTD (AMT,
// descending, FOR !DELETED()); records 1..count with IDs 1..count and a memo each.
void make_base(MemEnv& env, int count = 6);
std::string memo_text(int id);
// Appends record `id` (as make_base makes them) and reports the first code that was not 0.
Status append_record(Table& t, int id);

}  // namespace tessel::xb::journal_test
