// Helpers of the StrLib tests: reading a Text, counting the shared allocator's calls, and
// catching an error that a routine lets out through the boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/memory.hpp"
#include "frame/text.hpp"

namespace tessel::test {

inline std::string str(const Text& t) { return std::string(t.view()); }

// Installs an allocator that counts allocations for as long as the object lives.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  int64_t allocations() const;
  int64_t releases() const;
  void reset();

 private:
  mem::Allocator old_;
};

// One call of a routine that yields a text, with the text it must yield. check_texts() runs each
// case under an AllocationCounter and also expects exactly one allocation for a non-empty result
// and none for an empty one.
struct TextCase {
  std::string what;
  std::function<Text()> run;
  std::string expected;
};
void check_texts(const std::vector<TextCase>& cases);

// Runs a call into an exported-style wrapper and returns the message of the routine's error if
// one left it (POSIX: a tessel::Error; Windows: the structured exception TESSEL_EXCEPTION_CODE,
// which a vectored handler records and continues past).
std::optional<std::string> raised_message(const std::function<void()>& call);

}  // namespace tessel::test
