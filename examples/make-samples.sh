#!/usr/bin/env bash
# Writes the sample tables of examples/data again with our engine: builds the Linux preset's
# tessel_make_samples and runs it on that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux --target tessel_make_samples tessel_tool
mkdir -p examples/data
rm -f examples/data/*
./build/linux/bin/tessel_make_samples examples/data
ls -l examples/data
