// Keys of a tag from its compiled expressions; forms are listed in index_key.hpp.
#include "xbase/index/index_key.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xbase/cdx/cdx_format.hpp"

namespace tessel::xb {
namespace {

void encode_number(double v, std::uint8_t* out) { cdx::encode_double_key(v, out); }

}  // namespace

IndexStatus KeyMaker::compile(const TagDef& def, const RecordLayout& layout, std::uint16_t stored_key_length,
                              KeyMaker& out, std::string* why) {
  KeyMaker k;
  std::string message;
  if (def.key_expr.find_first_not_of(' ') == std::string::npos) {
    if (why) *why = "empty key expression";
    return IndexStatus::bad_expression;
  }
  if (expr::Expression::compile(def.key_expr, layout, k.key_, &message) != IndexStatus::ok) {
    if (why) *why = "key: " + message;
    return IndexStatus::bad_expression;
  }
  if (def.for_expr.find_first_not_of(' ') != std::string::npos) {
    if (expr::Expression::compile(def.for_expr, layout, k.filter_, &message) != IndexStatus::ok) {
      if (why) *why = "FOR: " + message;
      return IndexStatus::bad_expression;
    }
    if (k.filter_.type() != expr::Type::logical) {
      if (why) *why = "FOR: not a logical expression";
      return IndexStatus::bad_expression;
    }
  }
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
  if (stored_key_length) {
    // Other writers size a text key by evaluating it once; our static width may differ
    // (TRIM ...), and cutting or padding with blanks keeps the same order. Numbers, dates and
    // logicals have one fixed form: another length means another encoding.
    if (k.type_ != KeyType::character && stored_key_length != natural) {
      if (why) *why = "stored key length does not match the expression's type";
      return IndexStatus::bad_expression;
    }
    k.key_length_ = stored_key_length;
  } else {
    if (natural == 0) {
      if (why) *why = "key expression of zero length";
      return IndexStatus::bad_expression;
    }
    if (natural > cdx::kMaxKeyLength) {
      if (why) *why = "key longer than 240 bytes";
      return IndexStatus::key_too_long;
    }
    k.key_length_ = static_cast<std::uint16_t>(natural);
  }
  out = std::move(k);
  return IndexStatus::ok;
}

bool KeyMaker::make(const RecordView& record, std::uint8_t* out) const {
  const std::size_t kl = key_length_;
  if (type_ == KeyType::character && !key_.segments().empty()) {
    std::size_t pos = 0;
    for (const expr::Segment& s : key_.segments()) {
      if (pos >= kl) break;
      if (s.field < 0) {
        std::size_t n = std::min(kl - pos, s.literal.size());
        std::memcpy(out + pos, s.literal.data(), n);
        pos += n;
        continue;
      }
      std::span<const std::uint8_t> b = record.field_bytes(static_cast<std::size_t>(s.field));
      std::size_t n = std::min(kl - pos, b.size());
      if (n) std::memcpy(out + pos, b.data(), n);
      if (s.upper)
        for (std::size_t i = pos; i < pos + n; ++i)
          if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<std::uint8_t>(out[i] - 'a' + 'A');
      pos += n;
    }
    std::memset(out + pos, ' ', kl - pos);
    return qualifies(record);
  }
  if (key_.single_field() >= 0) {
    std::span<const std::uint8_t> b = record.field_bytes(static_cast<std::size_t>(key_.single_field()));
    double v;
    if (type_ == KeyType::date)
      v = static_cast<double>(expr::julian_from_dtos(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
    else
      v = expr::parse_number(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    encode_number(v, out);
    return qualifies(record);
  }
  expr::Value v = key_.evaluate(record);
  switch (type_) {
    case KeyType::character: {
      std::size_t n = std::min(kl, v.text.size());
      std::memcpy(out, v.text.data(), n);
      std::memset(out + n, ' ', kl - n);
      break;
    }
    case KeyType::numeric:
    case KeyType::date: encode_number(v.number, out); break;
    case KeyType::logical: out[0] = v.logical ? 'T' : 'F'; break;
  }
  return qualifies(record);
}

IndexStatus KeyMaker::text_search_key(std::string_view text, std::vector<std::uint8_t>& out) const {
  out.clear();
  switch (type_) {
    case KeyType::character: {
      std::size_t n = std::min<std::size_t>(text.size(), key_length_);
      out.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
      return IndexStatus::ok;
    }
    case KeyType::numeric: {
      out.resize(8);
      encode_number(expr::parse_number(text), out.data());
      return IndexStatus::ok;
    }
    case KeyType::date: {
      std::int64_t j = 0;
      if (text.find_first_not_of(' ') != std::string_view::npos) {
        j = expr::julian_from_dtos(text);
        if (j == 0 || text.size() != 8) return IndexStatus::bad_argument;
      }
      out.resize(8);
      encode_number(static_cast<double>(j), out.data());
      return IndexStatus::ok;
    }
    case KeyType::logical: {
      std::size_t b = text.find_first_not_of(" .");
      char c = b == std::string_view::npos ? 'F' : text[b];
      out.assign(1, (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F');
      return IndexStatus::ok;
    }
  }
  return IndexStatus::bad_argument;
}

IndexStatus KeyMaker::double_search_key(double value, std::vector<std::uint8_t>& out) const {
  if (type_ != KeyType::numeric && type_ != KeyType::date) return IndexStatus::bad_argument;
  if (!std::isfinite(value)) return IndexStatus::bad_argument;
  out.resize(8);
  encode_number(value, out.data());
  return IndexStatus::ok;
}

std::string KeyMaker::describe(std::span<const std::uint8_t> key) const { return describe_key(type_, key); }

std::string describe_key(KeyType type, std::span<const std::uint8_t> key) {
  switch (type) {
    case KeyType::character: {
      std::size_t n = key.size();
      while (n > 0 && key[n - 1] == ' ') --n;
      return std::string(reinterpret_cast<const char*>(key.data()), n);
    }
    case KeyType::numeric:
    case KeyType::date: {
      if (key.size() != 8) return {};
      double v = cdx::decode_double_key(key.data());
      if (type == KeyType::date) return expr::dtos_from_day(v);
      char buf[64];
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
