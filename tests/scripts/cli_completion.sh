#!/usr/bin/env bash
# The tool's bash completion: commands, a command's options, --format's values, table files.
set -u
source "$1"
fail=0
check() {  # words... -- expected
  local expected="${@: -1}"
  COMP_WORDS=("${@:1:$#-1}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessel
  if [ "${COMPREPLY[*]}" != "$expected" ]; then
    echo "completion of '${COMP_WORDS[*]}': '${COMPREPLY[*]}', expected '$expected'"
    fail=1
  fi
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && touch orders.dbf notes.txt new.csv
check tessel du "dump"
check tessel dump orders --f "--fields --for --format"
check tessel dump orders --format c "csv"
check tessel copy a b --l "--live"
check tessel pack ord "orders.dbf"
check tessel help pa "pack"
check tessel re "repair reindex"
check tessel check ord "orders.dbf"
check tessel ex "export"
check tessel export orders --to s "sqlite"
check tessel export orders --format "" "sql"
check tessel export orders --t "--to --table"
check tessel import orders n "new.csv"
check tessel import ord "orders.dbf"
[ "$fail" -eq 0 ] && echo "14 passed, 0 failed"
exit "$fail"
