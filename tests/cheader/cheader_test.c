/* The public header compiled as C and linked against the shipped library the way a C host links
 * it: prints one line per check and ends with the count of passed and failed checks. */
#if defined(__ELF__)
#define _GNU_SOURCE /* dlvsym */
#include <dlfcn.h>
#endif
#include <stdio.h>
#include <stdlib.h> /* nothing in tessel.h may clash with the C library (atoi above all) */
#include <string.h>

#include "tessel/tessel.h"

static int passed, failed;

static void check(int ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

static int text_is(TesselText t, const char* expect) {
  return tessel_text_len(t) == (int32_t)strlen(expect) && (t ? memcmp(t, expect, strlen(expect)) == 0 : 1);
}

int main(void) {
  TesselText out = NULL;
  TesselText t = tessel_text_new("AB", 2);

  DLLVersion(&out);
  check(text_is(out, "1.0.0"), "DLLVersion yields 1.0.0");
  check(out[tessel_text_len(out)] == 0, "a zero byte follows the last character");

  check(sizeof(TesselTagInfo) == (sizeof(void*) == 4 ? 16u : 32u), "tag records are 16 bytes in the 32-bit build");
  check(sizeof(TesselVariant) == (sizeof(void*) == 4 ? 16u : 24u), "variants have the platform's VARIANT size");
  check(tessel_text_new("", 0) == NULL, "the empty text is null");

  /* Linked with the library, the host's atoi is still the C library's; the library's is
   * tessel_atoi (ELF systems) or found by a look-up. */
  check(atoi("12abc") == 12, "atoi is the C library's");
#if defined(__ELF__)
  {
    TesselText n = tessel_text_new("12abc", 5);
    TesselText hex = tessel_text_new("$1F", 3);
    void* found = dlvsym(RTLD_DEFAULT, "atoi", "TESSEL_1.0");
    TesselAtoiFn looked_up = NULL;
    memcpy(&looked_up, &found, sizeof looked_up); /* ISO C has no cast from object pointers */
    check(looked_up != NULL && looked_up(n) == 0 && looked_up(hex) == 31, "dlvsym finds the library's atoi");
#if !defined(__SANITIZE_ADDRESS__)
    /* The address sanitizer's runtime interposes an atoi without a version, which takes a
     * versioned reference too: there only the look-up reaches ours. */
    check(tessel_atoi(n) == 0 && tessel_atoi(hex) == 31, "tessel_atoi is the library's");
#endif
    tessel_text_release(&n);
    tessel_text_release(&hex);
  }
#endif

  tessel_text_release(&out);
  check(out == NULL, "release empties the variable");
  tessel_text_release(&t);
  printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
