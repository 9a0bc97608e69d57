/* A small host program: loads the library and calls a few of its routines on real arguments. */
#include <stdio.h>

#include "tessel/tessel.h"

/* The length limits what printf reads, and a null text is printed as an empty pair of quotes. */
static void show(const char* what, TesselText t) {
  printf("%-36s \"%.*s\"\n", what, (int)tessel_text_len(t), t ? t : "");
}

/* Counts the bytes before the terminating zero, so "ABC" gives 3. The caller must release the text
   it gets. */
static TesselText text(const char* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return tessel_text_new(s, n);
}

int main(void) {
  /* Takes one result after another, so each must be shown before the next call replaces it; it is
     released once, at the end. */
  TesselText out = NULL;
  TesselText path = text("C:\\DATA\\");
  /* The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
     last "e" would join \xe9. */
  TesselText dish = text(
      "Cr\xe8me Br\xfbl\xe9"
      "e"); /* Windows-1252, as applications hand it */
  TesselText account = text("ABCDEF1234567");
  TesselText line = text("THE CAT SAT ON THE MAT");
  TesselText phone = text("0123456789");
  TesselText mask = text("(000) 000-0000");
  TesselText number = text("  3.25  ");
  TesselText date = text("15032005");
  int32_t next = 0;

  DLLVersion(&out);
  show("DLLVersion()", out);
  lPad(account, 16, '.', &out);
  show("lPad(\"ABCDEF1234567\", 16, '.')", out);
  SafeDir(path, &out);
  show("SafeDir(\"C:\\DATA\\\")", out);
  EngOnly(dish, &out);
  /* The label is UTF-8 for display, two bytes for each accented letter, while the argument itself
     has one. */
  show(
      "EngOnly(\"Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9"
      "e\")",
      out);
  Base26(account, &out);
  show("Base26(\"ABCDEF1234567\")", out);
  Wrap(line, 10, &next, &out);
  show("Wrap(\"THE CAT SAT ON THE MAT\", 10)", out);
  printf("%-36s %d\n", "  next position", (int)next);
  myFormat(phone, mask, &out);
  show("myFormat(\"0123456789\", mask)", out);
  printf("%-36s %g\n", "atod(\"  3.25  \")", atod(number));
  PDFDateToFoxPro(date, &out);
  show("PDFDateToFoxPro(\"15032005\")", out);
  /* The cast makes the argument match %lld. */
  printf("%-36s %lld\n", "RoundUp(2.5)", (long long)RoundUp(2.5));
  GetOSName(&out);
  show("GetOSName()", out);
  GetOSVersion(&out);
  show("GetOSVersion()", out);

  tessel_text_release(&out);
  tessel_text_release(&path);
  tessel_text_release(&dish);
  tessel_text_release(&account);
  tessel_text_release(&line);
  tessel_text_release(&phone);
  tessel_text_release(&mask);
  tessel_text_release(&number);
  tessel_text_release(&date);
  return 0;
}
