// The layer through which the library's table routines reach the xBase engine: the engine
// operations they use, as one table of entry points. By default it holds the engine module's own
// exports; tests install a table of their own to watch or fail single operations (for example to
// count tag additions or to make a field write fail).
#pragma once

#include "tessel/tesselxb.h"

namespace tessel::engine {

// X(name, return type, parameter list)
#define TESSEL_ENGINE_OPERATIONS(X)                                                                   \
  X(code4initP, TesselEngine, (void))                                                                 \
  X(code4close, int32_t, (TesselEngine))                                                              \
  X(code4initUndoP, int32_t, (TesselEngine))                                                          \
  X(code4singleOpen, int32_t, (TesselEngine, int32_t))                                                \
  X(code4errOpen, int32_t, (TesselEngine, int32_t))                                                   \
  X(code4safety, int32_t, (TesselEngine, int32_t))                                                    \
  X(code4accessMode, int32_t, (TesselEngine, int32_t))                                                \
  X(code4autoOpen, int32_t, (TesselEngine, int32_t))                                                  \
  X(code4errTagName, int32_t, (TesselEngine, int32_t))                                                \
  X(code4errorCode, int32_t, (TesselEngine, int32_t))                                                 \
  X(d4open, TesselTable, (TesselEngine, const char*))                                                 \
  X(d4close, int32_t, (TesselTable))                                                                  \
  X(d4create, TesselTable, (TesselEngine, const char*, const TesselFieldInfo*, const TesselTagInfo*)) \
  X(d4fieldInfo, TesselFieldInfo*, (TesselTable))                                                     \
  X(u4freeDefault, void, (void*))                                                                     \
  X(d4numFields, int16_t, (TesselTable))                                                              \
  X(d4recCountDo, int32_t, (TesselTable))                                                             \
  X(d4zap, int32_t, (TesselTable, int32_t, int32_t))                                                  \
  X(d4fileName, const char*, (TesselTable))                                                           \
  X(d4recNo, int32_t, (TesselTable))                                                                  \
  X(d4top, int32_t, (TesselTable))                                                                    \
  X(d4skip, int32_t, (TesselTable, int32_t))                                                          \
  X(d4deleted, int32_t, (TesselTable))                                                                \
  X(d4seek, int32_t, (TesselTable, const char*))                                                      \
  X(d4seekNext, int32_t, (TesselTable, const char*))                                                  \
  X(d4seekDouble, int32_t, (TesselTable, double))                                                     \
  X(d4seekNextDouble, int32_t, (TesselTable, double))                                                 \
  X(d4tag, TesselTag, (TesselTable, const char*))                                                     \
  X(d4tagSelectP, int32_t, (TesselTable, TesselTag))                                                  \
  X(d4index, TesselIndex, (TesselTable, const char*))                                                 \
  X(i4tag, TesselTag, (TesselIndex, const char*))                                                     \
  X(i4tagAdd, int32_t, (TesselIndex, const TesselTagInfo*))                                           \
  X(i4create, TesselIndex, (TesselTable, const char*, const TesselTagInfo*))                          \
  X(i4tagInfo, TesselTagInfo*, (TesselIndex))                                                         \
  X(d4field, TesselField, (TesselTable, const char*))                                                 \
  X(d4fieldJ, TesselField, (TesselTable, int16_t))                                                    \
  X(f4memoStr, const char*, (TesselField))                                                            \
  X(f4memoLen, int32_t, (TesselField))                                                                \
  X(f4memoBytes, const char*, (TesselField, int32_t*))                                                \
  X(f4str, const char*, (TesselField))                                                                \
  X(f4int, int32_t, (TesselField))                                                                    \
  X(f4long, int32_t, (TesselField))                                                                   \
  X(f4double2, int32_t, (TesselField, double*))                                                       \
  X(f4true, int32_t, (TesselField))                                                                   \
  X(f4type, int32_t, (TesselField))                                                                   \
  X(f4dateTime, const char*, (TesselField))                                                           \
  X(f4null, int32_t, (TesselField))                                                                   \
  X(f4assignNull, int32_t, (TesselField))                                                             \
  X(f4assign, int32_t, (TesselField, const char*))                                                    \
  X(f4memoAssign, int32_t, (TesselField, const char*))                                                \
  X(f4memoAssignN, int32_t, (TesselField, const char*, uint32_t))                                     \
  X(f4assignChar, int32_t, (TesselField, char))                                                       \
  X(f4assignDouble, int32_t, (TesselField, double))                                                   \
  X(f4assignLong, int32_t, (TesselField, int32_t))                                                    \
  X(f4assignDateTime, int32_t, (TesselField, const char*))                                            \
  X(d4appendStart, int32_t, (TesselTable, int32_t))                                                   \
  X(d4append, int32_t, (TesselTable))                                                                 \
  X(date4long, int32_t, (const char*))                                                                \
  X(date4assign, void, (char*, int32_t))

// One function pointer per row of the list, under the engine function's own name. make_module_api
// in engine.cpp fills the members from the same list, so a new row adds the member and its binding
// together, provided tesselxb.h declares that function globally. install copies a whole table over
// the one in force: a reference obtained from api() sees the new entries, while a copied Api keeps
// the old ones. module_api() has a table of its own, which install does not touch. A replacement
// table is best begun as a copy of it, since Api{} leaves each pointer null until it is set.
struct Api {
// Turns a row into a pointer member: the d4skip row becomes int32_t(TESSEL_CALL*
// d4skip)(TesselTable, int32_t), called as api().d4skip(table, 1). The parameter list comes with
// its own parentheses, which keep its commas from splitting the macro's arguments and let it
// follow the declarator unchanged. TESSEL_CALL is part of the pointer's type, so a replacement
// function must be declared with it too. Because engine.cpp assigns &::name to the member, a row
// whose return or parameter types differ from the declaration in tesselxb.h fails to compile there
// instead of calling through a wrong signature.
#define TESSEL_ENGINE_MEMBER(name, ret, params) ret(TESSEL_CALL* name) params;
  // Expands to the whole member list, in the order of the rows. No semicolon follows because each
  // expanded row ends with its own. Row order is therefore member order: putting a row in the
  // middle moves the later members, so code that fills an Api by position would shift, while
  // assignment by member name, as in engine.cpp, is unaffected. Code that shares an Api must be
  // built from the same list, or the two sides would disagree about where a pointer lies. The
  // helper macro has to exist before this expansion and is of no use after it.
  TESSEL_ENGINE_OPERATIONS(TESSEL_ENGINE_MEMBER)
#undef TESSEL_ENGINE_MEMBER
};

// The table in force.
const Api& api();

// The engine module's own entry points.
const Api& module_api();

// Test seam: installs a table and returns the one it replaces.
Api install(const Api& a);

// The engine's code for a table held exclusively by another user.
inline constexpr int32_t kExclusive = TESSEL_XB_EXCLUSIVE;

}  // namespace tessel::engine
