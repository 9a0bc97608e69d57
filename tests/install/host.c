/* A host program built against an installed Tessel: the library through tessel.h, the engine
 * through tesselxb.h. Prints what it got and exits 0 when every answer is right. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tessel/tessel.h"
#include "tessel/tesselxb.h"

int main(void) {
  TesselText out = NULL;
  TesselText word = tessel_text_new("Tessel", 6);
  int ok = 1;

  DLLVersion(&out);
  printf("DLLVersion: %.*s\n", (int)tessel_text_len(out), out ? out : "");
  ok = ok && tessel_text_len(out) == 5 && memcmp(out, "1.0.0", 5) == 0;

  lPad(word, 9, '.', &out);
  printf("lPad: %.*s\n", (int)tessel_text_len(out), out ? out : "");
  ok = ok && tessel_text_len(out) == 9 && memcmp(out, "...Tessel", 9) == 0;

  /* Linked the usual way, the host keeps the C library's atoi. */
  printf("atoi: %d\n", atoi("12abc"));
  ok = ok && atoi("12abc") == 12;
#if defined(__ELF__) && !defined(__SANITIZE_ADDRESS__)
  /* (The address sanitizer's runtime interposes an atoi without a version, which would take
   * this call too.) */
  {
    TesselText n = tessel_text_new("12abc", 5);
    printf("tessel_atoi: %d\n", (int)tessel_atoi(n));
    ok = ok && tessel_atoi(n) == 0;
    tessel_text_release(&n);
  }
#endif

  {
    TesselEngine e = code4initP();
    printf("engine: %s\n", e != 0 ? "started" : "failed");
    ok = ok && e != 0 && code4initUndoP(e) == 0;
  }

  tessel_text_release(&out);
  tessel_text_release(&word);
  printf("%s\n", ok ? "host ok" : "host FAILED");
  return ok ? 0 : 1;
}
