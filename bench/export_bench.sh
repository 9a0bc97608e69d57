#!/usr/bin/env bash
# Benchmark (not a test): tessel export of a table of 1,000,000 records (or N) to SQLite and as
# PostgreSQL's SQL text, against pgdbf's SQL text and against the Python reader dbfread filling
# an SQLite database, all in one run on one table. Prints each time and its ratio to tessel's
# export to SQLite. What is not installed (pgdbf, dbfread, sqlite3) is skipped.
#
#   bench/export_bench.sh [N]        (TESSEL_BIN: the folder of tessel and tessel_make_samples,
#                                     build/linux/bin by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TESSEL_BIN:-$root/build/linux/bin}
records=${1:-1000000}
for p in tessel tessel_make_samples; do
  [ -x "$bin/$p" ] || { echo "export_bench: $bin/$p is missing (build the linux preset first)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bin/tessel_make_samples" "$work" --big "$records" >/dev/null
echo "table: big.dbf, $records records ($(du -h big.dbf | cut -f1), memo $(du -h big.fpt | cut -f1)); $(nproc) processors"

names=() times=()
# timed NAME COMMAND...: runs the command once, its output already sent where the caller said.
timed() {
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  names+=("$name")
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
}
skipped() { echo "skipped: $1"; }

timed "tessel export --to sqlite" "$bin/tessel" export big --to sqlite big.db >/dev/null 2>&1
timed "tessel export --format sql" bash -c "'$bin/tessel' export big --format sql > tessel.sql 2>/dev/null"
if command -v pgdbf >/dev/null; then
  timed "pgdbf (SQL text)" bash -c "pgdbf -P -m big.fpt big.dbf > pgdbf.sql"
else
  skipped "pgdbf (the Debian package pgdbf is not installed)"
fi

python=""
for p in python3 /usr/bin/python3; do
  if command -v "$p" >/dev/null && "$p" -c 'import dbfread' 2>/dev/null; then python=$p; break; fi
done
if [ -n "$python" ]; then
  cat > dbfread_sqlite.py <<'PY'
# dbfread reading the table and filling an SQLite table, as tessel export --to sqlite does.
import sqlite3, sys
from dbfread import DBF
table = DBF(sys.argv[1], encoding="cp1252", char_decode_errors="replace")
db = sqlite3.connect(sys.argv[2])
db.execute("PRAGMA journal_mode=OFF")
db.execute("PRAGMA synchronous=OFF")
names = [f.name.lower() for f in table.fields]
db.execute("CREATE TABLE big (%s)" % ", ".join('"%s"' % n for n in names))
db.executemany("INSERT INTO big VALUES (%s)" % ", ".join("?" * len(names)), (tuple(r.values()) for r in table))
db.commit()
PY
  timed "dbfread to SQLite (Python)" "$python" dbfread_sqlite.py big.dbf dbfread.db
else
  skipped "dbfread (the Debian package python3-dbfread is not installed)"
fi

# The outputs hold the same records.
if command -v sqlite3 >/dev/null; then
  for db in big.db dbfread.db; do
    [ -f "$db" ] && echo "$db: $(sqlite3 "$db" 'SELECT count(*) FROM big') rows"
  done
fi
echo "tessel.sql: $(grep -c $'^[0-9]*\t' tessel.sql || true) rows"
[ -f pgdbf.sql ] && echo "pgdbf.sql: $(grep -c $'^[0-9]*\t' pgdbf.sql || true) rows"

echo
printf '%-30s %10s %10s\n' "job" "seconds" "ratio"
for i in "${!names[@]}"; do
  printf '%-30s %10.2f %9.1fx\n' "${names[$i]}" "${times[$i]}" "$(awk -v a="${times[$i]}" -v b="${times[0]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
