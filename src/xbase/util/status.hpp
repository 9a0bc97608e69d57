// The engine's result codes and the small status type every engine call returns.
//
// A Status is one 32-bit code: 0 success, positive for outcomes a caller tests for (end of file,
// locked, held exclusively elsewhere), negative for errors. The values are those of the public
// header tesselxb.h, so the C interface hands them on unchanged; docs/engine-codes.md lists them.
// Every layer of the engine reports through these, the index layer included: decoders give a
// Status, or a bool or pointer that their caller turns into one. Nothing is thrown for a fault of
// a file or a caller (the expression parser throws only inside itself); std::bad_alloc passes on
// to the C interface's guard.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "tessel/tesselxb.h"

namespace tessel::xb {

enum class Code : int32_t {
  kOk = TESSEL_XB_OK,
  kBof = TESSEL_XB_BOF,
  kEof = TESSEL_XB_EOF,
  kAfter = TESSEL_XB_AFTER,
  kNoRecord = TESSEL_XB_NO_RECORD,
  kNotFound = TESSEL_XB_NOT_FOUND,
  kLocked = TESSEL_XB_LOCKED,
  kExclusive = TESSEL_XB_EXCLUSIVE,
  kBadHandle = TESSEL_XB_E_HANDLE,
  kBadArgument = TESSEL_XB_E_ARGUMENT,
  kNoMemory = TESSEL_XB_E_MEMORY,
  kBadState = TESSEL_XB_E_STATE,
  kNoFile = TESSEL_XB_E_NO_FILE,
  kOpenFailed = TESSEL_XB_E_OPEN,
  kExists = TESSEL_XB_E_EXISTS,
  kReadFailed = TESSEL_XB_E_READ,
  kWriteFailed = TESSEL_XB_E_WRITE,
  kLockFailed = TESSEL_XB_E_LOCK,
  kAlreadyOpen = TESSEL_XB_E_ALREADY_OPEN,
  kReadOnly = TESSEL_XB_E_READ_ONLY,
  kAccessDenied = TESSEL_XB_E_ACCESS,
  kNoField = TESSEL_XB_E_FIELD,
  kBadValue = TESSEL_XB_E_VALUE,
  kOverflow = TESSEL_XB_E_OVERFLOW,
  kBadFieldDesc = TESSEL_XB_E_FIELD_DESC,
  kUnsupported = TESSEL_XB_E_UNSUPPORTED,
  kReadOnlyFormat = TESSEL_XB_E_READ_ONLY_FORMAT,
  kBadHeader = TESSEL_XB_E_HEADER,
  kBadHeaderLength = TESSEL_XB_E_HEADER_LENGTH,
  kBadRecordLength = TESSEL_XB_E_RECORD_LENGTH,
  kBadFieldDescriptor = TESSEL_XB_E_FIELD_CORRUPT,
  kTruncated = TESSEL_XB_E_TRUNCATED,
  kMemoMissing = TESSEL_XB_E_MEMO_OPEN,
  kBadMemoHeader = TESSEL_XB_E_MEMO_HEADER,
  kBadMemoBlock = TESSEL_XB_E_MEMO_BLOCK,
  kIndex = TESSEL_XB_E_INDEX,
  kIndexCorrupt = TESSEL_XB_E_INDEX_CORRUPT,
  kBadExpression = TESSEL_XB_E_EXPRESSION,
  kNoTag = TESSEL_XB_E_NO_TAG,
  kDuplicateTag = TESSEL_XB_E_DUPLICATE_TAG,
  kKeyTooLong = TESSEL_XB_E_KEY_TOO_LONG,
  kTagUnusable = TESSEL_XB_E_TAG_UNUSABLE,
  kIndexStale = TESSEL_XB_E_INDEX_STALE,
};

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  constexpr Status(Code c) : code_(static_cast<int32_t>(c)) {}  // NOLINT: a code is a status
  static constexpr Status from_int(int32_t c) {
    Status s;
    s.code_ = c;
    return s;
  }
  constexpr bool ok() const { return code_ == 0; }
  constexpr bool is(Code c) const { return code_ == static_cast<int32_t>(c); }
  constexpr int32_t code() const { return code_; }
  constexpr bool operator==(const Status&) const = default;

 private:
  int32_t code_ = 0;
};

// The name of a status's code as the enumerator spells it ("kIndexCorrupt"), for logs and test
// output; "unknown" for a number that is no code.
const char* code_name(Status s);
// Prints "kIndexCorrupt (-51)"; GoogleTest finds these for its messages.
void PrintTo(Status s, std::ostream* os);
void PrintTo(Code c, std::ostream* os);

// Returns from the enclosing function when the status is not ok.
#define XB_TRY(expr)                     \
  do {                                   \
    ::tessel::xb::Status xb_s_ = (expr); \
    if (!xb_s_.ok()) return xb_s_;       \
  } while (0)

}  // namespace tessel::xb
