/* A small host program: loads the library and calls a few of its routines on real arguments. */
#include <stdio.h>

#include "tessel/tessel.h"

static void show(const char *what, TesselText t) {
  printf("%-32s \"%.*s\"\n", what, (int)tessel_text_len(t), t ? t : "");
}

int main(void) {
  TesselText out = NULL;
  DLLVersion(&out);
  show("DLLVersion()", out);
  tessel_text_release(&out);
  return 0;
}
