// Errors that routines let out, as a host sees them through the shipped library, and the rules
// for texts handed in: constants, and the receiving variable passed as an argument too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/module_loader.hpp"
#include "support/test_support.hpp"
#include "tessel/tessel.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tessel::test {
namespace {

using Base26Fn = void(TESSEL_CALL*)(TesselText, TesselText*);
using RPadFn = void(TESSEL_CALL*)(TesselText, int32_t, char, TesselText*);

#if defined(_WIN32)
// A vectored handler stands in for a host's __except: it records the library's error and lets the
// routine go on, which then returns with its neutral value.
std::string g_message;
DWORD g_code = 0;
LONG CALLBACK record_error(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != TESSEL_EXCEPTION_CODE) return EXCEPTION_CONTINUE_SEARCH;
  g_code = info->ExceptionRecord->ExceptionCode;
  if (info->ExceptionRecord->NumberParameters >= 1)
    g_message = reinterpret_cast<const char*>(info->ExceptionRecord->ExceptionInformation[0]);
  return EXCEPTION_CONTINUE_EXECUTION;
}
#endif

// Calls Base26 and returns the error message it let out ("" when none).
std::string base26_error(Base26Fn f, TesselText in, TesselText* out) {
#if defined(_WIN32)
  g_message.clear();
  g_code = 0;
  PVOID h = AddVectoredExceptionHandler(1, record_error);
  f(in, out);
  RemoveVectoredExceptionHandler(h);
  return g_message;
#else
  try {
    f(in, out);
  } catch (const tessel::Error& e) {
    return e.what();
  }
  return "";
#endif
}

class Boundary : public ::testing::Test {
 protected:
  Module lib{bin_dir() / library_file("tessel")};
};

TEST_F(Boundary, Base26ErrorReachesTheHostWithItsMessageAndKeepsTheVariable) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto base26 = lib.fn<Base26Fn>("Base26");
  TextVar in("ABCDEF12345X7"), out("kept");
  EXPECT_EQ(base26_error(base26, in.get(), out.out()), "'12345X7' is not a valid integer value");
  EXPECT_EQ(out.view(), "kept") << "no code was produced";
  TextVar good("ABCDEF1234567");
  EXPECT_EQ(base26_error(base26, good.get(), out.out()), "");
  EXPECT_EQ(out.view(), "ABCDEF7RCDG");
}

#if !defined(_WIN32)
// A host's error hook in place of the C++ exception: it receives the message on the routine's
// thread, the routine returns its neutral value, and taking the hook away brings the exception
// back.
std::vector<std::string> g_hooked;
void TESSEL_CALL record_hooked(const char* message) { g_hooked.emplace_back(message); }

TEST_F(Boundary, RegisteredErrorHookReceivesTheMessageAndTheRoutineReturns) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  using SetHookFn = TesselErrorHookFn(TESSEL_CALL*)(TesselErrorHookFn);
  using VariantToStrFn = void(TESSEL_CALL*)(const TesselVariant*, TesselText*);
  auto set_hook = lib.fn<SetHookFn>("TesselSetErrorHook");
  ASSERT_NE(set_hook, nullptr);
  auto base26 = lib.fn<Base26Fn>("Base26");
  auto variant_to_str = lib.fn<VariantToStrFn>("VariantToStr");
  g_hooked.clear();
  EXPECT_EQ(set_hook(record_hooked), nullptr) << "no hook before";

  TextVar in("ABCDEF12345X7"), out("kept");
  EXPECT_EQ(base26_error(base26, in.get(), out.out()), "") << "no exception with a hook";
  EXPECT_EQ(out.view(), "kept");
  TesselVariant v{};
  v.vt = 9;  // an automation object: method calls are refused
  variant_to_str(&v, out.out());
  EXPECT_EQ(out.view(), "kept");
  TextVar good("ABCDEF1234567");
  base26(good.get(), out.out());
  EXPECT_EQ(out.view(), "ABCDEF7RCDG") << "a routine without an error is not touched";
  EXPECT_EQ(g_hooked,
            (std::vector<std::string>{"'12345X7' is not a valid integer value", "Variant method calls not supported"}));

  EXPECT_EQ(set_hook(nullptr), record_hooked);
  EXPECT_EQ(base26_error(base26, in.get(), out.out()), "'12345X7' is not a valid integer value");
  EXPECT_EQ(g_hooked.size(), 2u);
}
#endif

TEST_F(Boundary, ConstantTextIsReadButNeverCountedOrFreed) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto rpad = lib.fn<RPadFn>("rPad");
  struct {
    int32_t count = -1, length = 2;
    char chars[3] = "AB";
  } constant;
  TextVar out;
  rpad(constant.chars, 5, '.', out.out());
  EXPECT_EQ(out.view(), "AB...");
  rpad(constant.chars, 2, '.', out.out());  // the whole text: the result may share it
  EXPECT_EQ(out.view(), "AB");
  EXPECT_NE(out.get(), constant.chars) << "a result never points at a constant";
  EXPECT_EQ(constant.count, -1);
}

TEST_F(Boundary, ReceivingVariableMayAlsoBeTheArgument) {
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto rpad = lib.fn<RPadFn>("rPad");
  TextVar v("AB");
  rpad(v.get(), 5, '.', v.out());
  EXPECT_EQ(v.view(), "AB...");
  rpad(v.get(), 3, '.', v.out());
  EXPECT_EQ(v.view(), "...") << "rPad keeps the right end";
}

}  // namespace
}  // namespace tessel::test
