// One DBF record: the reader and writer of every field's bytes inside a record buffer.
// dbf_record.cpp opens with the encoding of each field type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "xbase/dbf/dbf_header.hpp"
#include "xbase/util/status.hpp"

namespace tessel::xb {

// Every field blank (see dbf_record.cpp), the deletion flag a blank, no NULL.
void blank_record(const DbfLayout& l, uint8_t* rec);
void blank_field(const DbfLayout& l, const DbfField& f, uint8_t* rec);

bool is_null(const DbfLayout& l, const DbfField& f, const uint8_t* rec);
// Where the field's NULL bit is: its record byte and mask there; false when it has none.
bool null_bit_at(const DbfLayout& l, const DbfField& f, uint32_t* byte, uint8_t* mask);
void set_null(const DbfLayout& l, const DbfField& f, uint8_t* rec, bool null);

// The field's value as text (f4str): see dbf_record.cpp for each type. Memo fields give their
// pointer text here; the table reads the memo. A NULL value gives "".
void read_text(const DbfLayout& l, const DbfField& f, const uint8_t* rec, std::string& out);
// As a number: false (and 0) when the field holds none.
bool read_double(const DbfLayout& l, const DbfField& f, const uint8_t* rec, double* out);
int64_t read_long(const DbfLayout& l, const DbfField& f, const uint8_t* rec);
bool read_true(const DbfLayout& l, const DbfField& f, const uint8_t* rec);
// "YYYYMMDDhh:mm:ss" of a T or D field, "" when blank; other types give their text.
void read_datetime(const DbfLayout& l, const DbfField& f, const uint8_t* rec, std::string& out);

// The same reads from one field's own bytes (its width of them; fewer hold no value), for a
// reader that has the bytes but not the record's NULL flags: read_double and read_true are these
// after the NULL test (and, for V/Q fields, the length byte). Key expressions read their fields
// through them, so that an index key always agrees with the field read of its record.
bool decode_double(FieldKind kind, std::span<const uint8_t> bytes, double* out);
bool decode_true(FieldKind kind, std::span<const uint8_t> bytes);

// Memo pointers: 0 means no memo. A pointer text that is not a number is a damaged record.
Status memo_block(const DbfField& f, const uint8_t* rec, uint32_t* block);
void set_memo_block(const DbfField& f, uint8_t* rec, uint32_t block);

// Writes; nothing is changed when they fail. A successful write clears the field's NULL.
Status write_text(const DbfLayout& l, const DbfField& f, uint8_t* rec, std::string_view text);
Status write_double(const DbfLayout& l, const DbfField& f, uint8_t* rec, double v);
Status write_long(const DbfLayout& l, const DbfField& f, uint8_t* rec, int64_t v);
Status write_datetime(const DbfLayout& l, const DbfField& f, uint8_t* rec, std::string_view text);

// Lenient reading of a number as text: blanks first, a sign, digits, a "." (or ","), digits,
// an exponent; anything after is ignored. False when there are no digits.
bool scan_number(std::string_view text, double* out);
// A number's whole part as a 64-bit integer: 0 for NaN and infinities, the nearest end of the
// range for numbers beyond it.
int64_t whole_part(double v);
// The text of a double with the given decimals, right-aligned in width; kOverflow when it
// does not fit, kBadValue for NaN and infinities.
Status format_fixed(double v, int width, int decimals, char* out);
// Shortest text that reads back as v.
std::string shortest_text(double v);

}  // namespace tessel::xb
