#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and tests the Linux build, the library
# from Pascal, C# and Python, the Linux build under the address and undefined-behaviour
# sanitizers, and the 32-bit Windows build under Wine, and runs each fuzz target briefly over
# its saved inputs and a short random run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

tools/setup.sh

jobs=$(nproc)
status=0
run() {  # run NAME COMMAND...: runs a step, remembers a failure, goes on with the others
  local name=$1; shift
  echo "=== $name"
  if ! "$@"; then echo "=== $name FAILED"; status=1; fi
}

export TESSEL_WINEPREFIX="$root/build/wine"
export WINEPREFIX="$TESSEL_WINEPREFIX" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "=== preparing the Wine prefix"
  mkdir -p "$(dirname "$WINEPREFIX")"  # Wine makes the prefix itself, but not the folders above it
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "=== the Wine prefix could not be made"; status=1; }
fi

# Both builds first: some Linux tests read the Windows modules (the version resource of tessel.dll).
run "linux: build" bash -c "cmake --preset linux >/dev/null && cmake --build --preset linux -j $jobs"
run "windows: build" bash -c "cmake --preset windows >/dev/null && cmake --build --preset windows -j $jobs"
export TESSEL_WINDOWS_BIN="$root/build/windows/bin"

run "linux: test" ctest --preset linux -j "$jobs"
# One test program at a time under Wine: the engine suite's processes and the tool's, run together
# in one Wine server, were seen to stall each other.
run "windows: test (Wine)" ctest --preset windows -j 1

# The library from Pascal, C# and Python against the Linux build, and GetTransDir on several
# threads under ThreadSanitizer (tools/test-langs.sh).
run "languages: Pascal" tools/test-langs.sh pascal
run "languages: C#" tools/test-langs.sh csharp
run "languages: Python" tools/test-langs.sh python
run "threads: GetTransDir under ThreadSanitizer" env TESSEL_JOBS="$jobs" tools/test-langs.sh threads

run "sanitizers: build" bash -c "cmake --preset linux-asan >/dev/null && cmake --build --preset linux-asan -j $jobs"
run "sanitizers: test" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset linux-asan -j "$jobs"

run "fuzz: build" bash -c "cmake --preset linux-fuzz >/dev/null && cmake --build --preset linux-fuzz -j $jobs"
for f in build/linux-fuzz/bin/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f" _fuzz)
  corpus="fuzz/corpus/$name"
  scratch=$(mktemp -d)
  seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  run "fuzz: $name" "$f" -max_total_time="${TESSEL_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 "$scratch" "${seeds[@]}"
  rm -rf "$scratch"
done

if [ "$status" -eq 0 ]; then echo "all test steps passed"; else echo "some test steps FAILED"; fi
exit "$status"
