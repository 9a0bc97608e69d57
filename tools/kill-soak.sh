#!/bin/bash
# The kill-9 soak: a real writer of a table (appends with memos into three tags, changes in place,
# deletions) is killed with SIGKILL at a random moment, again and again, in each way of writing;
# after each kill the table is opened as the next user would open it and checked (every tag
# against the table, seeks, memos). Prints each mode's outcomes; exits 1 when any answer was
# wrong without an error. Not a timed test: the moments are random, the outcomes must not be.
#
#   tools/kill-soak.sh [-n KILLS] [--bin DIR] [--without-journal] [MODE...]
#     MODE      shared (two writers at once: one is killed, the other goes on and then is killed
#               too), one (one user: changes gathered), lockall (shared under d4lockAll);
#               all three when none is named
#     -n        kills per mode (300)
#     --bin     the folder of xb_soak (build/linux/bin)
#     --without-journal  the writers write without the journal, to see what it prevents
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$here/build/linux/bin"
kills=300
flag=""
modes=()
while [ $# -gt 0 ]; do
  case "$1" in
    -n) kills=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --without-journal) flag="--no-journal"; shift ;;
    shared|one|lockall) modes+=("$1"); shift ;;
    *) echo "usage: $0 [-n KILLS] [--bin DIR] [--without-journal] [shared|one|lockall ...]" >&2; exit 3 ;;
  esac
done
[ ${#modes[@]} -gt 0 ] || modes=(shared one lockall)
soak="$bin/xb_soak"
[ -x "$soak" ] || { echo "$soak is not there: build first (cmake --build --preset linux)" >&2; exit 3; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for mode in "${modes[@]}"; do
  dir="$work/$mode"
  mkdir -p "$dir"
  table="$dir/SOAK.DBF"
  "$soak" init "$table" >/dev/null || { echo "$mode: the table could not be made" >&2; exit 2; }
  right=0 wrong=0 errors=0
  for ((i = 1; i <= kills; i++)); do
    "$soak" write "$table" "$mode" "$i" $flag >/dev/null &
    first=$!
    second=""
    if [ "$mode" = shared ]; then
      "$soak" write "$table" "$mode" "$((i + 100000))" $flag >/dev/null &
      second=$!
    fi
    sleep "0.$(printf '%03d' $((RANDOM % 250 + 20)))"
    { kill -9 "$first"; wait "$first"; } 2>/dev/null
    if [ -n "$second" ]; then
      # The other writer's next units find what the killed one left, and go on.
      sleep "0.0$((RANDOM % 9 + 1))"
      { kill -9 "$second"; wait "$second"; } 2>/dev/null
    fi
    out=$("$soak" check "$table")
    case "$out" in
      ok*) right=$((right + 1)) ;;
      wrong*) wrong=$((wrong + 1)); echo "$mode, kill $i: $out" ;;
      *) errors=$((errors + 1)); echo "$mode, kill $i: $out" ;;
    esac
  done
  records=$("$soak" check "$table" | sed -n 's/^ok //p')
  echo "$mode: $kills kills: $right right, $wrong wrong without an error, $errors errors (${records:-?} records at the end)"
  [ "$wrong" -eq 0 ] || status=1
done
exit $status
