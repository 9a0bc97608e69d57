#include "DBFUtils/open_name.hpp"

namespace tessel::dbfutils {

std::string_view trim_controls(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string open_test_name(std::string_view name, std::string_view current_folder) {
  // "/" separates folders as "\" does: the engine and both systems take either, and a name such
  // as /srv/data/CUST.DBF must not be tested under the current folder.
  const size_t folder_end = name.find_last_of("\\:/");
  const bool has_folder = folder_end != std::string_view::npos;
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && (!has_folder || dot > folder_end);
  if (!has_extension) {
    // Without an extension the name is tested as passed, untrimmed and with no folder in front.
    return std::string(name) + ".DBF";
  }
  if (has_folder) return std::string(trim_controls(name));
  std::string folder(current_folder);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();  // one backslash, as SafeDir drops it
  return folder + "\\" + std::string(trim_controls(name));
}

}  // namespace tessel::dbfutils
