#!/bin/sh
# Makes tables with our engine and reads them with the independent readers Debian ships.
#   run_readers.sh TOOL FOLDER
set -e
tool=$1
folder=$2
here=$(dirname "$0")
rm -rf "$folder"
mkdir -p "$folder"
"$tool" "$folder"
status=0
/usr/bin/python3 "$here/check_python.py" "$folder" || status=1
perl "$here/check_perl.pl" "$folder" || status=1
exit $status
