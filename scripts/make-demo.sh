#!/bin/sh
# Puts the program into the demo collection folder and writes the collection when it is missing.
set -e
BUILD=${1:-build}
DEMO="$BUILD/demo"
mkdir -p "$DEMO"
cp -p "$BUILD/catshell" "$DEMO/catshell.new" && mv -f "$DEMO/catshell.new" "$DEMO/catshell"
# The DOS tools of the small PC: the DOS folder (host executables under DOS names) and the
# unzip adapter beside the program.
scripts/install-tools.sh "$BUILD" "$DEMO"
if [ -x "$BUILD/demogen" ] && [ ! -f "$DEMO/TRUETYPE.DBF" ]; then
  "$BUILD/demogen" "$DEMO"
  echo "demo collection written to $DEMO"
fi
