/*
 * tessel.h - the C interface of the Tessel library (libtessel.so / tessel.dll).
 *
 * Conventions (docs/abi.md says the same at length):
 *  - Every routine uses the TESSEL_CALL convention: __stdcall in the 32-bit Windows build, the
 *    platform's C convention elsewhere. Names are undecorated and case-sensitive.
 *  - A text (TesselText) is a reference-counted byte string from the shared memory-manager module
 *    (tesselmm). NULL is the empty text. A non-empty text points at its first character; the
 *    eight bytes before it hold a 32-bit reference count (at -8) and a 32-bit length (at -4); a
 *    zero byte follows the last character. A count of -1 marks a constant that is never counted
 *    or freed. Texts passed in are borrowed for the call and never changed.
 *  - A routine that yields a text takes the caller's receiving variable (TesselText *) as its
 *    last argument. On return the variable holds a reference of its own to the result and its
 *    old value has been released; the same variable may also be passed as a text argument.
 *  - Booleans are one byte (0 false, anything else true); handles are opaque 32-bit values.
 *  - An error that a routine lets out (Base26, int64fetch, VariantToStr) is, on Linux, a C++
 *    exception of type tessel::Error (tessel.hpp), or a call of the host's error hook
 *    (TesselSetErrorHook, below) after which the routine returns its neutral value; on Windows a
 *    structured exception with code TESSEL_EXCEPTION_CODE whose first parameter points at the
 *    zero-terminated message.
 *  - The exported routine "atoi" has no prototype under that name, since it belongs to the C
 *    library. On Linux it is exported as atoi@TESSEL_1.0, a version that is not the default, so
 *    a host linked with -ltessel keeps the C library's atoi; it calls ours as tessel_atoi (GCC
 *    and Clang) or looks it up with dlvsym(handle, "atoi", "TESSEL_1.0"). On Windows look it up
 *    with GetProcAddress(module, "atoi"). Either way it is a TesselAtoiFn.
 */
#ifndef TESSEL_TESSEL_H
#define TESSEL_TESSEL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define TESSEL_CALL __stdcall
#else
#define TESSEL_CALL
#endif

/* Marks a routine that a module exports (tessel, tesselmm, tesselxb). Only the modules' own builds
 * define TESSEL_BUILDING_MODULE; there, on Linux, the routine is made visible (each module's
 * version script then names exactly its routines). Windows builds name the exports in a
 * module-definition file instead. */
#if defined(TESSEL_BUILDING_MODULE) && !defined(_WIN32)
#define TESSEL_API __attribute__((visibility("default")))
#else
#define TESSEL_API
#endif

/* The code of the structured exception that the Windows build raises for a routine's error. */
#define TESSEL_EXCEPTION_CODE 0xE054534Cu

#ifdef __cplusplus
extern "C" {
#endif

typedef char *TesselText;
typedef uint32_t TesselEngine; /* an engine instance (EngineHandle) */
typedef uint32_t TesselTable;  /* an open table (TableHandle) */
typedef uint32_t TesselField;  /* a field of an open table (FieldHandle) */

/* A tag description as the engine's index creation and tag addition read it; a record whose
 * name is NULL ends a list. 16 bytes in the 32-bit build. */
typedef struct TesselTagInfo {
  const char *name;
  const char *expression;
  const char *filter;
  uint16_t unique;
  uint16_t descending;
} TesselTagInfo;

/* A variant laid out as the platform's automation VARIANT: a 16-bit kind code, three reserved
 * 16-bit words and an 8-byte (16 bytes on 64-bit platforms) payload. docs/abi.md gives the
 * payload of each kind. */
typedef struct TesselVariant {
  uint16_t vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int64_t llVal;
    int32_t lVal;
    uint8_t bVal;
    int16_t iVal;
    float fltVal;
    double dblVal;
    int16_t boolVal;
    int32_t scode;
    int64_t cyVal; /* currency: units of 1/10000 */
    double date;
    uint16_t *bstrVal; /* UTF-16 text preceded by its 32-bit byte count */
    void *punkVal;
    void *pdispVal;
    TesselText strVal; /* kind 256: a byte text */
    struct {
      void *pvRecord;
      void *pRecInfo;
    } record;
  } u;
} TesselVariant;

/* ---- the shared memory-manager module (tesselmm) ---- */
TESSEL_API void *TESSEL_CALL TesselMemAlloc(int32_t size);
TESSEL_API int32_t TESSEL_CALL TesselMemFree(void *block);
TESSEL_API void *TESSEL_CALL TesselMemRealloc(void *block, int32_t size);

