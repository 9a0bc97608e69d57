// Code-page marks, --encoding names, and the conversion of a table's texts.
#include "encoding.hpp"

#include <cstdio>

#include "cli.hpp"
#include "codec.hpp"
#include "platform.hpp"

namespace tessel_cli {
namespace {

struct MarkEntry {
  uint8_t mark;
  int code_page;
  const char* description;
};

// The marks of the FoxPro family (and the dBASE ones they share).
constexpr MarkEntry kMarks[] = {
    {0x01, 437, "DOS 437 (US)"},
    {0x02, 850, "DOS 850 (international)"},
    {0x03, 1252, "Windows-1252"},
    {0x04, 10000, "Macintosh Roman"},
    {0x08, 865, "DOS 865 (Danish)"},
    {0x09, 437, "DOS 437 (Dutch)"},
    {0x0A, 850, "DOS 850 (Dutch)"},
    {0x0B, 437, "DOS 437 (Finnish)"},
    {0x0D, 437, "DOS 437 (French)"},
    {0x0E, 850, "DOS 850 (French)"},
    {0x0F, 437, "DOS 437 (German)"},
    {0x10, 850, "DOS 850 (German)"},
    {0x11, 437, "DOS 437 (Italian)"},
    {0x12, 850, "DOS 850 (Italian)"},
    {0x13, 932, "Windows-932 (Japanese)"},
    {0x14, 850, "DOS 850 (Spanish)"},
    {0x15, 437, "DOS 437 (Swedish)"},
    {0x16, 850, "DOS 850 (Swedish)"},
    {0x17, 865, "DOS 865 (Norwegian)"},
    {0x18, 437, "DOS 437 (Spanish)"},
    {0x19, 437, "DOS 437 (British)"},
    {0x1A, 850, "DOS 850 (British)"},
    {0x1B, 437, "DOS 437 (US)"},
    {0x1C, 863, "DOS 863 (French Canadian)"},
    {0x1D, 850, "DOS 850 (French)"},
    {0x1F, 852, "DOS 852 (Czech)"},
    {0x22, 852, "DOS 852 (Hungarian)"},
    {0x23, 852, "DOS 852 (Polish)"},
    {0x24, 860, "DOS 860 (Portuguese)"},
    {0x25, 850, "DOS 850 (Portuguese)"},
    {0x26, 866, "DOS 866 (Russian)"},
    {0x37, 850, "DOS 850 (US)"},
    {0x40, 852, "DOS 852 (Romanian)"},
    {0x4D, 936, "Windows-936 (Simplified Chinese)"},
    {0x4E, 949, "Windows-949 (Korean)"},
    {0x4F, 950, "Windows-950 (Traditional Chinese)"},
    {0x50, 874, "Windows-874 (Thai)"},
    {0x57, 1252, "Windows-1252 (ANSI)"},
    {0x58, 1252, "Windows-1252 (Western European)"},
    {0x59, 1252, "Windows-1252 (Spanish)"},
    {0x64, 852, "DOS 852 (Eastern European)"},
    {0x65, 866, "DOS 866 (Russian)"},
    {0x66, 865, "DOS 865 (Nordic)"},
    {0x67, 861, "DOS 861 (Icelandic)"},
    {0x68, 895, "DOS 895 (Kamenicky, Czech)"},
    {0x69, 620, "DOS 620 (Mazovia, Polish)"},
    {0x6A, 737, "DOS 737 (Greek)"},
    {0x6B, 857, "DOS 857 (Turkish)"},
    {0x6C, 863, "DOS 863 (French Canadian)"},
    {0x78, 950, "Windows-950 (Traditional Chinese)"},
    {0x79, 949, "Windows-949 (Korean)"},
    {0x7A, 936, "Windows-936 (Simplified Chinese)"},
    {0x7B, 932, "Windows-932 (Japanese)"},
    {0x7C, 874, "Windows-874 (Thai)"},
    {0x7D, 1255, "Windows-1255 (Hebrew)"},
    {0x7E, 1256, "Windows-1256 (Arabic)"},
    {0x86, 737, "DOS 737 (Greek)"},
    {0x87, 852, "DOS 852 (Slovenian)"},
    {0x88, 857, "DOS 857 (Turkish)"},
    {0x96, 10007, "Macintosh Cyrillic"},
    {0x97, 10029, "Macintosh Central European"},
    {0x98, 10006, "Macintosh Greek"},
    {0xC8, 1250, "Windows-1250 (Central European)"},
    {0xC9, 1251, "Windows-1251 (Cyrillic)"},
    {0xCA, 1254, "Windows-1254 (Turkish)"},
    {0xCB, 1253, "Windows-1253 (Greek)"},
    {0xCC, 1257, "Windows-1257 (Baltic)"},
};

constexpr int kUtf8 = 65001;
constexpr int kWindows1252 = 1252;

bool ascii_only(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

CodePageMark code_page_of_mark(uint8_t mark) {
  if (mark == 0) return {0, "none"};
  for (const MarkEntry& e : kMarks)
    if (e.mark == mark) return {e.code_page, e.description};
  return {};
}

int parse_encoding(std::string_view text) {
  const std::string s = lower(text);
  if (s == "utf-8" || s == "utf8") return kUtf8;
  std::string_view digits = s;
  for (const char* prefix : {"windows-", "windows", "win", "cp", "ibm", "dos"}) {
    const std::string_view p(prefix);
    if (digits.substr(0, p.size()) == p) {
      digits.remove_prefix(p.size());
      break;
    }
  }
  int n = 0;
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
