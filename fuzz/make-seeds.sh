#!/bin/sh
# Rewrites the fuzz targets' seed corpus (fuzz/corpus/) with the project's own writers.
# BUILD is a g++ Release build folder whose run-time libraries are built
# (cmake --build BUILD --target runtime). The expression seeds are kept by hand and left alone.
#   fuzz/make-seeds.sh BUILD
set -e
BUILD=${1:?usage: fuzz/make-seeds.sh BUILD}
cd "$(dirname "$0")/.."
cmake --build "$BUILD" --target runtime >/dev/null
${CXX:-g++} -std=c++20 -O1 -I. fuzz/seeds/make_seeds.cpp tests/support/small_pc.cpp -o "$BUILD/make_seeds" \
  "$BUILD/libruntime.a" "$BUILD/libplatform.a" $(pkg-config --libs ncursesw) -lutil -pthread
rm -rf fuzz/corpus/dbf_reader fuzz/corpus/dbt_memo fuzz/corpus/ntx_reader fuzz/corpus/mem_reader
"$BUILD/make_seeds" fuzz/corpus