/* ---- text helpers for hosts ---- */
#define TESSEL_TEXT_HEADER 8

/* The length of a text; 0 for the empty text. */
static inline int32_t tessel_text_len(TesselText t) {
  int32_t n = 0;
  if (t) memcpy(&n, t - 4, sizeof n);
  return n;
}

/* A new text holding a copy of length bytes (NULL for length 0 or on failure), count 1. */
static inline TesselText tessel_text_new(const char *bytes, int32_t length) {
  char *block;
  int32_t one = 1;
  if (length <= 0 || length > INT32_MAX - TESSEL_TEXT_HEADER - 1) return NULL;
  block = (char *)TesselMemAlloc(length + TESSEL_TEXT_HEADER + 1);
  if (!block) return NULL;
  memcpy(block, &one, sizeof one);
  memcpy(block + 4, &length, sizeof length);
  if (bytes) memcpy(block + TESSEL_TEXT_HEADER, bytes, (size_t)length);
  block[TESSEL_TEXT_HEADER + length] = 0;
  return block + TESSEL_TEXT_HEADER;
}

/* Lets go of the variable's reference and sets it to the empty text. */
static inline void tessel_text_release(TesselText *var) {
  TesselText t = *var;
  *var = NULL;
  if (t) {
    int32_t *count = (int32_t *)(void *)(t - TESSEL_TEXT_HEADER);
#if defined(_MSC_VER)
    if (*(volatile long *)count == -1) return; /* a constant */
    if (_InterlockedDecrement((volatile long *)count) == 0) TesselMemFree(count);
#else
    if (__atomic_load_n(count, __ATOMIC_ACQUIRE) == -1) return; /* a constant */
    if (__atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL) == 0) TesselMemFree(count);
#endif
  }
}

/* ---- the exported routines, by family; the export number follows each name ---- */
typedef int32_t(TESSEL_CALL *TesselAtoiFn)(TesselText text); /* "atoi", 5 */

/* The library's atoi for hosts built for ELF systems with GCC or Clang: the declaration binds
 * the host's calls of tessel_atoi to atoi@TESSEL_1.0 of the library, and leaves atoi to the C
 * library. */
#if defined(__ELF__) && defined(__GNUC__) && !defined(TESSEL_BUILDING_LIBRARY)
int32_t TESSEL_CALL tessel_atoi(TesselText text);
__asm__(".symver tessel_atoi, atoi@TESSEL_1.0");
#endif

/* Linux: a host's error hook, for hosts that cannot catch C++ exceptions (C, Pascal, C#,
 * Python). With a hook registered, a routine's error calls it on the routine's thread with the
 * zero-terminated message (valid during the call), and when the hook returns the routine
 * returns at once with its neutral value (a receiving variable keeps its old text). Without
 * one, a program that exports a function named TesselErrorHook of this type (link with
 * -rdynamic) has it called instead; with neither, the error is the C++ exception tessel::Error.
 * TesselSetErrorHook registers a hook for the whole process (NULL takes it away) and returns the
 * one it replaces. Windows has neither: errors are structured exceptions there. */
typedef void(TESSEL_CALL *TesselErrorHookFn)(const char *message);
#if !defined(_WIN32)
TESSEL_API TesselErrorHookFn TESSEL_CALL TesselSetErrorHook(TesselErrorHookFn hook);
#endif

/* Frame */
TESSEL_API void TESSEL_CALL DLLVersion(TesselText *result); /* 1: "1.0.0" */

/* Padding, slicing and trimming */
TESSEL_API void TESSEL_CALL CopyLeft(TesselText text, uint8_t count, TesselText *result);          /* 2 */
TESSEL_API void TESSEL_CALL CopyRight(TesselText text, uint8_t count, TesselText *result);         /* 3 */
TESSEL_API void TESSEL_CALL IntToStrPadL(int32_t number, int32_t width, TesselText *result);       /* 6 */
TESSEL_API void TESSEL_CALL Replicate(char c, int32_t count, TesselText *result);                  /* 7 */
TESSEL_API void TESSEL_CALL lPad(TesselText text, int32_t width, char fill, TesselText *result);    /* 8 */
TESSEL_API void TESSEL_CALL rPad(TesselText text, int32_t width, char fill, TesselText *result);    /* 9 */
TESSEL_API void TESSEL_CALL SafeDir(TesselText path, TesselText *result);                          /* 10 */
TESSEL_API void TESSEL_CALL Wrap(TesselText text, int32_t width, int32_t *next, TesselText *result); /* 11 */
TESSEL_API void TESSEL_CALL RTrim(TesselText text, TesselText *result);                            /* 13 */
TESSEL_API void TESSEL_CALL LTrim(TesselText text, TesselText *result);                            /* 14 */
TESSEL_API void TESSEL_CALL myFormat(TesselText value, TesselText mask, TesselText *result);       /* 15 */
TESSEL_API void TESSEL_CALL DeSpace(TesselText text, TesselText *result);                          /* 16 */
TESSEL_API void TESSEL_CALL LPadAlphaWithZeros(TesselText text, int32_t width, TesselText *result); /* 19 */
/* 20: fills buffer[0..last] with blanks and copies the text in; never writes past buffer[last]. */
TESSEL_API void TESSEL_CALL PasToArray(TesselText text, char *buffer, uint16_t last);

