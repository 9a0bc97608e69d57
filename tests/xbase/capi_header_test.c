/* The engine's public header compiled as C, calling the shipped module: a table created, filled,
 * read back and closed through the exported routines. Returns 0, or the number of the first
 * check that failed. */
#include <stdio.h>
#include <string.h>

#include "tessel/tesselxb.h"

int xb_c_header_check(const char* folder);

int xb_c_header_check(const char* folder) {
  char path[1024];
  TesselFieldInfo fields[] = {
      {"NAME", 'C', 10, 0, 0}, {"WHEN", 'D', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {NULL, 0, 0, 0, 0}};
  TesselEngine e = code4initP();
  TesselTable t;
  TesselField name, when, note;
  char day[8];
  snprintf(path, sizeof path, "%s/cheader", folder);
  if (!e) return 1;
  if (code4safety(e, 0) != 1) return 2;
  t = d4create(e, path, fields, NULL);
  if (!t) return 3;
  name = d4field(t, "NAME");
  when = d4fieldJ(t, 2);
  note = d4field(t, "note");
  if (!name || !when || !note) return 4;
  if (d4appendStart(t, 0) != TESSEL_XB_OK) return 5;
  f4assign(name, "Ada");
  date4assign(day, date4long("18151210"));
  f4assign(when, "18151210");
  f4memoAssign(note, "first programmer");
  if (d4append(t) != 0 || d4recCountDo(t) != 1) return 6;
  if (strcmp(f4str(name), "Ada       ") != 0) return 7;
  if (memcmp(day, "18151210", 8) != 0 || f4long(when) != date4long("18151210")) return 8;
  if (strcmp(f4memoStr(note), "first programmer") != 0 || f4memoLen(note) != 16) return 9;
  if (f4type(note) != 'M' || d4numFields(t) != 3) return 10;
  if (d4skip(t, 1) != TESSEL_XB_EOF || d4eof(t) != 1) return 11;
  if (d4seek(t, "Ada") != TESSEL_XB_NOT_FOUND || d4tag(t, "X") != 0) return 12;
  if (d4close(t) != 0 || f4str(name)[0] != 0) return 13;
  if (code4initUndoP(e) != 0 || code4errorCode(e, -5) != TESSEL_XB_E_HANDLE) return 14;
  return 0;
}
