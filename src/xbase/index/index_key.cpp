// Keys of a tag from its compiled expressions; forms are listed in index_key.hpp.
#include "xbase/index/index_key.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "xbase/cdx/cdx_format.hpp"
#include "xbase/dbf/dbf_record.hpp"
#include "xbase/util/date.hpp"

namespace tessel::xb {
namespace {

// Writes eight bytes, so the caller must have room for them. compile gives numeric keys outside
// the Integer form, and all date keys, a value length of 8.
void encode_number(double v, std::uint8_t* out) { cdx::encode_double_key(v, out); }

// A number given as a search key, read whole: blanks around it, a sign, digits with one
// decimal mark ("." or ","), an exponent, and nothing else. Only blanks (or nothing) stand for
// a blank field's number, 0. False for anything else, and for a number past the double range.
bool search_number(std::string_view text, double* out) {
  std::size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  // The text is only blanks or nothing when this is empty, and the 0 already stored in *out is
  // then the answer.
  text = text.substr(a, b - a);
  *out = 0;
  if (text.empty()) return true;
  std::size_t i = 0;
  // Moves i past a run of digits and returns how many there were, so the same helper both advances
  // the scan and tells whether a required digit was present.
  auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    mantissa += digits();
  }
  // Digits on either side of the mark are enough: "5." and ".5" pass, while "-" or "." alone has a
  // count of 0 and fails.
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // The scan stops at the first character that does not fit, so "12 3" and "1.2.3" end short of
  // the size and are refused.
  if (i != text.size()) return false;
  return scan_number(text, out) && std::isfinite(*out);
}

// A number as an Integer key holds it: whole (toward zero), within 32 bits; NaN gives 0. The
// order of numbers is kept (never reversed), so a tag of such keys stays in order.
std::int32_t to_int32(double v) {
  // NaN and values outside 32 bits must be settled before the cast, which is undefined for them in
  // C++. So 3e9 gives 2147483647, and -2.7 reaches the cast and gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Everything is built in the local k and moved to out only at the end, so a failed compile leaves
// out as it was. The order matters: the key's type gives its natural width, and the nullable
// fields must be known before a new tag's length can be set.
Status KeyMaker::compile(const TagDef& def, const RecordLayout& layout, const StoredKeyForm& stored, KeyMaker& out,
                         std::string* why) {
  KeyMaker k;
  std::string message;
  if (def.key_expr.find_first_not_of(' ') == std::string::npos) {
    if (why) *why = "empty key expression";
    return Code::kBadExpression;
  }
  if (!expr::Expression::compile(def.key_expr, layout, k.key_, &message).ok()) {
    if (why) *why = "key: " + message;
    return Code::kBadExpression;
  }
  // A blank filter leaves filter_ uncompiled and empty, which qualifies takes as accepting every
  // record.
  if (def.for_expr.find_first_not_of(' ') != std::string::npos) {
    if (!expr::Expression::compile(def.for_expr, layout, k.filter_, &message).ok()) {
      if (why) *why = "FOR: " + message;
      return Code::kBadExpression;
    }
    if (k.filter_.type() != expr::Type::logical) {
      if (why) *why = "FOR: not a logical expression";
      return Code::kBadExpression;
    }
  }
  // Bytes of the value alone; the marker byte is accounted for separately below.
  std::size_t natural = 0;
  switch (k.key_.type()) {
    case expr::Type::character:
      k.type_ = KeyType::character;
      natural = k.key_.width();
      break;
    case expr::Type::numeric:
      k.type_ = KeyType::numeric;
      natural = 8;
      break;
    case expr::Type::date:
      k.type_ = KeyType::date;
      natural = 8;
      break;
    case expr::Type::logical:
      k.type_ = KeyType::logical;
      natural = 1;
      break;
  }
  // Where a NULL can be told exactly: the expression's one field, or any field of a key joined
  // from text fields (UPPER or not) and literals. A NULL there makes the whole key NULL.
  auto nullable = [&](int f) { return f >= 0 && layout[static_cast<std::size_t>(f)].null_byte >= 0; };
  // Literal segments have a negative field number, which nullable turns away before it indexes the
  // layout.
  if (!k.key_.segments().empty()) {
    for (const expr::Segment& s : k.key_.segments())
      if (nullable(s.field)) k.null_fields_.push_back(s.field);
  } else if (nullable(k.key_.sole_field())) {
    k.null_fields_.push_back(k.key_.sole_field());
  }
  // Matters for a new tag only. For an existing one the stored length decides the form, whatever
  // the field's kind.
  const bool integer_field = k.key_.single_field() >= 0 && k.key_.single_field_kind() == FieldKind::kInteger;
  if (stored.key_length) {
    // Other writers size a text key by evaluating it once; our static width may differ
    // (TRIM ...), and cutting or padding with blanks keeps the same order. Numbers, dates and
    // logicals have fixed forms: another length means another encoding.
    k.null_marker_ = stored.null_marker;
    // With the marker, a stored length of 9 leaves 8 for a double and 5 leaves 4 for the Integer
    // form; a length of 1 leaves nothing and is refused.
    const std::size_t value_length = stored.key_length - (k.null_marker_ ? 1u : 0u);
    bool fits = value_length > 0;
    if (fits && k.type_ == KeyType::numeric && value_length == 4)
      k.integer_ = true;
    else if (fits && k.type_ != KeyType::character)
      fits = value_length == natural;
    if (!fits) {
      if (why) *why = "stored key length does not match the expression's type";
      return Code::kBadExpression;
    }
    k.key_length_ = stored.key_length;
  } else {
    if (integer_field) {
      k.integer_ = true;
      natural = 4;
    }
    if (natural == 0) {
      if (why) *why = "key expression of zero length";
      return Code::kBadExpression;
    }
    // A new tag has the marker exactly when null_fields_ is not empty. An existing tag takes it
    // from its stored form, so it can have nullable fields and no marker.
    k.null_marker_ = !k.null_fields_.empty();
    // The marker counts toward the limit: a nullable text of 240 bytes makes 241 and is refused.
    // The check also comes before the narrowing to 16 bits.
    const std::size_t full = natural + (k.null_marker_ ? 1u : 0u);
    if (full > cdx::kMaxKeyLength) {
      if (why) *why = "key longer than 240 bytes";
      return Code::kKeyTooLong;
    }
    k.key_length_ = static_cast<std::uint16_t>(full);
  }
  out = std::move(k);
  return {};
}

bool KeyMaker::record_is_null(const RecordView& record) const {
  for (int f : null_fields_)
    if (record.is_null(static_cast<std::size_t>(f))) return true;
  return false;
}

bool KeyMaker::make(const RecordView& record, std::uint8_t* out) const { return make(record, out, key_.cases()); }

bool KeyMaker::make_ascii_case(const RecordView& record, std::uint8_t* out) const {
  return make(record, out, expr::ascii_case_map());
}

// The NULL test comes before the marker test because a tag without the marker also stores a NULL
// as zero bytes. The filter is consulted last and affects only the result, never the bytes
// written.
bool KeyMaker::make(const RecordView& record, std::uint8_t* out, const expr::CaseMap& cases) const {
  if (record_is_null(record)) {
    std::memset(out, 0, key_length_);
  } else if (null_marker_) {
    out[0] = cdx::kKeyValueMarker;
    make_value(record, out + 1, key_length_ - 1u, cases);
  } else {
    make_value(record, out, key_length_, cases);
  }
  return qualifies(record);
}

// Fills exactly kl bytes, by the cheapest route that fits: joined text fields are copied straight
// from the record, a single field is decoded from its raw bytes, and anything else is evaluated.
// For types other than character, compile has already made kl equal to what the encoders write.
void KeyMaker::make_value(const RecordView& record, std::uint8_t* out, std::size_t kl,
                          const expr::CaseMap& cases) const {
  if (type_ == KeyType::character && !key_.segments().empty()) {
    std::size_t pos = 0;
    for (const expr::Segment& s : key_.segments()) {
      // Later segments are dropped once the key is full. With kl 10, text fields of 6 and 8 bytes
      // give 6 and then 4 bytes.
      if (pos >= kl) break;
      if (s.field < 0) {
        std::size_t n = std::min(kl - pos, s.literal.size());
        std::memcpy(out + pos, s.literal.data(), n);
        pos += n;
        continue;
      }
      std::span<const std::uint8_t> b = record.field_bytes(static_cast<std::size_t>(s.field));
      std::size_t n = std::min(kl - pos, b.size());
      // An empty span may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (n) std::memcpy(out + pos, b.data(), n);
      // Only the bytes just copied are changed, so literals and neighbouring segments keep their
      // case.
      if (s.upper)
        for (std::size_t i = pos; i < pos + n; ++i) out[i] = cases.upper[out[i]];
      pos += n;
    }
    // pos never passes kl, since each copy is limited to the room left; the subtraction cannot
    // wrap.
    std::memset(out + pos, ' ', kl - pos);
    return;
  }
  if (key_.single_field() >= 0) {
    std::span<const std::uint8_t> b = record.field_bytes(static_cast<std::size_t>(key_.single_field()));
    double v = expr::field_number(key_.single_field_kind(), b);
    if (integer_)
      cdx::encode_integer_key(to_int32(v), out);
    else
      encode_number(v, out);
    return;
  }
  expr::Value v = key_.evaluate(record, cases);
  switch (type_) {
    case KeyType::character: {
      std::size_t n = std::min(kl, v.text.size());
      std::memcpy(out, v.text.data(), n);
      std::memset(out + n, ' ', kl - n);
      break;
    }
    case KeyType::numeric:
      if (integer_)
        cdx::encode_integer_key(to_int32(v.number), out);
      else
        encode_number(v.number, out);
      break;
    case KeyType::date: encode_number(v.number, out); break;
    case KeyType::logical: out[0] = v.logical ? 'T' : 'F'; break;
  }
}

// Appends the value after whatever bytes the caller has put in out, normally the marker, and so
// never clears it. The 8-byte form holds the value itself and leaves exact and beyond at their
// defaults.
Status KeyMaker::number_search_key(double value, bool descending, SearchKey& out) const {
  std::size_t at = out.bytes.size();
  if (!integer_) {
    out.bytes.resize(at + 8);
    encode_number(value, out.bytes.data() + at);
    return {};
  }
  // Whole numbers only: a fraction is sought as the next whole number in the walk's direction.
  double r = std::isnan(value) ? 0 : (descending ? std::floor(value) : std::ceil(value));
  // Seeking 2.5 gives 3 ascending and 2 descending, both with exact false; seeking 7 stays 7 and
  // exact.
  out.exact = r == value;
  std::int32_t iv;
  // For 3e9 the key is that of 2147483647 either way. Ascending, no key can follow the value, so
  // beyond is set; descending, that is the first key the walk could meet, so it is not. The
  // comparison is strict because 2147483647 itself can be stored.
  if (r > 2147483647.0) {
    iv = std::numeric_limits<std::int32_t>::max();
    out.exact = false;
    out.beyond = !descending;
  } else if (r < -2147483648.0) {
    iv = std::numeric_limits<std::int32_t>::min();
    out.exact = false;
    out.beyond = descending;
  } else {
    iv = static_cast<std::int32_t>(r);
  }
  out.bytes.resize(at + 4);
  cdx::encode_integer_key(iv, out.bytes.data() + at);
  return {};
}

// out is reset before the text is examined, so after kBadArgument it no longer holds the caller's
// earlier key and must not be used.
Status KeyMaker::text_search_key(std::string_view text, bool descending, SearchKey& out) const {
  out = SearchKey{};
  std::vector<std::uint8_t>& b = out.bytes;
  if (null_marker_) b.push_back(cdx::kKeyValueMarker);
  const std::size_t value_length = key_length_ - b.size();
  switch (type_) {
    case KeyType::character: {
      // A short text is not padded with blanks, since padding would turn the prefix search into a
      // search for the whole key.
      std::size_t n = std::min<std::size_t>(text.size(), value_length);
      b.insert(b.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
      return {};
    }
    case KeyType::numeric: {
      double v = 0;
      if (!search_number(text, &v)) return Code::kBadArgument;
      return number_search_key(v, descending, out);
    }
    case KeyType::date: {
      std::int32_t j = 0;
      // A blank text skips the parse and leaves j at 0, the number of a blank date.
      if (text.find_first_not_of(' ') != std::string_view::npos) {
        j = parse_date8(text);
        if (j <= 0 || text.size() != 8) return Code::kBadArgument;
      }
      std::size_t at = b.size();
      b.resize(at + 8);
      encode_number(static_cast<double>(j), b.data() + at);
      return {};
    }
    case KeyType::logical: {
      // Blanks and dots are skipped, so ".T." is read by its T; a text with nothing else in it
      // counts as false.
      std::size_t first = text.find_first_not_of(" .");
      char c = first == std::string_view::npos ? 'F' : text[first];
      b.push_back((c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F');
      return {};
    }
  }
  return Code::kBadArgument;
}

Status KeyMaker::double_search_key(double value, bool descending, SearchKey& out) const {
  out = SearchKey{};
  if (type_ != KeyType::numeric && type_ != KeyType::date) return Code::kBadArgument;
  // Infinities and NaN are refused here, as search_number refuses them for texts, so
  // number_search_key gets finite values from both callers.
  if (!std::isfinite(value)) return Code::kBadArgument;
  if (null_marker_) out.bytes.push_back(cdx::kKeyValueMarker);
  return number_search_key(value, descending, out);
}

std::string KeyMaker::describe(std::span<const std::uint8_t> key) const {
  return describe_key(type_, key, null_marker_);
}

std::string describe_key(KeyType type, std::span<const std::uint8_t> key, bool null_marker) {
  if (null_marker) {
    // The first byte alone decides: any key that does not begin with the value marker, an empty
    // one included, is shown as empty text.
    if (key.empty() || key[0] != cdx::kKeyValueMarker) return {};  // NULL
    key = key.subspan(1);
  }
  switch (type) {
    case KeyType::character: {
      std::size_t n = key.size();
      while (n > 0 && key[n - 1] == ' ') --n;
      return std::string(reinterpret_cast<const char*>(key.data()), n);
    }
    case KeyType::numeric:
    case KeyType::date: {
      // The length tells the two numeric forms apart, as no expression is at hand here; numeric or
      // date keys of any other length give empty text.
      if (type == KeyType::numeric && key.size() == 4) return std::to_string(cdx::decode_integer_key(key.data()));
      if (key.size() != 8) return {};
      double v = cdx::decode_double_key(key.data());
      if (type == KeyType::date) {
        char d[8];
        format_date8(whole_day(v), d);
        return std::string(d, 8);
      }
      char buf[64];
      // Takes the fewest digits that read back as the same double: 0.1 stops at one digit, 12.5 at
      // three. Seventeen are enough for any finite double.
      for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v) break;
      }
      return buf;
    }
    case KeyType::logical: return key.empty() ? std::string() : std::string(1, static_cast<char>(key[0]));
  }
  return {};
}

}  // namespace tessel::xb
