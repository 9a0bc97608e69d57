// Status codes of the index layer (CDX files, tags, key expressions).
//
// Every public call of the index layer returns one of these; nothing else leaves it except
// std::bad_alloc. The engine's C interface maps them to its own result codes in one place.
#pragma once

#include <cstdint>

namespace tessel::xb {

enum class IndexStatus : std::uint8_t {
  ok = 0,
  io_error,        // a read or write of the index file failed or came up short
  corrupt,         // the file breaks a rule of the format (offset, count, bit width, order, loop)
  bad_expression,  // a key or FOR expression we cannot parse, type or evaluate for this table
  bad_argument,    // a caller's value does not fit (tag name, search key, tag list)
  not_found,       // no tag of that name
  duplicate_tag,   // a tag list names one tag twice
  key_too_long,    // a key expression wider than a compact index key can be (240 bytes)
  read_only,       // a change to a tag whose expression this table cannot evaluate
};

// A short English name for logs and test output ("corrupt", "bad_expression", ...).
const char* status_name(IndexStatus s);

// Thrown inside the index layer where a check fails deep in a decoder; every public entry
// point catches it and returns the status, so it never crosses the layer's boundary.
struct IndexFailure {
  IndexStatus status;
};

[[noreturn]] inline void fail(IndexStatus s) { throw IndexFailure{s}; }

// Runs body (returning IndexStatus) and turns an IndexFailure into its status.
template <class F>
IndexStatus guard_index(F&& body) {
  try {
    return body();
  } catch (const IndexFailure& f) {
    return f.status;
  }
}

}  // namespace tessel::xb
