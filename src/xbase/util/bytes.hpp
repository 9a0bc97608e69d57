// The engine's one byte codec: little- and big-endian loads and stores, and the bounded reader
// every parser of the engine reads file bytes with.
//
// DBF, DBT and the record fields of Visual FoxPro tables are little-endian; FPT memo headers and
// block headers are big-endian; CDX pages mix both (cdx_format.hpp says which field is which).
// The pointer forms trust the caller to have checked that the bytes are there; a ByteReader
// walks a span and never steps past its end: a read that does not fit marks the reader failed
// and yields zeros, so a parser checks ok() once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tessel::xb {

inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get_le64(const uint8_t* p) {
  return static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}
inline uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t get_be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t get_be64(const uint8_t* p) {
  return (static_cast<uint64_t>(get_be32(p)) << 32) | static_cast<uint64_t>(get_be32(p + 4));
}
// An n-byte little-endian number (n up to 8; bytes past the eighth are not read).
inline uint64_t get_le(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n < 8 ? n : 8; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}
// An n-byte big-endian number (n up to 8; bytes past the eighth are not read).
inline uint64_t get_be(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n && i < 8; ++i) v = (v << 8) | p[i];
  return v;
}
// The IEEE double of 8 little-endian bytes (B and O fields), any bit pattern (NaN included).
inline double get_le_double(const uint8_t* p) { return std::bit_cast<double>(get_le64(p)); }

inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_le64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void put_be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void put_be64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}
// Stores v in n little-endian bytes; bytes past the eighth are 0. Touches nothing beyond p[n - 1].
inline void put_le(uint8_t* p, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i < 8 ? v >> (8 * i) : 0);
}
inline void put_le_double(uint8_t* p, double v) { put_le64(p, std::bit_cast<uint64_t>(v)); }

// Numbers in bytes that sort as the numbers do (index keys, and dBASE 7's long and double
// fields): big-endian, a 32-bit integer with its sign bit flipped, a double with its sign bit set
// when it is positive and every bit inverted when it is negative.
inline void put_ordered_i32(uint8_t* p, int32_t v) { put_be32(p, static_cast<uint32_t>(v) ^ 0x80000000u); }
inline int32_t get_ordered_i32(const uint8_t* p) { return static_cast<int32_t>(get_be32(p) ^ 0x80000000u); }
inline void put_ordered_double(uint8_t* p, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  put_be64(p, bits >> 63 ? ~bits : bits | uint64_t{1} << 63);
}
inline double get_ordered_double(const uint8_t* p) {
  const uint64_t bits = get_be64(p);
  return std::bit_cast<double>(bits >> 63 ? bits & ~(uint64_t{1} << 63) : ~bits);
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  // The next n bytes, or an empty span (and the reader failed) when fewer remain.
  std::span<const uint8_t> take(size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return {};
    }
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  uint8_t u8() {
    auto s = take(1);
    return s.empty() ? 0 : s[0];
  }
  uint16_t le16() {
    auto s = take(2);
    return s.empty() ? 0 : get_le16(s.data());
  }
  uint32_t le32() {
    auto s = take(4);
    return s.empty() ? 0 : get_le32(s.data());
  }
  uint16_t be16() {
    auto s = take(2);
    return s.empty() ? 0 : get_be16(s.data());
  }
  uint32_t be32() {
    auto s = take(4);
    return s.empty() ? 0 : get_be32(s.data());
  }
  void skip(size_t n) { (void)take(n); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace tessel::xb
