// Windows: the system's own file test, which ignores case.
#include "platform/table_file.hpp"

#include "platform/fs.hpp"

namespace tessel::platform {

bool table_file_exists(std::string_view name) {
  auto path = fs::NativePath::from(name);
  return path && fs::is_file(*path);
}

}  // namespace tessel::platform