/* Character filters and validators */
TESSEL_API double TESSEL_CALL atod(TesselText text);                   /* 4 */
TESSEL_API void TESSEL_CALL NumOnly(TesselText text, TesselText *result); /* 18 */
TESSEL_API void TESSEL_CALL EngOnly(TesselText text, TesselText *result); /* 23 */
TESSEL_API uint8_t TESSEL_CALL IsAlpha(TesselText text);               /* 300 */
TESSEL_API uint8_t TESSEL_CALL IsNumber(TesselText text);              /* 301 */
TESSEL_API uint8_t TESSEL_CALL IsBetween(TesselText text, char low, char high); /* 302 */
TESSEL_API uint8_t TESSEL_CALL IsInteger(TesselText text);             /* 303 */

/* Base-26 reference codes; raises "'%s' is not a valid integer value" */
TESSEL_API void TESSEL_CALL Base26(TesselText text, TesselText *result); /* 17 */

/* Date texts and variants */
TESSEL_API uint8_t TESSEL_CALL CheckDate(TesselText text);                              /* 21 */
TESSEL_API void TESSEL_CALL MDYToFoxPro(TesselText text, TesselText *result);           /* 22 */
TESSEL_API void TESSEL_CALL VariantToStr(const TesselVariant *value, TesselText *result); /* 24 */
TESSEL_API void TESSEL_CALL PDFDateToFoxPro(TesselText text, TesselText *result);       /* 92 */

/* Engine instances and opening tables */
TESSEL_API TesselTable TESSEL_CALL mOpen(TesselEngine engine, TesselText name, TesselText tag); /* 75 */
TESSEL_API void TESSEL_CALL CloseData(TesselEngine engine); /* 81 */
TESSEL_API TesselEngine TESSEL_CALL OpenData(void);         /* 88 */

/* Reading fields */
TESSEL_API int64_t TESSEL_CALL int64fetch(TesselTable table, TesselText field);               /* 32 */
TESSEL_API void TESSEL_CALL fetch(TesselTable table, TesselText field, TesselText *result);   /* 76 */
TESSEL_API double TESSEL_CALL dfetch(TesselTable table, TesselText field);                    /* 77 */
TESSEL_API int32_t TESSEL_CALL ifetch(TesselTable table, TesselText field);                   /* 78 */
TESSEL_API int32_t TESSEL_CALL lfetch(TesselTable table, TesselText field);                   /* 79 */
TESSEL_API uint8_t TESSEL_CALL tfetch(TesselTable table, TesselText field);                   /* 80 */
TESSEL_API void TESSEL_CALL GetField(TesselTable table, TesselText key, TesselText field, TesselText *result); /* 87 */
TESSEL_API void TESSEL_CALL EngFetch(TesselTable table, TesselText field, TesselText *result); /* 94 */

/* Writing fields */
TESSEL_API void TESSEL_CALL int64replace(TesselTable table, TesselText field, int64_t value); /* 31 */
TESSEL_API void TESSEL_CALL dreplace(TesselTable table, TesselText field, double value);     /* 82 */
TESSEL_API void TESSEL_CALL replace(TesselTable table, TesselText field, TesselText value);   /* 83 */
TESSEL_API void TESSEL_CALL ireplace(TesselTable table, TesselText field, int32_t value);    /* 84 */
TESSEL_API void TESSEL_CALL treplace(TesselTable table, TesselText field, uint8_t value);    /* 85 */
TESSEL_API void TESSEL_CALL AddStringRecord(TesselText value, const TesselField *field);     /* 89 */
TESSEL_API void TESSEL_CALL AddCharRecord(char value, const TesselField *field);             /* 90 */

