// Building a text result in place: the length is known first, the text is allocated once
// (not at all when it is empty) and then filled.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "frame/text.hpp"

namespace tessel::strlib {

// Copies a view's bytes to `out` and returns the position after them (an empty view may have no
// storage at all, so it copies nothing).
inline char* put(char* out, std::string_view s) {
  if (!s.empty()) std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

template <class Fill>
Text build_text(size_t length, Fill&& fill) {
  Text t = Text::uninitialized(length);
  if (length != 0) std::forward<Fill>(fill)(t.data());
  return t;
}

// The characters of `text` that `keep` accepts, in order (counted first, then copied).
template <class Keep>
Text filtered(std::string_view text, Keep keep) {
  size_t n = 0;
  for (char c : text)
    if (keep(c)) ++n;
  if (n == text.size()) return Text::copy(text);
  return build_text(n, [&](char* out) {
    for (char c : text)
      if (keep(c)) *out++ = c;
  });
}

}  // namespace tessel::strlib
