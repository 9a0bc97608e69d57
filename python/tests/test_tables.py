"""Tables through the package: a table with a memo and a tag made, filled and changed here and
read back by an independent reader (dbfread), and our own reads of it in tag order and by seek;
the sample tables of examples/data (copied) read as dicts."""
import datetime
import os
import shutil

import dbfread
import pytest

import tessel

SAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                       "examples", "data")

FIELDS = [("NAME", "C", 24), ("AMOUNT", "N", 10, 2), ("COUNT", "N", 6, 0), ("SINCE", "D"),
          ("ACTIVE", "L"), ("NOTES", "M")]
LONG_NOTE = "Première ligne.\r\n" + "Zeile mit Umlauten: äöü ß. " * 80  # many memo blocks
ROWS = [
    {"NAME": "Müller & Söhne", "AMOUNT": 1250.5, "COUNT": 3, "SINCE": datetime.date(2019, 3, 15),
     "ACTIVE": True, "NOTES": LONG_NOTE},
    {"NAME": "Crème Brûlée Café", "AMOUNT": -120.0, "COUNT": 0, "SINCE": datetime.date(2020, 12, 31),
     "ACTIVE": False, "NOTES": "Pays on the 15th — ask for Amélie."},
    {"NAME": "Zapf €uro", "AMOUNT": 0.25, "COUNT": 12, "SINCE": None, "ACTIVE": True, "NOTES": ""},
    {"NAME": "Abbott", "AMOUNT": 7420.35, "COUNT": 999999, "SINCE": datetime.date(2024, 2, 29),
     "ACTIVE": False, "NOTES": "short"},
]


def read_back(path):
    """Every record as dbfread gives it (live ones, then the ones marked deleted); a memo with
    nothing in it, None to dbfread, is "" as we read it."""
    t = dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict", load=True)
    memos = {f.name for f in t.fields if f.type == "M"}

    def plain(r):
        return {k: ("" if v is None and k in memos else v) for k, v in r.items()}

    return [plain(r) for r in t.records], [plain(r) for r in t.deleted]


@pytest.fixture
def made(tmp_path):
    path = str(tmp_path / "clients.dbf")
    with tessel.Table.create(path, FIELDS, tags=[("NAME", "NAME"), ("COUNT", "COUNT", None, False, True)]) as t:
        for row in ROWS:
            t.append(row)
    return path


def test_round_trip_with_a_memo_and_a_tag_read_back_by_dbfread(made):
    assert os.path.exists(made[:-4] + ".fpt") and os.path.exists(made[:-4] + ".cdx")
    live, deleted = read_back(made)
    assert deleted == []
    assert live == ROWS


def test_iteration_follows_the_tag_and_seek_finds_keys(made):
    with tessel.Table(made, tag="NAME") as t:
        assert len(t) == 4
        assert [f.name for f in t.fields] == ["NAME", "AMOUNT", "COUNT", "SINCE", "ACTIVE", "NOTES"]
        # Keys compare as bytes: "C" < "M" < "Z".
        assert [r["NAME"] for r in t] == ["Abbott", "Crème Brûlée Café", "Müller & Söhne", "Zapf €uro"]
        found = t.seek("Müller")
        assert found["NOTES"] == LONG_NOTE and t.recno == 1
        assert t.seek("Nobody") is None
        t.select("COUNT")  # descending
        assert [r["COUNT"] for r in t] == [999999, 12, 3, 0]
        assert t.seek(12)["NAME"] == "Zapf €uro"
        t.select(None)
        assert [r["NAME"] for r in t][0] == "Müller & Söhne"


def test_changes_and_deletions_reach_the_file_and_the_index(made):
    with tessel.Table(made) as t:
        t.seek("Crème", tag="NAME")
        t.update(AMOUNT=99.99, NOTES="Changed: « déjà vu »", ACTIVE=True, SINCE=None)
        t.seek("Abbott")
        t.delete()
        n = t.append(NAME="Ångström", COUNT=7)
        assert n == 5
    live, deleted = read_back(made)
    assert [r["NAME"] for r in deleted] == ["Abbott"]
    changed = next(r for r in live if r["NAME"] == "Crème Brûlée Café")
    assert changed == dict(ROWS[1], AMOUNT=99.99, NOTES="Changed: « déjà vu »", ACTIVE=True, SINCE=None)
    added = live[-1]
    assert added["NAME"] == "Ångström" and added["COUNT"] == 7 and added["NOTES"] == ""
    with tessel.Table(made, tag="NAME") as t:
        assert t.seek("Abbott") is None, "a record marked deleted is passed over"
        assert [r["NAME"] for r in t] == ["Crème Brûlée Café", "Müller & Söhne", "Zapf €uro", "Ångström"]
        assert t.seek("Ång")["COUNT"] == 7, "the appended record is in the index"


def test_sample_tables_read_as_dicts(tmp_path):
    for name in ("customers.dbf", "customers.fpt", "customers.cdx"):
        shutil.copy(os.path.join(SAMPLES, name), tmp_path / name)
    path = str(tmp_path / "customers")
    with tessel.Table(path) as t:
        ours = list(t)
        first = t.seek("C002", tag="CUSTID")
    theirs, _ = read_back(path + ".dbf")
    assert len(ours) == len(theirs) and len(ours) > 0
    for a, b in zip(ours, theirs):
        assert a == {k: (v.rstrip() if isinstance(v, str) else v) for k, v in b.items()}
    assert first["NAME"] == "Müller & Söhne GmbH" and first["CITY"] == "München"


def test_bad_names_and_missing_tables_are_errors(made, tmp_path):
    with tessel.Table(made) as t:
        with pytest.raises(KeyError):
            t.append(NOSUCH=1)
        with pytest.raises(tessel.TesselError):
            t.select("NOSUCH")
    with pytest.raises(tessel.TesselError):
        tessel.Table(str(tmp_path / "missing"))
    with pytest.raises(tessel.TesselError):
        tessel.Table.create(made, FIELDS)  # it exists: not replaced unless asked
    with tessel.Table.create(made, [("ONLY", "C", 5)], replace=True) as t:
        assert [f.name for f in t.fields] == ["ONLY"] and len(t) == 0
