// Keys of a tag: its compiled key and FOR expressions, the key of a record, and search keys.
//
// Key forms (key length in brackets):
//   character [1..240]  the expression's text, cut or padded with blanks to the key length;
//   numeric   [8]       the ordered double (cdx_format.hpp);
//   date      [8]       the ordered double of the Julian day number (0 when blank; a date-time
//                       field's with its time of day as a fraction);
//   logical   [1]       'T' or 'F'.
// Leaves compress trailing blanks of character and logical keys, trailing 0x00 of others.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr/expr.hpp"
#include "xbase/expr/index_record.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

enum class KeyType : char { character = 'C', numeric = 'N', date = 'D', logical = 'L' };

// What a caller gives to make a tag (the engine's tag description record).
struct TagDef {
  std::string name;
  std::string key_expr;
  std::string for_expr;  // empty: no filter
  bool unique = false;
  bool descending = false;
};

class KeyMaker {
 public:
  // Compiles a tag's expressions against the table. stored_key_length is the key length of
  // an existing tag (0 for a new one): a numeric, date or logical key must match it exactly,
  // a character key is cut or padded to it. Fails with kBadExpression (a FOR filter that is
  // not logical, an unknown or memo field, a syntax error ...) or kKeyTooLong.
  static Status compile(const TagDef& def, const RecordLayout& layout, std::uint16_t stored_key_length,
                        KeyMaker& out, std::string* why = nullptr);

  KeyType type() const { return type_; }
  std::uint16_t key_length() const { return key_length_; }
  std::uint8_t pad() const { return type_ == KeyType::numeric || type_ == KeyType::date ? 0 : ' '; }
  bool filtered() const { return !filter_.empty(); }

  // Writes the record's key (key_length bytes) to out; false when the FOR filter rejects the
  // record (out is written all the same).
  bool make(const RecordView& record, std::uint8_t* out) const;
  bool qualifies(const RecordView& record) const { return filter_.empty() || filter_.evaluate_logical(record); }

  // The search key for a text: a character tag takes the text's bytes (shorter than the key
  // length: a prefix search; longer: cut); a date tag an eight-character YYYYMMDD date (all
  // blanks: the blank date); a numeric tag a number read whole (blanks around it, a sign,
  // digits with a "." or "," for the decimal point, an exponent: "-12.5", "1e5"; all blanks:
  // a blank field's 0), anything else being kBadArgument; a logical tag T/Y or other.
  Status text_search_key(std::string_view text, std::vector<std::uint8_t>& out) const;
  // The search key for a number: numeric tags, and date tags given a Julian day number.
  Status double_search_key(double value, std::vector<std::uint8_t>& out) const;
  // A stored key as text: character keys without trailing blanks, numbers in shortest
  // round-trip form, dates as YYYYMMDD, logicals as T or F.
  std::string describe(std::span<const std::uint8_t> key) const;

 private:
  expr::Expression key_;
  expr::Expression filter_;
  KeyType type_ = KeyType::character;
  std::uint16_t key_length_ = 0;
};

// Decodes a key stored with a given type (also for tags whose expression we cannot compile).
std::string describe_key(KeyType type, std::span<const std::uint8_t> key);

}  // namespace tessel::xb
