"""xBase tables through the library and its engine: a table is opened with the library's mOpen
(which tests that the file exists and waits while another user holds it), walked with its
dbfTop and skip (which pass over records marked deleted), sought with its seek on a tag, and
changed with its field writers; the engine gives the field list, reads the values and appends
records. Character and memo values are str (Windows-1252)."""
import collections
import datetime
import os

from . import _native
from ._native import TesselError, ffi, lib
from ._routines import ROUTINES as R

Field = collections.namedtuple("Field", "name type length decimals")

_NUMERIC = "NFBIY"


def _engine_code(engine):
    return lib.code4errorCode(engine, -5)


def _date_text(value):
    return value.strftime("%Y%m%d").encode()


class Table:
    """An open table. Records are dicts from field name to value: str for character and memo
    fields, int or float for numbers, datetime.date for dates, bool for logicals,
    datetime.datetime for date-times, None for a blank or NULL value."""

    def __init__(self, path, tag=None):
        self._engine = R["OpenData"]()
        self._table = R["mOpen"](self._engine, os.fspath(path), tag or "")
        if not self._table:
            code = _engine_code(self._engine)
            R["CloseData"](self._engine)
            self._engine = 0
            raise TesselError("%s: the table did not open (engine code %d)" % (path, code))
        self.path = path
        self.fields = self._read_fields()
        self._by_name = {f.name.upper(): f for f in self.fields}

    @classmethod
    def create(cls, path, fields, tags=None, replace=False):
        """Makes a table, and its production index when tags are given, then opens it.
        fields: (name, type letter, length, decimals) tuples; tags as the routines take them
        ((name, expression[, filter[, unique[, descending]]]))."""
        keep = []
        infos = ffi.new("TesselFieldInfo[]", len(fields) + 1)
        for i, f in enumerate(fields):
            name, kind = f[0], f[1]
            length = f[2] if len(f) > 2 else 0
            decimals = f[3] if len(f) > 3 else 0
            n = ffi.new("char[]", _native.as_bytes(name, "field name"))
            keep.append(n)
            infos[i].name = n
            infos[i].type = ord(kind)
            infos[i].length = length
            infos[i].decimals = decimals
        tag_list = _native.tag_list(tags, keep) if tags else ffi.NULL
        engine = R["OpenData"]()
        try:
            lib.code4safety(engine, 0 if replace else 1)
            t = lib.d4create(engine, _native.as_bytes(os.fspath(path), "path"), infos, tag_list)
            if not t:
                raise TesselError("%s: the table was not made (engine code %d)" % (path, _engine_code(engine)))
        finally:
            R["CloseData"](engine)
        return cls(path)

    # ---- life -----------------------------------------------------------------------------

    def close(self):
        if self._engine:
            R["CloseData"](self._engine)  # writes what is pending
            self._engine = self._table = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    @property
    def handle(self):
        """The table handle, for the routines (tessel.fetch(table.handle, "NAME"), ...)."""
        self._open()
        return self._table

    def _open(self):
        if not self._table:
            raise TesselError("the table is closed")

    def _read_fields(self):
        info = lib.d4fieldInfo(self._table)
        if info == ffi.NULL:
            raise TesselError("%s: no field list" % self.path)
        try:
            out = []
            i = 0
            while info[i].name != ffi.NULL:
                f = info[i]
                out.append(Field(_native.decode(ffi.string(f.name)), chr(f.type), f.length, f.decimals))
                i += 1
            return out
        finally:
            lib.u4freeDefault(info)

    # ---- moving and reading -----------------------------------------------------------------

    def __len__(self):
        self._open()
        return max(lib.d4recCountDo(self._table), 0)

    @property
    def recno(self):
        """The current record's number (the count + 1 at the end of the file)."""
        self._open()
        return lib.d4recNo(self._table)

    def select(self, tag=None):
        """Orders the table by a tag of its production index; None for record order."""
        self._open()
        handle = 0
        if tag:
            handle = lib.d4tag(self._table, _native.as_bytes(tag, "tag"))
            if not handle:
                raise TesselError("%s has no tag %s" % (self.path, tag))
        code = lib.d4tagSelectP(self._table, handle)
        if code < 0:
            raise TesselError("tag %s cannot order %s (engine code %d)" % (tag, self.path, code))

    def __iter__(self):
        """The live records in the current order, each as a dict."""
        self._open()
        code = R["dbfTop"](self._table)
        while code == 0 and not lib.d4eof(self._table):
            yield self.record()
            code = R["skip"](self._table, 1)

    def go(self, recno):
        """Goes to a record by its number (deleted or not) and gives it."""
        self._open()
        if lib.d4go(self._table, recno) != 0:
            raise IndexError("%s has no record %d" % (self.path, recno))
        return self.record()

    def seek(self, key, tag=None):
        """The first live record whose key in the selected tag (or `tag`, which is then
        selected) equals `key`; None when there is none. A key is a str or bytes for character
        tags, a date for date tags, a number for numeric tags."""
        self._open()
        if tag:
            self.select(tag)
        if isinstance(key, (int, float)) and not isinstance(key, bool):
            code = R["dseek"](self._table, float(key))
        elif isinstance(key, datetime.date):
            code = R["seek"](self._table, _date_text(key))
        else:
            code = R["seek"](self._table, key)
        return self.record() if code == 0 else None

    def deleted(self):
        """Whether the current record is marked deleted."""
        self._open()
        return bool(lib.d4deleted(self._table))

    def record(self):
        """The current record as a dict."""
        self._open()
        return {f.name: self._value(f) for f in self.fields}

    def _value(self, f):
        fh = lib.d4field(self._table, f.name.encode("latin-1"))
        if lib.f4null(fh):
            return None
        if f.type in "MG":
            n = ffi.new("int32_t *")
            p = lib.f4memoBytes(fh, n)
            data = ffi.unpack(p, n[0]) if p != ffi.NULL and n[0] > 0 else b""
            return data if f.type == "G" else _native.decode(data)
        if f.type == "T":
            text = ffi.string(lib.f4dateTime(fh)).decode("ascii", "replace")
            try:
                return datetime.datetime.strptime(text, "%Y%m%d%H:%M:%S")
            except ValueError:
                return None
        text = ffi.string(lib.f4str(fh))
        if f.type == "C":
            return _native.decode(text.rstrip(b" "))
        if f.type == "D":
            try:
                return datetime.datetime.strptime(text.decode("ascii"), "%Y%m%d").date()
            except (ValueError, UnicodeDecodeError):
                return None
        if f.type == "L":
            c = text[:1].upper()
            return True if c in (b"T", b"Y") else False if c in (b"F", b"N") else None
        if f.type in _NUMERIC:
            s = text.strip().decode("ascii", "replace")
            if not s:
                return None
            try:
                return int(s) if f.type in "NI" and f.decimals == 0 and "." not in s else float(s)
            except ValueError:
                return None
        return _native.decode(text)

    # ---- changing -------------------------------------------------------------------------

    def append(self, values=None, **more):
        """Adds a record with the given field values (the others blank) at the end; it becomes
        the current record. Gives its number."""
        self._open()
        values = dict(values or {}, **more)
        self._check_names(values)
        code = lib.d4appendStart(self._table, 0)
        if code != 0:
            raise TesselError("%s: cannot start a record (engine code %d)" % (self.path, code))
        self._store(values)
        code = lib.d4append(self._table)
        if code != 0:
            raise TesselError("%s: the record was not added (engine code %d)" % (self.path, code))
        return self.recno

    def update(self, values=None, **more):
        """Changes fields of the current record (written when the table moves or closes)."""
        self._open()
        if lib.d4eof(self._table):
            raise TesselError("%s: no current record to change" % self.path)
        values = dict(values or {}, **more)
        self._check_names(values)
        self._store(values)

    def delete(self):
        """Marks the current record deleted; moves and iteration pass over it."""
        self._open()
        lib.d4delete(self._table)

    def flush(self):
        self._open()
        code = lib.d4flush(self._table)
        if code != 0:
            raise TesselError("%s: writing failed (engine code %d)" % (self.path, code))

    def _check_names(self, values):
        for name in values:
            if name.upper() not in self._by_name:
                raise KeyError("%s has no field %s" % (self.path, name))

    def _store(self, values):
        t = self._table
        for name, value in values.items():
            f = self._by_name[name.upper()]
            if value is None:
                fh = lib.d4field(t, f.name.encode("latin-1"))
                if lib.f4assignNull(fh) != 0:
                    R["replace"](t, f.name, "")  # blank where NULL is not allowed
            elif f.type == "L":
                R["treplace"](t, f.name, bool(value))
            elif f.type == "D":
                if not isinstance(value, datetime.date):
                    raise TypeError("%s: a date field takes a date" % f.name)
                R["replace"](t, f.name, _date_text(value))
            elif f.type == "T":
                R["DateTimeReplaceF1"](t, f.name, value)
            elif f.type in _NUMERIC and isinstance(value, float):
                R["dreplace"](t, f.name, value)
            elif f.type in _NUMERIC and isinstance(value, int) and not isinstance(value, bool):
                R["replace"](t, f.name, str(value))
            elif isinstance(value, (str, bytes, bytearray)):
                R["replace"](t, f.name, value)
            else:
                raise TypeError("%s: no way to store %s" % (f.name, type(value).__name__))
