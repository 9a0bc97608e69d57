// Keys of a tag: its compiled key and FOR expressions, the key of a record, and search keys.
//
// Key forms (key length in brackets):
//   character [1..240]  the expression's text, cut or padded with blanks to the key length;
//   numeric   [8]       the ordered double (cdx_format.hpp);
//   integer   [4]       a numeric key of one Integer (I) field: the 32-bit value big-endian
//                       with its sign bit flipped (1 is 80 00 00 01, -1 is 7F FF FF FF);
//   date      [8]       the ordered double of the Julian day number (0 when blank; a date-time
//                       field's with its time of day as a fraction);
//   logical   [1]       'T' or 'F'.
// A key that can hold NULL (its expression is a nullable field, or text fields and literals
// joined with one among them) is one byte longer: a marker byte first, 0x80 before a value;
// a NULL key is all 0x00 bytes, marker and value, and so sorts before every value. The tag
// header says so (option 0x02). A key whose field is NULL in a tag without the marker is all
// 0x00 bytes too.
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

// How an existing tag stores its keys; a new tag's form follows from its expression.
struct StoredKeyForm {
  std::uint16_t key_length = 0;  // 0: a new tag
  bool null_marker = false;      // its keys start with the NULL marker byte
};

// A key to seek, and how it stands to the value sought.
struct SearchKey {
  std::vector<std::uint8_t> bytes;  // the whole key, or the first bytes of one (a text prefix)
  // False when no key of the tag can equal the value (a fraction sought in a tag of Integer
  // keys): bytes are then the nearest key in the direction of the walk (up in ascending
  // order, down in descending order), and no entry counts as found.
  bool exact = true;
  // The value lies past the last key the form holds in the direction of the walk (above
  // 2147483647 ascending, below -2147483648 descending): entries with these bytes come
  // before it.
  bool beyond = false;
};

class KeyMaker {
 public:
  // Compiles a tag's expressions against the table. `stored` describes an existing tag
  // (key_length 0 for a new one): a numeric key must have the length of one of its forms (8,
  // or 4 for the Integer form), a date key 8 and a logical key 1, besides the marker byte the
  // stored form announces; a character key is cut or padded to it. A new tag takes the
  // Integer form when its expression is one I field, and the marker byte when its keys can
  // hold NULL. Fails with kBadExpression (a FOR filter that is not logical, an unknown or
  // memo field, a syntax error ...) or kKeyTooLong.
  static Status compile(const TagDef& def, const RecordLayout& layout, const StoredKeyForm& stored, KeyMaker& out,
                        std::string* why = nullptr);

  KeyType type() const { return type_; }
  std::uint16_t key_length() const { return key_length_; }
  std::uint8_t pad() const { return type_ == KeyType::numeric || type_ == KeyType::date ? 0 : ' '; }
  bool filtered() const { return !filter_.empty(); }
  // The key's value in the 4-byte Integer form; keys starting with the NULL marker byte.
  bool integer_form() const { return integer_; }
  bool null_marker() const { return null_marker_; }

  // Writes the record's key (key_length bytes) to out; false when the FOR filter rejects the
  // record (out is written all the same).
  bool make(const RecordView& record, std::uint8_t* out) const;
  // Keys of UPPER and LOWER by the table's code page (expr/case_map.hpp) differ from those that
  // change a to z only, which tags written by earlier builds of ours and by writers that ignore
  // the code page hold: true when this tag's keys may. make_ascii_case writes a key in that
  // other form, so that such an entry is still known for its record's.
  bool case_by_code_page() const { return key_.case_by_code_page(); }
  bool make_ascii_case(const RecordView& record, std::uint8_t* out) const;
  bool qualifies(const RecordView& record) const { return filter_.empty() || filter_.evaluate_logical(record); }

  // The search key for a text: a character tag takes the text's bytes (shorter than the key
  // length: a prefix search; longer: cut); a date tag an eight-character YYYYMMDD date (all
  // blanks: the blank date); a numeric tag a number read whole (blanks around it, a sign,
  // digits with a "." or "," for the decimal point, an exponent: "-12.5", "1e5"; all blanks:
  // a blank field's 0), anything else being kBadArgument; a logical tag T/Y or other. In a tag
  // with the NULL marker the value's marker byte goes first: a search key never names NULL.
  // `descending` is the direction of the walk (see SearchKey).
  Status text_search_key(std::string_view text, bool descending, SearchKey& out) const;
  // The search key for a number: numeric tags, and date tags given a Julian day number.
  Status double_search_key(double value, bool descending, SearchKey& out) const;
  // A stored key as text: character keys without trailing blanks, numbers in shortest
  // round-trip form, dates as YYYYMMDD, logicals as T or F; after the marker byte when the
  // tag has one (a NULL key is empty).
  std::string describe(std::span<const std::uint8_t> key) const;

 private:
  bool record_is_null(const RecordView& record) const;
  bool make(const RecordView& record, std::uint8_t* out, const expr::CaseMap& cases) const;
  void make_value(const RecordView& record, std::uint8_t* out, std::size_t length, const expr::CaseMap& cases) const;
  Status number_search_key(double value, bool descending, SearchKey& out) const;

  expr::Expression key_;
  expr::Expression filter_;
  KeyType type_ = KeyType::character;
  std::uint16_t key_length_ = 0;
  bool integer_ = false;
  bool null_marker_ = false;
  std::vector<int> null_fields_;  // fields whose NULL makes the key NULL
};

// Decodes a key stored with a given type (also for tags whose expression we cannot compile):
// a numeric key of 4 bytes is in the Integer form; with null_marker the first byte is the
// marker (a NULL key gives an empty text).
std::string describe_key(KeyType type, std::span<const std::uint8_t> key, bool null_marker = false);

}  // namespace tessel::xb
