"""Loading the library through cffi (ABI mode: no compiler needed) and crossing its boundary:
texts, characters, dates, variants and tag lists, and errors as Python exceptions."""
import datetime
import os
import threading

import cffi

from ._signatures import SIGNATURES

ffi = cffi.FFI()

# The C types of the kinds (include/tessel/tessel.h).
ARG_TYPES = {
    "text": "TesselText", "char": "char", "bool": "uint8_t", "count8": "uint8_t",
    "count16": "uint16_t", "int32": "int32_t", "int64": "int64_t", "double": "double",
    "date": "double", "engine": "TesselEngine", "table": "TesselTable", "buffer": "char *",
    "int32var": "int32_t *", "tablevar": "TesselTable *", "fieldref": "const TesselField *",
    "variant": "const TesselVariant *", "tags": "const TesselTagInfo *",
}
RESULT_TYPES = {
    "none": "void", "text": "void", "bool": "uint8_t", "int32": "int32_t", "int64": "int64_t",
    "double": "double", "date": "double", "single": "float", "engine": "TesselEngine",
    "table": "TesselTable",
}

ffi.cdef("""
typedef char *TesselText;
typedef uint32_t TesselEngine;
typedef uint32_t TesselTable;
typedef uint32_t TesselField;
typedef uint32_t TesselIndex;
typedef uint32_t TesselTag;
typedef struct { const char *name; const char *expression; const char *filter;
                 uint16_t unique; uint16_t descending; } TesselTagInfo;
typedef struct { uint16_t vt; uint16_t reserved1, reserved2, reserved3;
                 union { int64_t llVal; int32_t lVal; int16_t iVal; float fltVal; double dblVal;
                         int16_t boolVal; double date; uint16_t *bstrVal; void *pdispVal;
                         TesselText strVal; struct { void *pvRecord; void *pRecInfo; } record; } u;
               } TesselVariant;
typedef struct { const char *name; int16_t type; uint16_t length; uint16_t decimals;
                 uint16_t nulls; } TesselFieldInfo;

void *TesselMemAlloc(int32_t size);
int32_t TesselMemFree(void *block);
void *TesselSetErrorHook(void (*hook)(const char *message));

TesselTable d4create(TesselEngine e, const char *name, const TesselFieldInfo *fields,
                     const TesselTagInfo *tags);
TesselFieldInfo *d4fieldInfo(TesselTable t);
void u4freeDefault(void *p);
int32_t code4errorCode(TesselEngine e, int32_t value);
int32_t code4safety(TesselEngine e, int32_t value);
int32_t d4close(TesselTable t);
int32_t d4recCountDo(TesselTable t);
int32_t d4recNo(TesselTable t);
int32_t d4eof(TesselTable t);
int32_t d4go(TesselTable t, int32_t record);
int32_t d4deleted(TesselTable t);
int32_t d4delete(TesselTable t);
int32_t d4flush(TesselTable t);
int32_t d4appendStart(TesselTable t, int32_t use_memo);
int32_t d4append(TesselTable t);
TesselField d4field(TesselTable t, const char *name);
TesselTag d4tag(TesselTable t, const char *name);
int32_t d4tagSelectP(TesselTable t, TesselTag tag);
const char *f4memoBytes(TesselField f, int32_t *length);
const char *f4str(TesselField f);
const char *f4dateTime(TesselField f);
int32_t f4null(TesselField f);
int32_t f4int(TesselField f);
int32_t f4double2(TesselField f, double *result);
int32_t f4assignNull(TesselField f);
int32_t date4long(const char *date);
""")
ffi.cdef("\n".join(
    "%s %s(%s);" % (RESULT_TYPES[result], name,
                     ", ".join([ARG_TYPES[k] for _, k in args] + (["TesselText *"] if result == "text" else []))
                     or "void")
    for name, result, args in SIGNATURES if name != "atoi"))
ffi.cdef("""
void *dlopen(const char *file, int mode);
void *dlvsym(void *handle, const char *name, const char *version);
char *dlerror(void);
""")

# The library by the name libtessel.so, through the loader's search path, unless TESSEL_LIBRARY
# names the file. Its modules (the memory manager, the engine) come with it.
LIBRARY = os.environ.get("TESSEL_LIBRARY") or "libtessel.so"
lib = ffi.dlopen(LIBRARY)
_libc = ffi.dlopen(None)
_RTLD_NOW = 2
# atoi is exported under a version that is not the default: a look-up by name alone would give
# the C library's.
_handle = _libc.dlopen(LIBRARY.encode(), _RTLD_NOW)
_atoi = ffi.NULL if _handle == ffi.NULL else _libc.dlvsym(_handle, b"atoi", b"TESSEL_1.0")
if _atoi == ffi.NULL:
    raise ImportError("tessel: the library's atoi (atoi@TESSEL_1.0) was not found in " + LIBRARY)
atoi_fn = ffi.cast("int32_t (*)(TesselText)", _atoi)


class TesselError(Exception):
    """An error that a routine let out, with the library's message."""


# A routine's error reaches the hook on the routine's own thread; the routine then returns its
# neutral value, and the call's wrapper raises the error.
_pending = threading.local()


@ffi.callback("void(const char *)")
def _error_hook(message):
    _pending.message = ffi.string(message)


lib.TesselSetErrorHook(_error_hook)


def begin_call():
    _pending.message = None


def end_call():
    message = getattr(_pending, "message", None)
    if message is not None:
        _pending.message = None
        raise TesselError(decode(message))


