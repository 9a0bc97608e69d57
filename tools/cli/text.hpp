// Small text helpers the tool's commands share: ASCII case, trimming, digits, SQL names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel_cli {

// a to z and A to Z only: names of fields and tags, keywords.
inline std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
inline std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// s without the characters of `chars` at either end.
inline std::string trimmed(std::string_view s, std::string_view chars = " ") {
  const size_t from = s.find_first_not_of(chars);
  if (from == std::string_view::npos) return {};
  return std::string(s.substr(from, s.find_last_not_of(chars) - from + 1));
}

// Whether s holds n decimal digits from `from` on.
inline bool digits_at(std::string_view s, size_t from, size_t n) {
  if (s.size() < from + n) return false;
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// An SQL identifier: in double quotes, quotes doubled.
inline std::string sql_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace tessel_cli
