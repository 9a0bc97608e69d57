// Views into a text by 1-based position, clamped to the text, and the trimmed view of a text.
// Every routine that cuts a piece out of a text takes it through slice(), so that out-of-range
// starts and counts mean the same thing everywhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel::strlib {

// `count` characters from the 1-based position `start`. A start before position 1 is taken as
// position 1 without shortening the count; a start after the last character or a count of 0 or
// less gives the empty view; a count that reaches past the end stops at the end.
constexpr std::string_view slice(std::string_view text, int64_t start, int64_t count) noexcept {
  if (count <= 0) return {};
  if (start < 1) start = 1;
  const auto length = static_cast<int64_t>(text.size());
  if (start > length) return {};
  const int64_t available = length - start + 1;
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count < available ? count : available));
}

// The first `count` characters (all of them when the text is shorter; none for count <= 0).
constexpr std::string_view left(std::string_view text, int64_t count) noexcept { return slice(text, 1, count); }

// The last `count` characters (all of them when the text is shorter; none for count <= 0).
constexpr std::string_view right(std::string_view text, int64_t count) noexcept {
  return slice(text, static_cast<int64_t>(text.size()) - count + 1, count);
}

// True for the characters that trimming removes: every byte from 0 to 32 (the blank).
constexpr bool is_trimmed_away(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

// The text without the characters 0 to 32 at either end.
constexpr std::string_view trimmed(std::string_view text) noexcept {
  size_t begin = 0, end = text.size();
  while (begin < end && is_trimmed_away(text[begin])) ++begin;
  while (end > begin && is_trimmed_away(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace tessel::strlib
