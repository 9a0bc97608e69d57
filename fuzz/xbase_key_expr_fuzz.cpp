// Fuzz target: a tag's key expression and FOR filter, compiled against a small table of every
// field type and evaluated over records from the input. Input: the key expression, a newline,
// the FOR expression, a newline, then records of kRecordLength bytes each (none: two sample
// records); without a newline the whole input is the key expression.
//
// Besides crashes, leaks and undefined behaviour, these are findings (each stops the run):
//   - a key made by the shortcuts (the pieces of a text key copied from the record, a single
//     numeric or date field read straight from its bytes) that differs from the key the
//     expression evaluates to;
//   - a numeric or date key whose stored form does not give its value back;
//   - a search key of the wrong length for the tag.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx/cdx_format.hpp"
#include "xbase/index/index_key.hpp"

namespace {

using namespace tessel::xb;

struct F {
  const char* name;
  char type;
  std::uint16_t length;
  std::uint8_t decimals;
};
constexpr F kFields[] = {{"NAME", 'C', 10, 0},  {"CITY", 'C', 8, 0},  {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 4, 0},
                         {"RATE", 'F', 6, 3},   {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},     {"COUNT", 'I', 4, 0},
                         {"WEIGHT", 'B', 8, 2}, {"PRICE", 'Y', 8, 4}, {"STAMP", 'T', 8, 0},  {"NOTE", 'M', 10, 0}};
constexpr std::size_t kRecordLength = 1 + 10 + 8 + 8 + 4 + 6 + 8 + 1 + 4 + 8 + 8 + 8 + 10;
constexpr std::size_t kMaxRecords = 16;

const RecordLayout& layout() {
  static const RecordLayout l = [] {
    RecordLayout out;
    std::uint32_t offset = 1;
    for (const F& f : kFields) {
      FieldDef d;
      d.name = f.name;
      d.type = f.type;
      d.length = f.length;
      d.decimals = f.decimals;
      d.offset = offset;
      offset += f.length;
      out.push_back(d);
    }
    return out;
  }();
  return l;
}

// Two ordinary records (the binary fields little-endian), for inputs that bring none.
std::vector<std::vector<std::uint8_t>> sample_records() {
  std::string a = std::string(" ") + "Miller    " + "Bergen  " + " 1234.50" + "  12" + " 0.125" + "19640229" + "T";
  std::string b = std::string("*") + "ada       " + "oslo    " + "   -0.01" + "    " + "      " + "        " + "?";
  std::vector<std::vector<std::uint8_t>> out;
  for (const std::string& s : {a, b}) {
    std::vector<std::uint8_t> r(s.begin(), s.end());
    r.resize(kRecordLength, 0);  // I, B, Y and T: zero; the memo pointer: zeros too
    out.push_back(r);
  }
  return out;
}

[[noreturn]] void finding() { __builtin_trap(); }

// The key the expression itself gives, the way the general path of KeyMaker::make forms it.
std::vector<std::uint8_t> evaluated_key(const expr::Expression& e, KeyType type, std::size_t length,
                                        const RecordView& record) {
  expr::Value v = e.evaluate(record);
  std::vector<std::uint8_t> key(length, ' ');
  switch (type) {
    case KeyType::character: std::memcpy(key.data(), v.text.data(), std::min(length, v.text.size())); break;
    case KeyType::numeric:
    case KeyType::date: cdx::encode_double_key(v.number, key.data()); break;
    case KeyType::logical: key[0] = v.logical ? 'T' : 'F'; break;
  }
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  TagDef def;
  std::string_view rest;
  std::size_t nl = in.find('\n');
  if (nl == std::string_view::npos) {
    def.key_expr = std::string(in);
  } else {
    def.key_expr = std::string(in.substr(0, nl));
    rest = in.substr(nl + 1);
    std::size_t nl2 = rest.find('\n');
    def.for_expr = std::string(rest.substr(0, nl2));
    rest = nl2 == std::string_view::npos ? std::string_view() : rest.substr(nl2 + 1);
  }
  std::vector<std::vector<std::uint8_t>> records;
  for (std::size_t at = 0; at + kRecordLength <= rest.size() && records.size() < kMaxRecords; at += kRecordLength)
    records.emplace_back(rest.begin() + static_cast<std::ptrdiff_t>(at),
                         rest.begin() + static_cast<std::ptrdiff_t>(at + kRecordLength));
  if (records.empty()) records = sample_records();

  // The expression on its own first: a compile that fails must say why.
  expr::Expression e;
  std::string message;
  if (expr::Expression::compile(def.key_expr, layout(), e, &message).ok() == false) {
    if (message.empty()) finding();
    return 0;
  }
  KeyMaker km;
  std::string why;
  if (KeyMaker::compile(def, layout(), StoredKeyForm{}, km, &why).ok() == false) {
    if (why.empty()) finding();
    return 0;
  }
  // An existing tag's length is taken as it is for a text key (cut or padded).
  KeyMaker cut;
  StoredKeyForm three;
  three.key_length = 3;
  (void)KeyMaker::compile(def, layout(), three, cut);

  const std::size_t kl = km.key_length();
  if (kl == 0 || kl > cdx::kMaxKeyLength) finding();
  std::vector<std::uint8_t> key(kl);
  SearchKey search;
  // The plain forms only: the 4-byte Integer form and keys with the NULL marker byte are
  // checked by the index tests.
  const bool plain = !km.integer_form() && !km.null_marker();
  std::uint32_t recno = 0;
  for (const auto& r : records) {
    BufferRecordView view(layout(), r, ++recno);
    (void)km.make(view, key.data());
    if (plain && key != evaluated_key(e, km.type(), kl, view)) finding();
    if (plain && (km.type() == KeyType::numeric || km.type() == KeyType::date)) {
      const double v = cdx::decode_double_key(key.data());
      const double want = e.evaluate(view).number;
      if (std::isfinite(want) && v != want) finding();
      if (km.double_search_key(v, false, search).ok() && search.bytes != key) finding();
    }
    (void)km.describe(key);
    (void)km.qualifies(view);
    // Search keys from the record's own texts.
    for (std::size_t j = 0; j < 2; ++j) {
      std::span<const std::uint8_t> b = view.field_bytes(j);
      const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
      if (km.text_search_key(text, false, search).ok() && search.bytes.size() > kl) finding();
    }
    if (cut.key_length() == 3) {
      std::vector<std::uint8_t> k3(3);
      (void)cut.make(view, k3.data());
    }
  }
  return 0;
}
