// Helpers of the suite over other programs' tables (fixtures/foreign beside the xBase fixtures):
// where the tables and their readers' JSON are, copies of a table with its memo and index files,
// and the readers' texts as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"

namespace tessel::xb::foreign {

namespace fs = std::filesystem;

// The tables (the fixtures' foreign folder) and their oracles, unpacked by the suite's set-up
// into the build folder (TESSEL_FOREIGN_ORACLES).
fs::path tables_dir();
fs::path oracles_dir();

// Every table file below tables_dir() (oracle/ left out), as paths relative to it with "/",
// sorted. Empty when the folder is missing.
std::vector<std::string> all_tables();

// True when the tables and their unpacked oracles are there; else false and why not (the test
// then skips, or fails under TESSEL_REQUIRE_FIXTURES=1: tessel::test::fixtures_required()).
bool fixtures_present(std::string* why);

std::string read_all(const fs::path& p);
bool same_nocase(const std::string& a, const std::string& b);
// A file name without its extension ("people.DBF" gives "people").
std::string stem_of(const std::string& name);

// Copies a table and every file beside it with the same stem (memo, index) into dir, keeping
// their names; gives the table's path there.
std::string copy_table(const fs::path& dir, const fs::path& dbf);

// The oracle's texts are the file's bytes read as ISO-8859-1 and written as JSON (UTF-8), or
// {"hex": ...} where they are not text.
std::string oracle_bytes(const nlohmann::json& v);
std::vector<uint8_t> unhex(const std::string& h);

}  // namespace tessel::xb::foreign
