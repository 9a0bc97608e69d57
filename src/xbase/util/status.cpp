// Names of the engine's result codes.
#include "xbase/util/status.hpp"

#include <ostream>

namespace tessel::xb {

// Turns result codes into text for logs and test messages: code_name() maps a number to its
// enumerator's spelling, and both PrintTo() overloads print that name followed by the number. The
// names are string literals, so the pointer stays valid and the caller must not free it.
const char* code_name(Status s) {
  // The cast is defined for any number, as Code has a fixed underlying type. Case labels must
  // differ, so two of these codes sharing one value would not compile.
  switch (static_cast<Code>(s.code())) {
    case Code::kOk: return "kOk";
    case Code::kBof: return "kBof";
    case Code::kEof: return "kEof";
    case Code::kAfter: return "kAfter";
    case Code::kNoRecord: return "kNoRecord";
    case Code::kNotFound: return "kNotFound";
    case Code::kLocked: return "kLocked";
    case Code::kExclusive: return "kExclusive";
    case Code::kBadHandle: return "kBadHandle";
    case Code::kBadArgument: return "kBadArgument";
    case Code::kNoMemory: return "kNoMemory";
    case Code::kBadState: return "kBadState";
    case Code::kNoFile: return "kNoFile";
    case Code::kOpenFailed: return "kOpenFailed";
    case Code::kExists: return "kExists";
    case Code::kReadFailed: return "kReadFailed";
    case Code::kWriteFailed: return "kWriteFailed";
    case Code::kLockFailed: return "kLockFailed";
    case Code::kAlreadyOpen: return "kAlreadyOpen";
    case Code::kReadOnly: return "kReadOnly";
    case Code::kAccessDenied: return "kAccessDenied";
    case Code::kNoField: return "kNoField";
    case Code::kBadValue: return "kBadValue";
    case Code::kOverflow: return "kOverflow";
    case Code::kBadFieldDesc: return "kBadFieldDesc";
    case Code::kUnsupported: return "kUnsupported";
    case Code::kReadOnlyFormat: return "kReadOnlyFormat";
    case Code::kBadHeader: return "kBadHeader";
    case Code::kBadHeaderLength: return "kBadHeaderLength";
    case Code::kBadRecordLength: return "kBadRecordLength";
    case Code::kBadFieldDescriptor: return "kBadFieldDescriptor";
    case Code::kTruncated: return "kTruncated";
    case Code::kMemoMissing: return "kMemoMissing";
    case Code::kBadMemoHeader: return "kBadMemoHeader";
    case Code::kBadMemoBlock: return "kBadMemoBlock";
    case Code::kIndex: return "kIndex";
    case Code::kIndexCorrupt: return "kIndexCorrupt";
    case Code::kBadExpression: return "kBadExpression";
    case Code::kNoTag: return "kNoTag";
    case Code::kDuplicateTag: return "kDuplicateTag";
    case Code::kKeyTooLong: return "kKeyTooLong";
    case Code::kTagUnusable: return "kTagUnusable";
    case Code::kIndexStale: return "kIndexStale";
  }
  // Reached by numbers that match no case, which Status::from_int() can produce because it does
  // not check its argument.
  return "unknown";
}

void PrintTo(Status s, std::ostream* os) { *os << code_name(s) << " (" << s.code() << ")"; }

// Needed although a Code converts to a Status: for a bare Code, GoogleTest's own generic PrintTo
// template would be the closer match and the name would be lost.
void PrintTo(Code c, std::ostream* os) { PrintTo(Status(c), os); }

}  // namespace tessel::xb
