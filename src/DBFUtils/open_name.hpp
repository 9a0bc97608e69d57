// The test name that mOpen builds to check that a table file exists and to name it in the
// missing-table message. Only the check uses it: the engine is given the caller's name.
#pragma once

#include <string>
#include <string_view>

namespace tessel::dbfutils {

// `name` exactly as the caller passed it; `current_folder` the process's current folder. A folder
// part is anything up to the last "\", "/" or ":".
std::string open_test_name(std::string_view name, std::string_view current_folder);

// The characters at or below the blank (codes 0 to 32) removed from both ends.
std::string_view trim_controls(std::string_view s);

}  // namespace tessel::dbfutils
