#!/usr/bin/env bash
# The main job: installs what is missing, builds the Linux library, and runs the example host
# program, which loads the library and calls its routines on real arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
TESSEL_SKIP_WINDOWS=1 tools/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
./build/linux/bin/tessel_example
