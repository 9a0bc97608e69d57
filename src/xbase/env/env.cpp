// The parts of the file seam that every system shares: name helpers and File::read_exact.
#include "xbase/env/env.hpp"

#include <cctype>

namespace tessel::xb {

Status File::read_exact(uint64_t offset, void* buf, size_t n) {
  size_t got = 0;
  XB_TRY(read_at(offset, buf, n, &got));
  // read_at reports a short read only through got, so the count must be compared here to turn it
  // into a failure.
  return got == n ? Status() : Status(Code::kReadFailed);
}

size_t name_start(std::string_view path) {
  size_t p = path.find_last_of("\\/:");
  return p == std::string_view::npos ? 0 : p + 1;
}

bool has_extension(std::string_view path) { return path.substr(name_start(path)).find('.') != std::string_view::npos; }

std::string with_extension(std::string_view path, std::string_view ext) {
  size_t start = name_start(path);
  size_t dot = path.rfind('.');
  bool upper;
  std::string_view stem = path;
  // A dot before start belongs to a folder: in "v1.2/data" dot is 2 and start is 5, so ext is
  // appended to the whole path.
  if (dot != std::string_view::npos && dot >= start) {
    stem = path.substr(0, dot);
    // A digit after the dot selects lower case, a bare trailing dot upper case.
    upper = dot + 1 < path.size() ? std::isupper(static_cast<unsigned char>(path[dot + 1])) != 0 : true;
  } else {
    // One lower-case letter is enough: "DATA1" takes ".DBF", "Data" takes ".dbf".
    upper = true;
    for (char c : path.substr(start))
      if (std::islower(static_cast<unsigned char>(c))) upper = false;
  }
  std::string out(stem);
  for (char c : ext)
    out += static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                   : std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The cast matters: toupper is undefined for the negative values that bytes above 127 have where
  // char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace tessel::xb
