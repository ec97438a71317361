#!/bin/sh
# Rewrites the seed corpus of the fat_image fuzz target (fuzz/corpus/fat_image/) with the
# project's own format routine. BUILD is a g++ Release build folder.
#   fuzz/fat_image_seeds.sh BUILD
set -e
BUILD=${1:?usage: fuzz/fat_image_seeds.sh BUILD}
cd "$(dirname "$0")/.."
cmake --build "$BUILD" --target platform >/dev/null
${CXX:-g++} -std=c++20 -O1 -I. fuzz/seeds/fat_image_seeds.cpp tests/support/small_pc.cpp -o "$BUILD/fat_image_seeds" \
  "$BUILD/libplatform.a" $(pkg-config --libs ncursesw) -lutil -pthread
rm -rf fuzz/corpus/fat_image
"$BUILD/fat_image_seeds" fuzz/corpus