# ---- the library's code page (Windows-1252); its five unassigned bytes stand for the
# characters of the same number, as Windows reads them, so every byte has a character ----------

_UNASSIGNED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
_DECODE = [chr(b) if b in _UNASSIGNED else bytes([b]).decode("cp1252") for b in range(256)]
_ENCODE = {c: b for b, c in enumerate(_DECODE)}


_TRANSLATE = {b: _DECODE[b] for b in range(0x80, 0xA0)}


def decode(data):
    return data.decode("latin-1").translate(_TRANSLATE)


def encode(text):
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError:
        out = bytearray()
        for i, c in enumerate(text):
            b = _ENCODE.get(c)
            if b is None:
                raise UnicodeEncodeError("cp1252", text, i, i + 1, "not a Windows-1252 character")
            out.append(b)
        return bytes(out)


def as_bytes(value, what):
    if value is None:
        return b""
    if isinstance(value, str):
        return encode(value)
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError("%s: a text is str or bytes, not %s" % (what, type(value).__name__))


# ---- texts ----------------------------------------------------------------------------------

def new_text(data):
    """A new text holding `data` (bytes), count 1; NULL for no bytes."""
    if not data:
        return ffi.NULL
    block = lib.TesselMemAlloc(len(data) + 9)
    if block == ffi.NULL:
        raise MemoryError("Out of memory")
    head = ffi.cast("int32_t *", block)
    head[0] = 1
    head[1] = len(data)
    chars = ffi.cast("char *", block) + 8
    ffi.memmove(chars, data, len(data))
    chars[len(data)] = b"\0"
    return chars


def text_bytes(text):
    if text == ffi.NULL:
        return b""
    n = ffi.cast("int32_t *", text)[-1]
    return ffi.unpack(text, n) if n > 0 else b""


def release(text):
    """Lets go of one reference. Every text released here is this call's alone (made for it, or
    its result, which may share an argument's block), so no other thread changes its count."""
    if text == ffi.NULL:
        return
    count = ffi.cast("int32_t *", text) - 2
    if count[0] == -1:  # a constant
        return
    count[0] -= 1
    if count[0] == 0:
        lib.TesselMemFree(count)


# ---- other kinds ----------------------------------------------------------------------------

_EPOCH = datetime.datetime(1899, 12, 30)


def to_datetime_value(value, what):
    """A DateTimeValue (days since 1899-12-30, the fraction the time of day) from a datetime, a
    date or a number."""
    if isinstance(value, datetime.datetime):
        return (value.replace(tzinfo=None) - _EPOCH) / datetime.timedelta(days=1)
    if isinstance(value, datetime.date):
        return float((value - _EPOCH.date()).days)
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(value)
    raise TypeError("%s: a date is a datetime, a date or a number of days" % what)


def from_datetime_value(days):
    # Rounded to the millisecond, as the library splits a value into date and time.
    return _EPOCH + datetime.timedelta(milliseconds=round(days * 86400000))


def to_char(value, what):
    if isinstance(value, int) and not isinstance(value, bool):
        return bytes([value])
    data = as_bytes(value, what)
    if len(data) != 1:
        raise ValueError("%s: one character, not %r" % (what, value))
    return data


def variant(value, keep):
    """A TesselVariant of a Python value: None empty, bool Boolean, int 32-bit integer, float
    double, datetime or date a date, str wide text, bytes byte text; a cdata pointer as it is."""
    if isinstance(value, ffi.CData):
        return value
    v = ffi.new("TesselVariant *")
    keep.append(v)
    if value is None:
        v.vt = 0
    elif isinstance(value, bool):
        v.vt, v.u.boolVal = 11, -1 if value else 0
    elif isinstance(value, int):
        v.vt, v.u.lVal = 3, value
    elif isinstance(value, float):
        v.vt, v.u.dblVal = 5, value
    elif isinstance(value, (datetime.date, datetime.datetime)):
        v.vt, v.u.date = 7, to_datetime_value(value, "VariantToStr")
    elif isinstance(value, str):
        units = value.encode("utf-16-le")
        block = ffi.new("char[]", 4 + len(units) + 2)
        keep.append(block)
        ffi.cast("uint32_t *", block)[0] = len(units)
        ffi.memmove(block + 4, units, len(units))
        v.vt, v.u.bstrVal = 8, ffi.cast("uint16_t *", block + 4)
    elif isinstance(value, (bytes, bytearray)):
        t = new_text(bytes(value))
        keep.append(("text", t))
        v.vt, v.u.strVal = 256, t
    else:
        raise TypeError("VariantToStr: no variant kind for %s" % type(value).__name__)
    return v


def tag_list(tags, keep):
    """A tag list from (name, expression[, filter[, unique[, descending]]]) tuples or dicts."""
    items = list(tags or ())
    arr = ffi.new("TesselTagInfo[]", len(items) + 1)
    keep.append(arr)
    for i, tag in enumerate(items):
        if isinstance(tag, dict):
            parts = (tag["name"], tag["expression"], tag.get("filter"), tag.get("unique", False),
                     tag.get("descending", False))
        else:
            parts = tuple(tag) + (None, False, False)[len(tag) - 2:]
        name, expression, filt, unique, descending = parts[:5]
        for field, text in (("name", name), ("expression", expression), ("filter", filt)):
            if text is not None:
                c = ffi.new("char[]", as_bytes(text, "tag " + field))
                keep.append(c)
                setattr(arr[i], field, c)
        arr[i].unique = 1 if unique else 0
        arr[i].descending = 1 if descending else 0
    return arr
