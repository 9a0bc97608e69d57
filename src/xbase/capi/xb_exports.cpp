// The engine module's exported routines: each forwards to its namesake in capi.cpp, which checks
// the handles and catches everything. Only this file goes into the shared module; its export
// lists (the Linux version script, the Windows .def file) are generated from xb_exports.txt
// (name and argument bytes of each routine).
#include "tessel/tesselxb.h"
#include "xbase/capi/capi.hpp"

namespace xb = tessel::xb::capi;

extern "C" {

// Gives the engine a flat C interface, in which handles carry every call from one routine to the
// next. An engine from code4initP goes into d4open or d4create, the table they return goes into
// d4field, d4tag or d4index, and the handles from those go to the f4 and i4 routines. No state is
// kept here, and arguments and results pass through unchanged. The xb:: in front of each inner
// call matters: without it the name would find the exported routine itself, which would then call
// itself without end.
TESSEL_API TesselEngine TESSEL_CALL code4initP(void) { return xb::code4initP(); }
TESSEL_API int32_t TESSEL_CALL code4close(TesselEngine e) { return xb::code4close(e); }
TESSEL_API int32_t TESSEL_CALL code4initUndoP(TesselEngine e) { return xb::code4initUndoP(e); }
// The settings from here to code4errorCode share one signature, so a body that names its neighbour
// by mistake still compiles. Compare the names on both sides when adding one.
TESSEL_API int32_t TESSEL_CALL code4singleOpen(TesselEngine e, int32_t v) { return xb::code4singleOpen(e, v); }
TESSEL_API int32_t TESSEL_CALL code4errOpen(TesselEngine e, int32_t v) { return xb::code4errOpen(e, v); }
TESSEL_API int32_t TESSEL_CALL code4safety(TesselEngine e, int32_t v) { return xb::code4safety(e, v); }
TESSEL_API int32_t TESSEL_CALL code4accessMode(TesselEngine e, int32_t v) { return xb::code4accessMode(e, v); }
TESSEL_API int32_t TESSEL_CALL code4autoOpen(TesselEngine e, int32_t v) { return xb::code4autoOpen(e, v); }
TESSEL_API int32_t TESSEL_CALL code4errTagName(TesselEngine e, int32_t v) { return xb::code4errTagName(e, v); }
TESSEL_API int32_t TESSEL_CALL code4compatibility(TesselEngine e, int32_t v) { return xb::code4compatibility(e, v); }
TESSEL_API int32_t TESSEL_CALL code4errorCode(TesselEngine e, int32_t v) { return xb::code4errorCode(e, v); }
// The pointer to the name is handed on as it came; no copy of the text is made at this boundary.
TESSEL_API TesselTable TESSEL_CALL d4open(TesselEngine e, const char* name) { return xb::d4open(e, name); }
TESSEL_API int32_t TESSEL_CALL d4close(TesselTable t) { return xb::d4close(t); }
TESSEL_API TesselTable TESSEL_CALL d4create(TesselEngine e, const char* name, const TesselFieldInfo* fields,
                                            const TesselTagInfo* tags) {
  // Neither array comes with a count, so nothing at this boundary knows how many elements they
  // hold.
  return xb::d4create(e, name, fields, tags);
}
TESSEL_API TesselFieldInfo* TESSEL_CALL d4fieldInfo(TesselTable t) { return xb::d4fieldInfo(t); }
// The void* parameter takes a pointer to any object type without a cast, and the void return means
// the caller gets no status back.
TESSEL_API void TESSEL_CALL u4freeDefault(void* p) { xb::u4freeDefault(p); }
// The count has the same 16-bit type as the number d4fieldJ takes, so a loop over fields can use
// one int16_t. Record counts and record numbers are 32 bits wide.
TESSEL_API int16_t TESSEL_CALL d4numFields(TesselTable t) { return xb::d4numFields(t); }
TESSEL_API int32_t TESSEL_CALL d4recCountDo(TesselTable t) { return xb::d4recCountDo(t); }
// Both bounds have one type, so exchanging them here would compile without a warning; their order
// must match the declaration in capi.hpp.
TESSEL_API int32_t TESSEL_CALL d4zap(TesselTable t, int32_t first, int32_t last) { return xb::d4zap(t, first, last); }
// The returned pointer is the engine's own, not a copy made here. How long the text stays valid is
// therefore settled by the routine behind this one, as with the other routines that return const
// char*.
TESSEL_API const char* TESSEL_CALL d4fileName(TesselTable t) { return xb::d4fileName(t); }
TESSEL_API int32_t TESSEL_CALL d4recNo(TesselTable t) { return xb::d4recNo(t); }
TESSEL_API int32_t TESSEL_CALL d4top(TesselTable t) { return xb::d4top(t); }
TESSEL_API int32_t TESSEL_CALL d4bottom(TesselTable t) { return xb::d4bottom(t); }
// The distance is signed, and a negative n reaches the engine as it is.
TESSEL_API int32_t TESSEL_CALL d4skip(TesselTable t, int32_t n) { return xb::d4skip(t, n); }
TESSEL_API int32_t TESSEL_CALL d4go(TesselTable t, int32_t rec) { return xb::d4go(t, rec); }
// Yes-or-no answers leave as int32_t and not as bool, which keeps the width of the result fixed
// for callers in other languages.
TESSEL_API int32_t TESSEL_CALL d4eof(TesselTable t) { return xb::d4eof(t); }
TESSEL_API int32_t TESSEL_CALL d4bof(TesselTable t) { return xb::d4bof(t); }
TESSEL_API int32_t TESSEL_CALL d4deleted(TesselTable t) { return xb::d4deleted(t); }
TESSEL_API int32_t TESSEL_CALL d4delete(TesselTable t) { return xb::d4delete(t); }
TESSEL_API int32_t TESSEL_CALL d4recall(TesselTable t) { return xb::d4recall(t); }
TESSEL_API int32_t TESSEL_CALL d4pack(TesselTable t) { return xb::d4pack(t); }
TESSEL_API int32_t TESSEL_CALL d4flush(TesselTable t) { return xb::d4flush(t); }
TESSEL_API int32_t TESSEL_CALL d4lock(TesselTable t) { return xb::d4lock(t); }
TESSEL_API int32_t TESSEL_CALL d4lockAll(TesselTable t) { return xb::d4lockAll(t); }
TESSEL_API int32_t TESSEL_CALL d4unlock(TesselTable t) { return xb::d4unlock(t); }
TESSEL_API int32_t TESSEL_CALL d4appendStart(TesselTable t, int32_t use_memo) { return xb::d4appendStart(t, use_memo); }
TESSEL_API int32_t TESSEL_CALL d4append(TesselTable t) { return xb::d4append(t); }
TESSEL_API TesselField TESSEL_CALL d4field(TesselTable t, const char* name) { return xb::d4field(t, name); }
// The number is narrowed before the call gets here: on the usual two's complement targets a
// caller's 65537 arrives as 1, since 65537 - 65536 = 1. Callers must check the range of a wider
// integer themselves.
TESSEL_API TesselField TESSEL_CALL d4fieldJ(TesselTable t, int16_t j) { return xb::d4fieldJ(t, j); }
TESSEL_API const char* TESSEL_CALL f4str(TesselField f) { return xb::f4str(f); }
TESSEL_API const char* TESSEL_CALL f4memoStr(TesselField f) { return xb::f4memoStr(f); }
TESSEL_API int32_t TESSEL_CALL f4memoLen(TesselField f) { return xb::f4memoLen(f); }
// One call yields two results, the pointer as return value and the size through length. A size
// beside the pointer lets a caller read past a zero byte, where a C string would end.
TESSEL_API const char* TESSEL_CALL f4memoBytes(TesselField f, int32_t* length) { return xb::f4memoBytes(f, length); }
TESSEL_API int32_t TESSEL_CALL f4int(TesselField f) { return xb::f4int(f); }
TESSEL_API int32_t TESSEL_CALL f4long(TesselField f) { return xb::f4long(f); }
// The number comes back through out, which leaves the return value free for an int32_t result. The
// plain getters f4int and f4long have no such second channel.
TESSEL_API int32_t TESSEL_CALL f4double2(TesselField f, double* out) { return xb::f4double2(f, out); }
TESSEL_API int32_t TESSEL_CALL f4true(TesselField f) { return xb::f4true(f); }
TESSEL_API int32_t TESSEL_CALL f4type(TesselField f) { return xb::f4type(f); }
TESSEL_API int32_t TESSEL_CALL f4len(TesselField f) { return xb::f4len(f); }
TESSEL_API int32_t TESSEL_CALL f4decimals(TesselField f) { return xb::f4decimals(f); }
TESSEL_API const char* TESSEL_CALL f4name(TesselField f) { return xb::f4name(f); }
TESSEL_API int32_t TESSEL_CALL f4null(TesselField f) { return xb::f4null(f); }
TESSEL_API const char* TESSEL_CALL f4dateTime(TesselField f) { return xb::f4dateTime(f); }
TESSEL_API int32_t TESSEL_CALL f4assign(TesselField f, const char* text) { return xb::f4assign(f, text); }
TESSEL_API int32_t TESSEL_CALL f4memoAssign(TesselField f, const char* text) { return xb::f4memoAssign(f, text); }
// The length is unsigned here but signed in f4memoLen and f4memoBytes. A negative int32_t passed
// on by a caller converts to a huge size: -1 becomes 4294967295.
TESSEL_API int32_t TESSEL_CALL f4memoAssignN(TesselField f, const char* bytes, uint32_t length) {
  return xb::f4memoAssignN(f, bytes, length);
}
// C linkage allows no overloads, so each value type needs a routine name of its own: f4assign for
// text, then Char, Double and Long.
TESSEL_API int32_t TESSEL_CALL f4assignChar(TesselField f, char c) { return xb::f4assignChar(f, c); }
TESSEL_API int32_t TESSEL_CALL f4assignDouble(TesselField f, double v) { return xb::f4assignDouble(f, v); }
TESSEL_API int32_t TESSEL_CALL f4assignLong(TesselField f, int32_t v) { return xb::f4assignLong(f, v); }
TESSEL_API int32_t TESSEL_CALL f4assignDateTime(TesselField f, const char* text) {
  return xb::f4assignDateTime(f, text);
}
TESSEL_API int32_t TESSEL_CALL f4assignNull(TesselField f) { return xb::f4assignNull(f); }
TESSEL_API int32_t TESSEL_CALL date4long(const char* date) { return xb::date4long(date); }
// No size is passed with buffer, so the caller must provide room for all that the routine writes.
TESSEL_API void TESSEL_CALL date4assign(char* buffer, int32_t day) { xb::date4assign(buffer, day); }
TESSEL_API int32_t TESSEL_CALL d4seek(TesselTable t, const char* key) { return xb::d4seek(t, key); }
TESSEL_API int32_t TESSEL_CALL d4seekNext(TesselTable t, const char* key) { return xb::d4seekNext(t, key); }
// The numeric key needs its own name beside d4seek for want of overloads. A double also takes
// eight argument bytes, which the entry in the export list has to reflect.
TESSEL_API int32_t TESSEL_CALL d4seekDouble(TesselTable t, double key) { return xb::d4seekDouble(t, key); }
TESSEL_API int32_t TESSEL_CALL d4seekNextDouble(TesselTable t, double key) { return xb::d4seekNextDouble(t, key); }
TESSEL_API TesselTag TESSEL_CALL d4tag(TesselTable t, const char* name) { return xb::d4tag(t, name); }
TESSEL_API int32_t TESSEL_CALL d4tagSelectP(TesselTable t, TesselTag tag) { return xb::d4tagSelectP(t, tag); }
TESSEL_API TesselIndex TESSEL_CALL d4index(TesselTable t, const char* name) { return xb::d4index(t, name); }
// A second way to a TesselTag: d4tag looks from the table, this one from a single index. Both give
// the same handle type, which d4tagSelectP accepts.
TESSEL_API TesselTag TESSEL_CALL i4tag(TesselIndex i, const char* name) { return xb::i4tag(i, name); }
TESSEL_API int32_t TESSEL_CALL i4tagAdd(TesselIndex i, const TesselTagInfo* tags) { return xb::i4tagAdd(i, tags); }
TESSEL_API TesselIndex TESSEL_CALL i4create(TesselTable t, const char* name, const TesselTagInfo* tags) {
  return xb::i4create(t, name, tags);
}
TESSEL_API TesselTagInfo* TESSEL_CALL i4tagInfo(TesselIndex i) { return xb::i4tagInfo(i); }
// The double pointer lets the engine hand back a pointer to findings in the caller's variable,
// next to the int32_t result.
TESSEL_API int32_t TESSEL_CALL d4check(TesselTable t, TesselIndexFinding** findings) {
  return xb::d4check(t, findings);
}
TESSEL_API int32_t TESSEL_CALL d4reindex(TesselTable t) { return xb::d4reindex(t); }
// In this routine and the next, e is the text of an expression, not the engine handle that e
// stands for in the code4 routines.
TESSEL_API int32_t TESSEL_CALL d4exprType(TesselTable t, const char* e) { return xb::d4exprType(t, e); }
TESSEL_API int32_t TESSEL_CALL d4exprTrue(TesselTable t, const char* e) { return xb::d4exprTrue(t, e); }

}  // extern "C"
