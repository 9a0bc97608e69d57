#!/usr/bin/python3
"""Reads the tables our engine made with python3-dbfread and python3-dbf and compares every value
with expected.json. Usage: check_python.py FOLDER. Exit 0 when both readers agree with it."""
import datetime, decimal, json, os, sys

import dbf
import dbfread

folder = sys.argv[1]
expected = json.load(open(os.path.join(folder, "expected.json")))["tables"]
failures = []


def norm(v):
    if isinstance(v, str):
        return v.rstrip(" \0")
    if isinstance(v, bytes):
        return v.decode("cp1252").rstrip(" \0")
    if isinstance(v, decimal.Decimal):
        return float(v)
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y%m%d%H:%M:%S")
    if isinstance(v, datetime.date):
        return v.strftime("%Y%m%d")
    return v


def same(want, got):
    if isinstance(want, (int, float)) and not isinstance(want, bool):
        return isinstance(got, (int, float)) and not isinstance(got, bool) and abs(want - got) <= 1e-9 * max(1, abs(want))
    if isinstance(want, str) and isinstance(got, (int, float)) and not isinstance(got, bool):
        return abs(float(want) - got) < 1e-9  # currency written as text
    return want == got


def check(reader, table, records):
    live = [r for r in table["records"]]
    if len(records) != len(live):
        failures.append(f"{reader} {table['file']}: {len(records)} records, want {len(live)}")
        return
    for i, (want, got) in enumerate(zip(live, records)):
        deleted, values = got
        if deleted is not None and deleted != want["deleted"]:
            failures.append(f"{reader} {table['file']} rec {i+1}: deleted {deleted}")
        for name, w in want["values"].items():
            g = norm(values.get(name))
            if w == "" and g is None:
                continue  # an empty memo reads as none
            if not same(w, g):
                failures.append(f"{reader} {table['file']} rec {i+1} {name}: {g!r}, want {w!r}")


for t in expected:
    path = os.path.join(folder, t["file"])
    # dbfread: live records, then the deleted ones; order them back by what the table holds.
    try:
        table = dbfread.DBF(path, encoding="cp1252", load=True)
        recs = []
        live, dead = list(table.records), list(table.deleted)
        for want in t["records"]:
            src = dead if want["deleted"] else live
            recs.append((want["deleted"], dict(src.pop(0)) if src else {}))
        check("dbfread", t, recs)
    except Exception as e:  # a reader that cannot open our table is a failure too
        failures.append(f"dbfread {t['file']}: {e!r}")
    if t["file"] in ("dbase4.dbf", "widememo.dbf"):
        continue  # python3-dbf reads dBASE III memo files only, and wide C fields in Clipper tables only
    try:
        # A C field wider than 255 (its width's high byte in the decimals byte) is the Clipper
        # form, which python3-dbf reads when told the table is one.
        clipper = {"dbf_type": "clp"} if t["file"] == "wide.dbf" else {}
        table = dbf.Table(path, codepage="cp1252", **clipper)
        table.open()
        recs = []
        for r in table:
            values = {}
            for name in t["records"][0]["values"]:
                v = r[name.lower()]
                values[name] = None if v is None or type(v).__name__ in ("NullType", "Null") else v
            recs.append((dbf.is_deleted(r), values))
        table.close()
        check("python3-dbf", t, recs)
    except Exception as e:
        failures.append(f"python3-dbf {t['file']}: {e!r}")

for f in failures:
    print(f)
print("python readers:", "ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
