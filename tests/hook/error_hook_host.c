/* A C host on Linux that cannot catch C++ exceptions: a routine's error reaches it through its
 * error hook, registered with TesselSetErrorHook or, built with TESSEL_TEST_EXPORTED_HOOK,
 * exported from the program as TesselErrorHook. Ends with the count of passed and failed checks. */
#include <stdio.h>
#include <string.h>

#include "tessel/tessel.h"

static int passed, failed;
static char last[256];
static int calls;

static void check(int ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

#if defined(TESSEL_TEST_EXPORTED_HOOK)
__attribute__((visibility("default"))) void TesselErrorHook(const char* message);
void TesselErrorHook(const char* message) {
#else
static void TESSEL_CALL hook(const char* message) {
#endif
  ++calls;
  snprintf(last, sizeof last, "%s", message);
}

static int text_is(TesselText t, const char* expect) {
  return tessel_text_len(t) == (int32_t)strlen(expect) && memcmp(t, expect, strlen(expect)) == 0;
}

int main(void) {
  TesselText bad = tessel_text_new("ABCDEF12345X7", 13);
  TesselText good = tessel_text_new("ABCDEF1234567", 13);
  TesselText out = tessel_text_new("kept", 4);
#if !defined(TESSEL_TEST_EXPORTED_HOOK)
  check(TesselSetErrorHook(hook) == NULL, "no hook was registered before");
#endif

  Base26(bad, &out);
  check(calls == 1, "the hook was called once");
  check(strcmp(last, "'12345X7' is not a valid integer value") == 0, "the hook received the message");
  check(text_is(out, "kept"), "the receiving variable keeps its old text");
  Base26(good, &out);
  check(calls == 1 && text_is(out, "ABCDEF7RCDG"), "a call without an error does not reach the hook");
#if !defined(TESSEL_TEST_EXPORTED_HOOK)
  check(TesselSetErrorHook(NULL) == hook, "taking the hook away gives it back");
#endif

  tessel_text_release(&bad);
  tessel_text_release(&good);
  tessel_text_release(&out);
  printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
