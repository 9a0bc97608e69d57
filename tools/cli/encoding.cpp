// Code-page marks, --encoding names, and the conversion of a table's texts.
#include "encoding.hpp"

#include <cstdio>

#include "cli.hpp"
#include "codec.hpp"
#include "platform.hpp"
#include "text.hpp"

namespace tessel_cli {
namespace {

// Turns an --encoding value into a code page number and converts a table's texts between that code
// page and UTF-8. TextCodec settles its route once, in the constructor: a null converter_ stands
// for Windows-1252 and the tool's own table, and any other page uses the system's converter.
// decode and encode both branch on that pointer.
constexpr int kUtf8 = 65001;
constexpr int kWindows1252 = 1252;

bool ascii_only(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

int parse_encoding(std::string_view text) {
  const std::string s = lower_ascii(text);
  if (s == "utf-8" || s == "utf8") return kUtf8;
  std::string_view digits = s;
  // The longer prefixes have to come first, because the loop stops at the first match:
  // "windows-1251" leaves "1251", while trying "win" first would leave "dows-1251" and fail the
  // digit check.
  for (const char* prefix : {"windows-", "windows", "win", "cp", "ibm", "dos"}) {
    const std::string_view p(prefix);
    if (digits.substr(0, p.size()) == p) {
      digits.remove_prefix(p.size());
      break;
    }
  }
  int n = 0;
  // Five digits at most keep n within 99999, so the sum below cannot overflow an int.
  bool ok = !digits.empty() && digits.size() <= 5;
  for (char c : digits) {
    if (c < '0' || c > '9') ok = false;
    if (ok) n = n * 10 + (c - '0');
  }
  if (!ok || n == 0)
    usage_error("bad encoding '" + std::string(text) + "' (a code page: 437, cp850, windows-1251, utf-8, ...)");
  return n;
}

TextCodec::TextCodec(int code_page, const std::string& what) : code_page_(code_page) {
  if (code_page == kWindows1252) return;
  converter_ = open_code_page(code_page);
  if (!converter_)
    fail(kFailed,
         what + ": this system has no converter for " + name() + " (--encoding NAME reads the texts as another)");
}

TextCodec::~TextCodec() = default;

std::string TextCodec::name() const {
  return code_page_ == kUtf8 ? "UTF-8" : "code page " + std::to_string(code_page_);
}

std::string TextCodec::decode(std::string_view bytes) const {
  if (!converter_) return utf8_from_cp1252(bytes);
  // Plain ASCII skips the converter, which relies on the page agreeing with ASCII below 0x80.
  if (ascii_only(bytes)) return std::string(bytes);
  if (auto whole = converter_->to_utf8(bytes)) return *whole;
  // Some bytes have no character: a character (one byte, or two in the code pages of East
  // Asia) at a time, U+FFFD for a byte that begins none.
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    std::optional<std::string> one = converter_->to_utf8(bytes.substr(i, 1));
    size_t used = 1;
    // A lead byte alone does not convert, so it is tried again with its follower. When the pair
    // fails too, only one byte is given up and the second gets its own turn.
    if (!one && i + 1 < bytes.size()) {
      one = converter_->to_utf8(bytes.substr(i, 2));
      used = 2;
    }
    if (one) {
      out += *one;
      i += used;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::optional<std::string> TextCodec::encode(std::string_view utf8) const {
  if (!converter_) return cp1252_from_utf8(utf8);
  if (ascii_only(utf8)) return std::string(utf8);
  return converter_->from_utf8(utf8);
}

std::string TextCodec::encode_argument(std::string_view what, std::string_view utf8) const {
  auto bytes = encode(utf8);
  if (!bytes)
    usage_error("bad " + std::string(what) + ": '" + std::string(utf8) + "' holds a character that the table's " +
                name() + " cannot hold (or is not UTF-8)");
  return *bytes;
}

}  // namespace tessel_cli
