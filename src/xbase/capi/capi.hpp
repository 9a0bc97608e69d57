// The engine's C interface in C++: one function per exported routine, with the exported name and
// C types, so the exports (xb_exports.cpp) are one-line forwards and the white-box tests and
// benchmarks can call the same code without the shared module. Every function here catches
// everything: no exception leaves it. Handles are checked on every call (handles.hpp).
#pragma once

#include <cstdint>

#include "tessel/tesselxb.h"

namespace tessel::xb {
class Env;
}

namespace tessel::xb::capi {

TesselEngine code4initP();
// An instance over another Env (tests: MemEnv, FaultEnv); the Env must outlive it.
TesselEngine code4initEnv(Env* env);
int32_t code4close(TesselEngine e);
int32_t code4initUndoP(TesselEngine e);
int32_t code4singleOpen(TesselEngine e, int32_t v);
int32_t code4errOpen(TesselEngine e, int32_t v);
int32_t code4safety(TesselEngine e, int32_t v);
int32_t code4accessMode(TesselEngine e, int32_t v);
int32_t code4autoOpen(TesselEngine e, int32_t v);
int32_t code4errTagName(TesselEngine e, int32_t v);
int32_t code4compatibility(TesselEngine e, int32_t v);
int32_t code4errorCode(TesselEngine e, int32_t v);

TesselTable d4open(TesselEngine e, const char* name);
int32_t d4close(TesselTable t);
TesselTable d4create(TesselEngine e, const char* name, const TesselFieldInfo* fields, const TesselTagInfo* tags);
TesselFieldInfo* d4fieldInfo(TesselTable t);
void u4freeDefault(void* p);
int16_t d4numFields(TesselTable t);
int32_t d4recCountDo(TesselTable t);
int32_t d4zap(TesselTable t, int32_t first, int32_t last);
const char* d4fileName(TesselTable t);
int32_t d4recNo(TesselTable t);
int32_t d4top(TesselTable t);
int32_t d4bottom(TesselTable t);
int32_t d4skip(TesselTable t, int32_t n);
int32_t d4go(TesselTable t, int32_t rec);
int32_t d4eof(TesselTable t);
int32_t d4bof(TesselTable t);
int32_t d4deleted(TesselTable t);
int32_t d4delete(TesselTable t);
int32_t d4recall(TesselTable t);
int32_t d4pack(TesselTable t);
int32_t d4flush(TesselTable t);
int32_t d4lock(TesselTable t);
int32_t d4lockAll(TesselTable t);
int32_t d4unlock(TesselTable t);
int32_t d4appendStart(TesselTable t, int32_t use_memo);
int32_t d4append(TesselTable t);

TesselField d4field(TesselTable t, const char* name);
TesselField d4fieldJ(TesselTable t, int16_t j);
const char* f4str(TesselField f);
const char* f4memoStr(TesselField f);
int32_t f4memoLen(TesselField f);
const char* f4memoBytes(TesselField f, int32_t* length);
int32_t f4int(TesselField f);
int32_t f4long(TesselField f);
int32_t f4double2(TesselField f, double* out);
int32_t f4true(TesselField f);
int32_t f4type(TesselField f);
int32_t f4len(TesselField f);
int32_t f4decimals(TesselField f);
const char* f4name(TesselField f);
int32_t f4null(TesselField f);
const char* f4dateTime(TesselField f);
int32_t f4assign(TesselField f, const char* text);
int32_t f4memoAssign(TesselField f, const char* text);
int32_t f4memoAssignN(TesselField f, const char* bytes, uint32_t length);
int32_t f4assignChar(TesselField f, char c);
int32_t f4assignDouble(TesselField f, double v);
int32_t f4assignLong(TesselField f, int32_t v);
int32_t f4assignDateTime(TesselField f, const char* text);
int32_t f4assignNull(TesselField f);

int32_t date4long(const char* date);
void date4assign(char* buffer, int32_t day);

// Index operations (index_capi.cpp).
int32_t d4seek(TesselTable t, const char* key);
int32_t d4seekNext(TesselTable t, const char* key);
int32_t d4seekDouble(TesselTable t, double key);
int32_t d4seekNextDouble(TesselTable t, double key);
TesselTag d4tag(TesselTable t, const char* name);
int32_t d4tagSelectP(TesselTable t, TesselTag tag);
TesselIndex d4index(TesselTable t, const char* name);
TesselTag i4tag(TesselIndex i, const char* name);
int32_t i4tagAdd(TesselIndex i, const TesselTagInfo* tags);
TesselIndex i4create(TesselTable t, const char* name, const TesselTagInfo* tags);
TesselTagInfo* i4tagInfo(TesselIndex i);

// Checking and rebuilding the production index (index_capi.cpp).
int32_t d4check(TesselTable t, TesselIndexFinding** findings);
int32_t d4reindex(TesselTable t);

// Expressions on the current record (expr_capi.cpp).
int32_t d4exprType(TesselTable t, const char* expression);
int32_t d4exprTrue(TesselTable t, const char* expression);

}  // namespace tessel::xb::capi
