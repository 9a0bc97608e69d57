#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tessel needs, where they are missing,
# and prepares the machine (the i386 architecture for 32-bit Wine, a German locale for the
# locale tests). Safe to run again: it installs nothing that is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Building and the Linux suites.
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libshp-dev locales clang libclang-rt-14-dev python3 pkgconf bsdutils)
# SQLite's library for tessel export --to sqlite, and its command that the tests read it back with.
packages+=(libsqlite3-dev sqlite3)
# Independent readers of our tables and indexes.
packages+=(python3-dbf python3-dbfread libdbd-xbase-perl libtime-parsedate-perl)
# The library from other languages: Free Pascal, Mono's C# compiler and runtime, the Python
# package's cffi and its tests.
packages+=(fp-compiler mono-mcs mono-runtime python3-cffi python3-pytest)
# The 32-bit Windows build and its test runs under Wine.
if [ "${TESSEL_SKIP_WINDOWS:-0}" != "1" ]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A real non-English locale for the locale tests (decimal comma, day.month.year).
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
fi
