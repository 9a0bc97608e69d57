#!/usr/bin/env bash
# The library from the other languages, against the Linux build (build/linux, made first):
#   tools/test-langs.sh pascal   the Pascal unit compiled with Free Pascal in Delphi mode, its
#                                example run against libtessel.so (examples/pascal/expected.txt)
#   tools/test-langs.sh csharp   the C# class compiled with Mono's compiler, its example run
#                                (examples/csharp/expected.txt)
#   tools/test-langs.sh python   the Python package's tests (pytest) and its example
#   tools/test-langs.sh threads  GetTransDir on several threads under ThreadSanitizer (builds
#                                the linux-tsan preset's threads test only)
# The generated declarations and the Visual Basic module are checked by ctest (bindings).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin="$root/build/linux/bin"
out="$root/build/linux/langs"
mkdir -p "$out"

check_output() {  # check_output EXPECTED COMMAND...: runs the command, compares its output
  local expected=$1; shift
  if ! "$@" > "$out/actual.txt"; then echo "failed: $*"; return 1; fi
  if ! diff -u "$expected" "$out/actual.txt"; then echo "output differs from $expected"; return 1; fi
  echo "output as expected ($(wc -l < "$expected") lines)"
}

case "${1:-}" in
  pascal)
    mkdir -p "$out/pascal"
    # Delphi mode, warnings as errors.
    fpc -Mdelphi -Sew -vwn -B -Fu"$root/bindings/pascal" -Fl"$bin" -FE"$out/pascal" -FU"$out/pascal" \
        "$root/examples/pascal/tessel_example.pas"
    LD_LIBRARY_PATH="$bin" check_output "$root/examples/pascal/expected.txt" \
        "$out/pascal/tessel_example" "$root/examples/data"
    ;;
  csharp)
    mcs -unsafe -warnaserror+ -out:"$out/TesselExample.exe" "$root/examples/csharp/TesselExample.cs" \
        "$root/bindings/csharp/Tessel.cs"
    # The console writes in the locale's character set: UTF-8, as the expected output is.
    LC_ALL=C.UTF-8 LD_LIBRARY_PATH="$bin" check_output "$root/examples/csharp/expected.txt" \
        mono "$out/TesselExample.exe" "$root/examples/data"
    ;;
  python)
    # Debian's Python, where python3-cffi, python3-pytest and python3-dbfread are.
    export LC_ALL=C.UTF-8
    TESSEL_LIBRARY="$bin/libtessel.so" /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/python/tests"
    scratch=$(mktemp -d)
    TESSEL_LIBRARY="$bin/libtessel.so" PYTHONPATH="$root/python" \
        /usr/bin/python3 "$root/examples/python/tessel_example.py" "$scratch"
    rm -rf "$scratch"
    ;;
  threads)
    cmake --preset linux-tsan >/dev/null
    cmake --build --preset linux-tsan -j "${TESSEL_JOBS:-6}" --target tessel_transdir_threads
    TSAN_OPTIONS=halt_on_error=1:exitcode=66 "$root/build/linux-tsan/bin/tessel_transdir_threads"
    ;;
  *)
    echo "usage: tools/test-langs.sh pascal|csharp|python|threads" >&2
    exit 2
    ;;
esac
