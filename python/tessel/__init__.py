"""Tessel from Python: the library's 86 routines with Python strings and bytes, its errors as
TesselError, and its xBase tables (tessel.Table: open, iterate records as dicts, seek on a tag,
append and change records), through libtessel.so and its engine.

The library is loaded by the name libtessel.so through the system's search path (LD_LIBRARY_PATH
included), or from the file that the environment variable TESSEL_LIBRARY names.
"""
from ._native import TesselError, decode, encode
from ._routines import ROUTINES as _ROUTINES
from .tables import Field, Table

globals().update(_ROUTINES)

__all__ = ["TesselError", "Table", "Field", "decode", "encode"] + sorted(_ROUTINES)
