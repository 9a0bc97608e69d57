// The existence test of mOpen: whether a file (not a folder) is found under a name the way the
// table engine finds one. Windows matches names without regard to case by itself; on POSIX each
// part of the name that is not found as spelt is matched against its folder's entries without
// regard to the case of ASCII letters, as the engine does, so EXAMPLE.DBF finds example.dbf.
#pragma once

#include <string_view>

namespace tessel::platform {

// `name` is a caller's (Windows) name: "\" and "/" both separate folders, a relative name is
// taken against the current folder. A name holding a zero byte names no file.
bool table_file_exists(std::string_view name);

}  // namespace tessel::platform
