// StrLib through the shipped library, called as a host calls it: the exported atoi is the
// library's own under its plain name (on Windows, also under number 5; on Linux under the
// library's version, which is not the default), and each kind of argument
// and result of the text routines (characters, 8- and 16-bit counts, the caller's variable and
// buffer, Boolean and double results) arrives intact through the export table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "tessel/tessel.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tessel::test {
namespace {

// The shipped library, loaded by file name for this file's tests alone.
class StrLibModule {
 public:
  StrLibModule() {
#if defined(_WIN32)
    handle_ = LoadLibraryA("tessel.dll");  // found beside the test program
#else
    handle_ = dlopen((bin_dir() / "libtessel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~StrLibModule() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_) dlclose(handle_);
#endif
  }
  StrLibModule(const StrLibModule&) = delete;
  StrLibModule& operator=(const StrLibModule&) = delete;

  bool ok() const { return handle_ != nullptr; }
  void* symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    // As the interface tells hosts to: under the library's version. dlsym(handle, "atoi") would
    // find the C library's, which the library depends on.
    if (void* p = dlvsym(handle_, name, "TESSEL_1.0")) return p;
    return dlsym(handle_, name);
#endif
  }
  template <class F>
  F fn(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

TEST(StrLibAbi, AtoiIsTheLibrarysOwnUnderItsPlainName) {
  StrLibModule lib;
  ASSERT_TRUE(lib.ok());
  auto atoi_fn = lib.fn<TesselAtoiFn>("atoi");
  ASSERT_NE(atoi_fn, nullptr);
#if defined(_WIN32)
  // Exported undecorated at number 5; neither decorated spelling is an export.
  const HMODULE h = GetModuleHandleA("tessel.dll");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(5))), reinterpret_cast<void*>(atoi_fn));
  EXPECT_EQ(lib.symbol("_atoi@4"), nullptr);
  EXPECT_EQ(lib.symbol("atoi@4"), nullptr);
#endif
  struct Case {
    const char* text;
    int32_t expected;
  };
  // "12abc" is 12 to the C library's atoi and 0 to ours; "$1F" is 0 to the C library's.
  for (const Case& c : {Case{"12abc", 0}, Case{"$1F", 31}, Case{"  -42", -42}, Case{"$FFFFFFFF", -1}, Case{"", 0}}) {
    SCOPED_TRACE(c.text);
    TextVar t{std::string_view(c.text)};
    EXPECT_EQ(atoi_fn(t.get()), c.expected);
  }
}

TEST(StrLibAbi, ArgumentAndResultKindsCrossTheExportTable) {
  StrLibModule lib;
  ASSERT_TRUE(lib.ok());

  auto copy_right = lib.fn<decltype(&CopyRight)>("CopyRight");
  auto pad_number = lib.fn<decltype(&IntToStrPadL)>("IntToStrPadL");
  auto lpad = lib.fn<decltype(&lPad)>("lPad");
  auto wrap = lib.fn<decltype(&Wrap)>("Wrap");
  auto pas_to_array = lib.fn<decltype(&PasToArray)>("PasToArray");
  auto is_between = lib.fn<decltype(&IsBetween)>("IsBetween");
  auto is_integer = lib.fn<decltype(&IsInteger)>("IsInteger");
  auto atod_fn = lib.fn<decltype(&atod)>("atod");
  auto eng_only = lib.fn<decltype(&EngOnly)>("EngOnly");
  for (void* f :
       {reinterpret_cast<void*>(copy_right), reinterpret_cast<void*>(pad_number), reinterpret_cast<void*>(lpad),
        reinterpret_cast<void*>(wrap), reinterpret_cast<void*>(pas_to_array), reinterpret_cast<void*>(is_between),
        reinterpret_cast<void*>(is_integer), reinterpret_cast<void*>(atod_fn), reinterpret_cast<void*>(eng_only)})
    ASSERT_NE(f, nullptr);

  TextVar text("THE CAT SAT"), out("previous");
  copy_right(text.get(), 3, out.out());
  EXPECT_EQ(out.view(), "SAT");
  pad_number(42, 256, out.out());
  EXPECT_EQ(out.str(), std::string(254, ' ') + "42");
  lpad(text.get(), 14, '*', out.out());
  EXPECT_EQ(out.view(), "***THE CAT SAT");

  int32_t next = 0;
  wrap(text.get(), 8, &next, out.out());
  EXPECT_EQ(out.view(), "THE CAT");
  EXPECT_EQ(next, 9);
  wrap(text.get(), 0, &next, out.out());
  EXPECT_EQ(out.view(), "THE CAT SAT");
  EXPECT_EQ(next, -1);

  std::vector<char> buffer(8, 'Z');
  TextVar field_text("ABCDEFGH");
  pas_to_array(field_text.get(), buffer.data(), 3);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "ABCDZZZZ");

  TextVar accented("Cr\xE8me");
  eng_only(accented.get(), out.out());
  EXPECT_EQ(out.view(), "Creme");
  eng_only(TextVar("\xC6").get(), out.out());
  EXPECT_EQ(out.get(), nullptr) << "an empty result is the empty text";

  TextVar high("\xE9");
  EXPECT_EQ(is_between(high.get(), '\x01', '\xF0'), 1);
  EXPECT_EQ(is_between(high.get(), 'A', 'Z'), 0);
  EXPECT_EQ(is_integer(TextVar("0x1F").get()), 1);
  EXPECT_EQ(is_integer(TextVar("42 ").get()), 0);

  // The library's decimal separator comes from the locale it was loaded under: exactly one of
  // the two spellings is a number.
  const double point = atod_fn(TextVar("3.25").get()), comma = atod_fn(TextVar("3,25").get());
  EXPECT_TRUE((point == 3.25 && comma == 0) || (point == 0 && comma == 3.25)) << point << " " << comma;
  EXPECT_DOUBLE_EQ(atod_fn(TextVar("-0.5E-1").get()) + atod_fn(TextVar("-0,5E-1").get()), -0.05);
  EXPECT_EQ(atod_fn(TextVar("1E400").get()), 0.0);
}

}  // namespace
}  // namespace tessel::test
