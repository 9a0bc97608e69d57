// The texts of a table: its bytes are in the code page its header's mark names (byte 29), and
// the tool reads and writes UTF-8. Windows-1252, the library's own code page, is converted by
// the tool's table (codec.hpp); every other code page by the system's converter (platform.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/util/code_page_marks.hpp"

namespace tessel_cli {

class CodePageConverter;

// What a code-page mark stands for (the engine's table of marks): code_page 0 when the mark names
// none (0: unmarked).
using tessel::xb::code_page_of_mark;
using tessel::xb::CodePageMark;

// The code page an --encoding value names: a number ("437"), "cp437", "ibm437", "dos437",
// "windows-1252" (or "win1252"), "utf-8"; fails with kUsage for anything else.
int parse_encoding(std::string_view text);

class TextCodec {
 public:
  // Fails with kFailed when the system has no converter for the code page; what is the text to
  // name in that message (a table, an option).
  TextCodec(int code_page, const std::string& what);
  TextCodec(const TextCodec&) = default;
  ~TextCodec();

  int code_page() const { return code_page_; }
  // "code page 437"; "UTF-8".
  std::string name() const;
  // The bytes as UTF-8. A byte that the code page has no character for comes out as U+FFFD
  // (Windows-1252: as the control character of the same number); nothing is cut.
  std::string decode(std::string_view bytes) const;
  // UTF-8 as the code page's bytes; nothing when the text is not UTF-8 or holds a character the
  // code page has no bytes for.
  std::optional<std::string> encode(std::string_view utf8) const;
  // The same, failing with kUsage and a message naming the argument (what) when it cannot.
  std::string encode_argument(std::string_view what, std::string_view utf8) const;

 private:
  int code_page_;
  std::shared_ptr<CodePageConverter> converter_;  // null for Windows-1252
};

}  // namespace tessel_cli
