#!/usr/bin/env bash
# Two builds of workload_bench (before and after a change) in one run, taking turns operation by
# operation so that both meet the machine in the same state; prints each row of both and their
# ratio.
#
#   bench/workload_compare.sh BEFORE AFTER [workload_bench options but --ops and --dir]
#     BEFORE, AFTER  the two workload_bench programs (each finds its own engine module)
#   e.g. bench/workload_compare.sh old/bin/workload_bench build/linux/bin/workload_bench --repeat 5 --floors
#
# The tables are made by each build in a folder of its own under the system's temporary folder,
# removed at the end.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
before=$1 after=$2
shift 2
records=200000,1000000 modes=one,shared rest=()
while [ $# -gt 0 ]; do
  case $1 in
    --records) records=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --quick) records=200000; shift ;;
    --ops|--dir) echo "workload_compare: $1 is chosen here" >&2; exit 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-workload-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
row() {  # row PROGRAM FOLDER N MODE OP: the result lines of one operation
  "$1" --records "$3" --modes "$4" --ops "$5" --dir "$2" --keep "${rest[@]}" | sed -n '/^operation/,$p' | tail -n +2
}
printf '%-28s %-10s %9s %12s %12s %7s   %s\n' operation mode records before after ratio "after: peak MiB, other, ours/other"
IFS=, read -ra sizes <<<"$records"
IFS=, read -ra mode_list <<<"$modes"
for n in "${sizes[@]}"; do
  for m in "${mode_list[@]}"; do
    for op in append3 append0 scan seek build walk; do
      b=$(row "$before" "$work/before" "$n" "$m" "$op")
      a=$(row "$after" "$work/after" "$n" "$m" "$op")
      paste -d'\n' <(printf '%s\n' "$b") <(printf '%s\n' "$a") | paste - - | awk -F'\t' '
        function rate(s) { v = s + 0; if (s ~ /M$/) v *= 1e6; else if (s ~ /k$/) v *= 1e3; return v }
        {
          # name (up to 28 characters), mode (up to 18), then the numbers, in both lines
          nb = split(substr($1, 48), b, " "); na = split(substr($2, 48), a, " ")
          name = substr($1, 1, 28); mode = substr($1, 30, 18); sub(/ +$/, "", mode)
          ratio = rate(b[2]) > 0 ? sprintf("%.2f", rate(a[2]) / rate(b[2])) : ""
          printf "%-28s %-10s %9s %12s %12s %7s   %s %s %s\n", name, mode, a[1], b[2], a[2], ratio, a[3], a[4], a[5]
        }'
    done
  done
done
