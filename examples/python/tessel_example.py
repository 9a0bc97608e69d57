#!/usr/bin/python3
"""A Python host of the library through the package in python/: texts, a number, a date, the
library's own atoi, an error caught as tessel.TesselError, and a table with a memo and a CDX
index made, filled, sought and changed.

    TESSEL_LIBRARY=build/linux/bin/libtessel.so PYTHONPATH=python python3 examples/python/tessel_example.py
"""
import datetime
import os
import sys
import tempfile

import tessel

print("lPad:        ", tessel.lPad("Crème", 8, "."))
print("EngOnly:     ", tessel.EngOnly("Crème Brûlée"))
print("RoundUp(2.5):", tessel.RoundUp(2.5))
print("Yesterday:   ", tessel.Yesterday(datetime.date(2024, 3, 1)).date())
print("atoi(12abc): ", tessel.atoi("12abc"), "(the library's own)")
try:
    tessel.Base26("ABCDEF12345X7")
except tessel.TesselError as e:
    print("Base26 error:", e)

folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp()
path = os.path.join(folder, "contacts.dbf")
fields = [("NAME", "C", 30), ("CITY", "C", 20), ("SINCE", "D"), ("NOTES", "M")]
with tessel.Table.create(path, fields, tags=[("NAME", "NAME")], replace=True) as t:
    t.append(NAME="Müller & Söhne", CITY="München", SINCE=datetime.date(2020, 7, 1),
             NOTES="Deliveries to the back door.")
    t.append(NAME="Crème Café", CITY="Paris", NOTES="Pays on the 15th.")
    t.append(NAME="Zapf", CITY="Köln")

with tessel.Table(path, tag="NAME") as t:
    for record in t:
        print("in tag order:", record["NAME"], "/", record["CITY"])
    found = t.seek("Müller")
    print("seek Müller: ", found["NAME"], found["SINCE"], repr(found["NOTES"]))
    t.update(CITY="Berlin")
print("written:     ", os.path.basename(path), "with", os.path.basename(path[:-4] + ".fpt"),
      "and", os.path.basename(path[:-4] + ".cdx"))
