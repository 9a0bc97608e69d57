"""The routines from Python: texts as str and bytes (non-ASCII bytes and zero bytes intact),
the library's own atoi, caller's variables and buffers, and errors as exceptions."""
import ctypes
import datetime
import threading

import pytest

import tessel
from tessel._native import ffi


def test_str_texts_are_written_and_read_in_windows_1252():
    assert tessel.lPad("Crème", 8, ".") == "...Crème"
    assert tessel.rPad("€uro", 6, "–") == "€uro––"  # 0x80 and 0x96: the code page's upper half
    assert tessel.EngOnly("Crème Brûlée Café") == "Creme Brulee Cafe"
    assert tessel.LTrim("  Müller  ") == "Müller  "
    with pytest.raises(UnicodeEncodeError):
        tessel.lPad("Ωmega", 8, ".")  # not a Windows-1252 character


def test_bytes_in_give_bytes_out_with_every_byte_kept():
    every = bytes(range(1, 256))
    assert tessel.CopyLeft(every, 255) == every
    assert tessel.CopyRight(b"ab\x00cd", 3) == b"\x00cd"  # a text may hold zero bytes
    assert tessel.lPad(b"\xe8", 3, b"\xa0") == b"\xa0\xa0\xe8"
    assert tessel.DLLVersion() == "1.0.0"


def test_every_byte_has_a_character_and_comes_back():
    every = bytes(range(256))
    assert tessel.encode(tessel.decode(every)) == every
    assert tessel.decode(b"\x80\x81\x9f") == "€\x81Ÿ"


def test_empty_text_and_numbers_dates_and_booleans():
    assert tessel.RTrim("") == ""
    assert tessel.RTrim(b"") == b""
    assert tessel.atod("  3.25  ") == 3.25
    assert tessel.RoundUp(2.5) == 3
    assert tessel.IsInteger("$1F") is True
    assert tessel.IsInteger("1.5") is False
    assert tessel.Yesterday(datetime.date(2024, 3, 1)) == datetime.datetime(2024, 2, 29)
    assert tessel.Yesterday(datetime.datetime(2024, 1, 1, 12, 30)) == datetime.datetime(2023, 12, 31)
    assert tessel.Yesterday(38426.0) == datetime.datetime(2005, 3, 14)


def test_atoi_is_the_librarys_and_the_c_librarys_stays():
    assert tessel.atoi("12abc") == 0
    assert tessel.atoi("$1F") == 31
    assert ctypes.CDLL(None).atoi(b"12abc") == 12


def test_caller_variables_buffers_and_variants():
    assert tessel.Wrap("THE CAT SAT ON THE MAT", 10, 0) == ("THE CAT", 9)
    buf = bytearray(6)
    tessel.PasToArray("Crème", buf, 5)
    assert buf == b"Cr\xe8me "
    assert tessel.VariantToStr(None) == ""
    assert tessel.VariantToStr(42) == "42"
    assert tessel.VariantToStr(True) == "T"
    assert tessel.VariantToStr("Grüße") == "Grüße"
    assert tessel.VariantToStr(b"\xe8t\xe9") == "èté"  # a byte text in a variant
    with pytest.raises(TypeError):
        tessel.lPad("x", 3)  # an argument short
    with pytest.raises(ValueError):
        tessel.lPad("x", 3, "..")  # a character is one


@pytest.mark.parametrize("call, message", [
    (lambda: tessel.Base26("ABCDEF12345X7"), "'12345X7' is not a valid integer value"),
    (lambda: tessel.VariantToStr(ffi.new("TesselVariant *", {"vt": 9})), "Variant method calls not supported"),
    (lambda: tessel.VariantToStr(ffi.new("TesselVariant *", {"vt": 257})), "Invalid variant operation"),
])
def test_a_routines_error_is_an_exception_and_the_interpreter_goes_on(call, message):
    with pytest.raises(tessel.TesselError) as raised:
        call()
    assert str(raised.value) == message
    assert tessel.Base26("ABCDEF1234567") == "ABCDEF7RCDG"  # the next call is clean


def test_errors_stay_on_the_thread_that_had_them():
    seen = []

    def worker():
        try:
            tessel.Base26("ABCDEF12345X7")
        except tessel.TesselError as e:
            seen.append(str(e))

    t = threading.Thread(target=worker)
    t.start()
    t.join()
    assert seen == ["'12345X7' is not a valid integer value"]
    assert tessel.lPad("x", 2, ".") == ".x"  # nothing pending here
