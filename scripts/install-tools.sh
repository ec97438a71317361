#!/bin/sh
# Installs the small PC's DOS tools from a build folder into a collection folder:
#   FOLDER/DOS/COMMAND.COM, FORMAT.COM, FD.EXE and FOLDER/unzip.
# Usage: scripts/install-tools.sh BUILD FOLDER
set -e
BUILD=$1
FOLDER=$2
mkdir -p "$FOLDER/DOS"
put() {
  cp -p "$BUILD/$1" "$2.new" && mv -f "$2.new" "$2"
}
put command "$FOLDER/DOS/COMMAND.COM"
put format "$FOLDER/DOS/FORMAT.COM"
put fd "$FOLDER/DOS/FD.EXE"
put unzip "$FOLDER/unzip"
