#!/usr/bin/env bash
# The main job: installs what is missing, builds everything for Linux, runs the example host
# program (which loads the library and calls its routines on real arguments), then the tessel
# tool on the sample tables of examples/data: info and dump of each.
set -euo pipefail
cd "$(dirname "$0")/.."
TESSEL_SKIP_WINDOWS=1 tools/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
./build/linux/bin/tessel_example

tessel=./build/linux/bin/tessel
for table in examples/data/customers examples/data/orders; do
  echo
  echo "\$ tessel info $table"
  "$tessel" info "$table"
  echo
  echo "\$ tessel dump $table"
  "$tessel" dump "$table"
done
