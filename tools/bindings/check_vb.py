#!/usr/bin/env python3
"""Checks the Visual Basic module against the export list, reading it as Visual Basic would:
every routine of src/frame/exports.txt is declared once from tessel.dll, under its own name
(the Alias), as a Sub or a Function as its result asks, with the argument kinds of
src/frame/signatures.txt in order (a text result adds a ByRef Long receiving variable), and
nothing else is declared from tessel.dll.

  check_vb.py [MODULE]   (default bindings/vb/Tessel.bas)
  check_vb.py --self-test   checks that the check finds a declaration left out, one given
                            twice, a wrong argument kind and a Sub for a Function
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# How Visual Basic passes each kind to a stdcall routine of the 32-bit library.
ARG = {
    "text": ("ByVal", "Long"), "char": ("ByVal", "Byte"), "bool": ("ByVal", "Byte"),
    "count8": ("ByVal", "Byte"), "count16": ("ByVal", "Integer"), "int32": ("ByVal", "Long"),
    "int64": ("ByVal", "Currency"), "double": ("ByVal", "Double"), "date": ("ByVal", "Date"),
    "engine": ("ByVal", "Long"), "table": ("ByVal", "Long"), "buffer": ("ByVal", "String"),
    "int32var": ("ByRef", "Long"), "tablevar": ("ByRef", "Long"), "fieldref": ("ByRef", "Long"),
    "variant": ("ByRef", "Variant"), "tags": ("ByVal", "Long"),
}
RESULT = {
    "bool": "Byte", "int32": "Long", "int64": "Currency", "double": "Double", "date": "Date",
    "single": "Single", "engine": "Long", "table": "Long",
}
DECLARE = re.compile(
    r'^\s*(?:(?:Public|Private)\s+)?Declare\s+(Sub|Function)\s+(\w+)\s+Lib\s+"([^"]+)"'
    r'(?:\s+Alias\s+"([^"]+)")?\s*\((.*)\)\s*(?:As\s+(\w+))?\s*$', re.IGNORECASE)
PARAM = re.compile(r"^(?:(ByVal|ByRef)\s+)?(\w+)\s+As\s+(\w+)$", re.IGNORECASE)


def main():
    args = sys.argv[1:]
    if args == ["--self-test"]:
        return self_test()
    module = args[0] if args else os.path.join(ROOT, "bindings/vb/Tessel.bas")
    return check(module)


def self_test():
    import tempfile
    with open(os.path.join(ROOT, "bindings/vb/Tessel.bas"), encoding="latin-1", newline="") as f:
        good = f.read()
    lpad = next(l for l in good.split("\r\n") if 'Alias "lPad"' in l)
    broken = {
        "a routine left out": good.replace(lpad + "\r\n", ""),
        "a routine declared twice": good.replace(lpad, lpad + "\r\n" + lpad.replace("tsLPad", "tsLPad2")),
        "a wrong argument kind": good.replace(lpad, lpad.replace("ByVal aWidth As Long", "ByVal aWidth As Integer")),
        "a Sub for a Function": good.replace(
            'Public Declare Function tsIsAlpha Lib "tessel.dll" Alias "IsAlpha" (ByVal aText As Long) As Byte',
            'Public Declare Sub tsIsAlpha Lib "tessel.dll" Alias "IsAlpha" (ByVal aText As Long)'),
    }
    missed = []
    with tempfile.TemporaryDirectory() as d:
        for what, text in broken.items():
            if text == good:
                missed.append(what + " (the change did not apply)")
                continue
            path = os.path.join(d, "Broken.bas")
            with open(path, "w", encoding="latin-1", newline="") as f:
                f.write(text)
            if check(path, quiet=True) == 0:
                missed.append(what)
    for m in missed:
        print("vb self-test: not found: " + m)
    print("vb self-test: %d of %d faults found" % (len(broken) - len(missed), len(broken)))
    return 1 if missed else 0


def check(module, quiet=False):
    exports = set()
    with open(os.path.join(ROOT, "src/frame/exports.txt")) as f:
        for line in f:
            m = re.match(r"^\d+ ([A-Za-z0-9_]+) \d+", line)
            if m:
                exports.add(m.group(1))
    kinds = {}
    with open(os.path.join(ROOT, "src/frame/signatures.txt")) as f:
        for line in f:
            words = line.split()
            if words and not words[0].startswith("#"):
                kinds[words[0]] = (words[1], [w.partition(":")[2] for w in words[2:]])
    problems = []
    declared = {}
    vb_names = set()
    with open(module, encoding="latin-1") as f:
        lines = f.read().replace("\r\n", "\n").replace(" _\n", " ").split("\n")
    for n, line in enumerate(lines, 1):
        code = line.split("'", 1)[0]
        m = DECLARE.match(line)
        if not m:
            if re.search(r"\bDeclare\b", code, re.IGNORECASE) and "tessel.dll" in line.lower():
                problems.append("line %d: a declaration this check cannot read: %s" % (n, line.strip()))
            continue
        kind, vb_name, lib, alias, params, returns = m.groups()
        if lib.lower() != "tessel.dll":
            continue
        routine = alias or vb_name
        where = "line %d (%s)" % (n, routine)
        if vb_name.lower() in vb_names:
            problems.append(where + ": the name %s is declared twice" % vb_name)
        vb_names.add(vb_name.lower())
        if routine not in exports:
            problems.append(where + ": not a routine of the export list")
            continue
        if routine in declared:
            problems.append(where + ": declared again (first on line %d)" % declared[routine])
            continue
        declared[routine] = n
        result, arg_kinds = kinds[routine]
        want = [ARG[k] for k in arg_kinds] + ([("ByRef", "Long")] if result == "text" else [])
        got = []
        for p in [p.strip() for p in params.split(",")] if params.strip() else []:
            pm = PARAM.match(p)
            if not pm:
                problems.append(where + ": cannot read the argument '%s'" % p)
                break
            got.append(((pm.group(1) or "ByRef").capitalize(), pm.group(3).capitalize()))
        want = [(a.capitalize(), b.capitalize()) for a, b in want]
        if got != want:
            problems.append(where + ": arguments %s, the kinds %s ask for %s" % (got, arg_kinds, want))
        if result in ("none", "text"):
            if kind.lower() != "sub":
                problems.append(where + ": gives nothing, so it is a Sub")
        elif kind.lower() != "function" or (returns or "").lower() != RESULT[result].lower():
            problems.append(where + ": a Function As %s" % RESULT[result])
    for routine in sorted(exports - set(declared)):
        problems.append("%s is not declared" % routine)
    if quiet:
        return 1 if problems else 0
    for p in problems:
        print("vb: " + p)
    print("vb: %d routines declared once each with their kinds%s"
          % (len(declared), "" if not problems else "; %d problems" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
