#!/usr/bin/env bash
# Checks the engine's layering from its includes: a file in src/xbase/<folder>/ may include
# "xbase/<folder>/..." of its own folder and of folders of lower rank only,
#   util 0 <- env 1 <- dbf 2, cdx 2 <- expr 3, memo 3 <- table 4 <- index 5 <- engine 6 <- capi 7
# (folders of equal rank do not include each other), and only capi/ includes the public headers
# (tessel/*.h: the C interface's handles, structures and codes), except util/status.hpp, which
# takes the code values from tessel/tesselxb.h. An include that climbs out of its folder ("../")
# is refused too: it would hide what it reaches.
#
#   tools/check-layers.sh [ROOT]   ROOT: the checkout (default: the one holding this script)
#
# Prints one line per violation (file:line: what) and exits 1 when there is any, 0 otherwise.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
xbase="$root/src/xbase"
[ -d "$xbase" ] || { echo "check-layers: no folder $xbase" >&2; exit 2; }

declare -A rank=([util]=0 [env]=1 [dbf]=2 [cdx]=2 [expr]=3 [memo]=3 [table]=4 [index]=5 [engine]=6 [capi]=7)
known="util env dbf cdx expr memo table index engine capi"

violations=0
fail() {  # fail FILE LINE MESSAGE
  echo "${1#"$root"/}:$2: $3"
  violations=$((violations + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$xbase"/}
  if [[ $rel != */* ]]; then
    fail "$file" 1 "engine sources live in a folder of src/xbase (one of: $known)"
    continue
  fi
  folder=${rel%%/*}
  if [[ -z ${rank[$folder]+set} ]]; then
    fail "$file" 1 "folder $folder has no rank (known: $known)"
    continue
  fi
  n=0
  while IFS= read -r line || [[ -n $line ]]; do
    n=$((n + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
    target=${BASH_REMATCH[1]}
    if [[ $target == ../* || $target == */../* ]]; then
      fail "$file" "$n" "include \"$target\" climbs out of its folder: name it as xbase/<folder>/..."
    elif [[ $target == xbase/*/* ]]; then
      to=${target#xbase/}
      to=${to%%/*}
      if [[ -z ${rank[$to]+set} ]]; then
        fail "$file" "$n" "$folder/ includes \"$target\" of folder $to, which has no rank"
      elif [[ $to != "$folder" ]] && ((rank[$to] >= rank[$folder])); then
        fail "$file" "$n" "$folder/ (rank ${rank[$folder]}) may not include \"$target\" ($to/, rank ${rank[$to]})"
      fi
    elif [[ $target == tessel/* ]]; then
      if [[ $folder != capi && ! ($rel == util/status.hpp && $target == tessel/tesselxb.h) ]]; then
        fail "$file" "$n" "$folder/ may not include the public header \"$target\" (only capi/ may)"
      fi
    fi
  done <"$file"
done < <(find "$xbase" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.inc' \) -print0 | sort -z)

if ((violations > 0)); then
  echo "check-layers: $violations include(s) break the engine's layering" >&2
  exit 1
fi
echo "check-layers: the engine's includes follow its layers"
