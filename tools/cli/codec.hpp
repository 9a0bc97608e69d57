// Texts between the command line and the library: the tool reads and writes UTF-8, while tables
// and the library's texts hold Windows-1252 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel_cli {

// Windows-1252 bytes as UTF-8. Every byte has a character: the five that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same number.
std::string utf8_from_cp1252(std::string_view bytes);

// UTF-8 as Windows-1252 bytes; nothing when the text is not valid UTF-8 or holds a character
// that Windows-1252 has no byte for.
std::optional<std::string> cp1252_from_utf8(std::string_view utf8);

// UTF-8 as UTF-16 code units; nothing when the text is not valid UTF-8.
std::optional<std::u16string> utf16_from_utf8(std::string_view utf8);

// The number of characters of a UTF-8 text (what a terminal column count needs for our output,
// in which every character is one column wide).
size_t utf8_length(std::string_view utf8);

// The columns a UTF-8 text takes on a terminal: characters of East Asian width take two,
// combining marks none, everything else one (control characters are escaped before this).
size_t display_width(std::string_view utf8);

// A text with what would move the cursor or hide itself shown as escapes: line ends, tabs and
// the other C0 controls and DEL as \n, \r, \t, \xNN; C1 controls and the invisible format
// characters (zero-width spaces and joiners, bidirectional marks, line separators, BOM) as \uNNNN.
// Text that is not UTF-8 keeps its bytes.
std::string visible(std::string_view utf8);

}  // namespace tessel_cli
