"""The 86 routines as Python functions, made from the generated table of their kinds.

Texts go in as str (written in Windows-1252) or bytes, and a text result comes back as str, or
as bytes when any text argument was bytes. Characters are a one-character str or bytes (or a
byte value); Booleans bool; DateTimeValue arguments a datetime, a date or a number of days, and
date results a datetime. A caller's variable (Wrap's next position, FindDate's table) is passed
as its value and comes back after the result: the function then gives (result, variable).
PasToArray takes a bytearray of last + 1 bytes and fills it. A variant is a Python value (see
_native.variant); a tag list a sequence of (name, expression[, filter[, unique[, descending]]]).
A routine's error is raised as TesselError.
"""
from . import _native
from ._native import ffi, lib
from ._signatures import SIGNATURES

_VARS = {"int32var": "int32_t *", "tablevar": "TesselTable *"}


def _make(name, result, args):
    fn = _native.atoi_fn if name == "atoi" else getattr(lib, name)

    def call(*values):
        if len(values) != len(args):
            raise TypeError("%s takes %d arguments (%s), %d given"
                            % (name, len(args), ", ".join(a for a, _ in args), len(values)))
        keep, texts, variables = [], [], []
        raw = False
        c_args = []
        try:
            for (arg, kind), value in zip(args, values):
                what = "%s: %s" % (name, arg)
                if kind == "text":
                    raw = raw or isinstance(value, (bytes, bytearray, memoryview))
                    t = _native.new_text(_native.as_bytes(value, what))
                    texts.append(t)
                    c_args.append(t)
                elif kind == "char":
                    c_args.append(_native.to_char(value, what))
                elif kind == "bool":
                    c_args.append(1 if value else 0)
                elif kind == "date":
                    c_args.append(_native.to_datetime_value(value, what))
                elif kind in _VARS:
                    v = ffi.new(_VARS[kind], value)
                    variables.append(v)
                    c_args.append(v)
                elif kind == "fieldref":
                    v = ffi.new("TesselField *", value)
                    keep.append(v)
                    c_args.append(v)
                elif kind == "buffer":
                    if not isinstance(value, bytearray):
                        raise TypeError(what + ": a bytearray to fill")
                    b = ffi.from_buffer(value)
                    keep.append(b)
                    c_args.append(b)
                elif kind == "variant":
                    c_args.append(_native.variant(value, keep))
                elif kind == "tags":
                    c_args.append(_native.tag_list(value, keep))
                else:
                    c_args.append(value)
            receiving = ffi.new("TesselText *") if result == "text" else None
            if receiving is not None:
                c_args.append(receiving)
            _native.begin_call()
            try:
                got = fn(*c_args)
            finally:
                if receiving is not None:
                    data = _native.text_bytes(receiving[0])
                    _native.release(receiving[0])
            _native.end_call()
        finally:
            for t in texts:
                _native.release(t)
            for k in keep:
                if isinstance(k, tuple):
                    _native.release(k[1])
        if result == "text":
            got = data if raw else _native.decode(data)
        elif result == "bool":
            got = bool(got)
        elif result == "date":
            got = _native.from_datetime_value(got)
        elif result == "none":
            got = None
        if variables:
            values_out = tuple(v[0] for v in variables)
            return values_out[0] if result == "none" and len(values_out) == 1 else (got,) + values_out
        return got

    call.__name__ = call.__qualname__ = name
    call.__doc__ = "%s(%s) -> %s" % (name, ", ".join("%s: %s" % a for a in args), result)
    return call


ROUTINES = {name: _make(name, result, args) for name, result, args in SIGNATURES}
