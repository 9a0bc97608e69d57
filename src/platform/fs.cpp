// The portable part of the file-system seam: the wildcard matcher of the directory search.
#include "platform/fs.hpp"

namespace tessel::fs {
namespace {

char fold(char c, bool fold_case) { return fold_case && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name, bool fold_case) {
  // Windows programs write "*.*" for "every file", names without a dot included.
  if (pattern == "*.*") pattern = "*";
  // Greedy matching with one back-track point: on a mismatch the last "*" takes one more
  // character. Each step either advances the name or moves the back-track point on, so the work
  // is bounded by pattern length times name length.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p], fold_case) == fold(name[n], fold_case))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tessel::fs