/* Date and time fields */
TESSEL_API void TESSEL_CALL DateTimeReplaceF1(TesselTable table, TesselText field, double value); /* 12 */
TESSEL_API double TESSEL_CALL DateTimeFetchF1(TesselTable table, TesselText field);               /* 25 */
TESSEL_API void TESSEL_CALL DateTimeReplace(TesselTable table, TesselText time_field, TesselText date_field, double value); /* 27 */
TESSEL_API double TESSEL_CALL DateTimeFetch(TesselTable table, TesselText time_field, TesselText date_field); /* 28 */
TESSEL_API double TESSEL_CALL DateFetch(TesselTable table, TesselText field);   /* 29 */
TESSEL_API float TESSEL_CALL TimeFetch(TesselTable table, TesselText field);    /* 30 */
TESSEL_API double TESSEL_CALL dtfetch(TesselTable table, TesselText field);     /* 86 */
TESSEL_API void TESSEL_CALL AddDateRecord(TesselText date, const TesselField *field); /* 91 */
TESSEL_API void TESSEL_CALL StrToDReplace(TesselTable table, TesselText field, TesselText date); /* 310 */
TESSEL_API void TESSEL_CALL dtreplace(TesselTable table, TesselText field, double value);        /* 317 */

/* Navigation past deleted records */
TESSEL_API int32_t TESSEL_CALL mSeek(TesselTable table, TesselText key);                          /* 26 */
TESSEL_API int32_t TESSEL_CALL FindDate(TesselText date, TesselTable *table, TesselText tag);     /* 93 */
TESSEL_API int32_t TESSEL_CALL dbfTop(TesselTable table);                 /* 311 */
TESSEL_API int32_t TESSEL_CALL skip(TesselTable table, int32_t count);    /* 312 */
TESSEL_API int32_t TESSEL_CALL seek(TesselTable table, TesselText key);   /* 313 */
TESSEL_API int32_t TESSEL_CALL seekNext(TesselTable table, TesselText key); /* 314 */
TESSEL_API int32_t TESSEL_CALL dseek(TesselTable table, double key);      /* 315 */
TESSEL_API int32_t TESSEL_CALL dseekNext(TesselTable table, double key);  /* 316 */

/* Copying, appending and emptying tables */
TESSEL_API uint8_t TESSEL_CALL cbAppendFrom(TesselText source, TesselText target); /* 51 */
TESSEL_API uint8_t TESSEL_CALL cbzap(TesselText table);                           /* 52 */
TESSEL_API void TESSEL_CALL CopyStru(TesselText source, TesselText target);       /* 56 */
TESSEL_API int32_t TESSEL_CALL AppendRecord(TesselTable source, TesselTable target); /* 57 */
TESSEL_API void TESSEL_CALL CopyTable(TesselText source, TesselText target);      /* 58 */

/* Index tags */
TESSEL_API uint8_t TESSEL_CALL CreateIndex(TesselEngine engine, TesselText table, const TesselTagInfo *tags); /* 121 */
TESSEL_API void TESSEL_CALL CheckForTag(TesselEngine engine, TesselText table, const TesselTagInfo *tags);    /* 122 */

/* Table header repair */
TESSEL_API void TESSEL_CALL FixCorruptDbf(TesselText file, uint8_t production_index); /* 120 */

/* File helpers */
TESSEL_API uint8_t TESSEL_CALL FileCopy(TesselText source, TesselText target);          /* 50 */
TESSEL_API uint8_t TESSEL_CALL MakeDir(TesselText folder);                              /* 53 */
TESSEL_API void TESSEL_CALL GetTransDir(TesselText base, double date, TesselText *result); /* 54 */
TESSEL_API void TESSEL_CALL StripFileExt(TesselText file, TesselText *result);          /* 55 */
TESSEL_API uint8_t TESSEL_CALL WaitForFile(TesselText file, int32_t seconds);           /* 59 */

/* System information and waiting */
TESSEL_API void TESSEL_CALL delay(int32_t seconds);                                /* 109 */
TESSEL_API void TESSEL_CALL GetFileVersion(TesselText file, TesselText *result);   /* 110 */
TESSEL_API void TESSEL_CALL GetOSVersion(TesselText *result);                      /* 111 */
TESSEL_API void TESSEL_CALL GetOSName(TesselText *result);                         /* 112 */

/* Rounding and day arithmetic */
TESSEL_API int64_t TESSEL_CALL Floor(double x);            /* 100 */
TESSEL_API int64_t TESSEL_CALL RoundUp(double x);          /* 101 */
TESSEL_API double TESSEL_CALL DeclareValue(double x);      /* 102 */
TESSEL_API int32_t TESSEL_CALL MathamaticalRound(double x); /* 103 */
TESSEL_API double TESSEL_CALL Yesterday(double date);      /* 200 */

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_TESSEL_H */
