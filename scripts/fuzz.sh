#!/bin/sh
# Builds the fuzz targets with clang 16 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for SECONDS on a working copy of its seeds
# (fuzz/corpus/<target> -> build-fuzz/corpus/<target>), with fuzz/<target>.dict when there is one.
# Each run's output goes to build-fuzz/<target>.log; one line per target tells how it went. A
# fault stops the script with the end of that log and the input that caused it
# (build-fuzz/crash-..., leak-..., timeout-...).
#   scripts/fuzz.sh SECONDS        (JOBS: parallel compile jobs, default: the number of cores)
set -e
SECONDS_EACH=${1:?usage: scripts/fuzz.sh SECONDS}
JOBS=${JOBS:-$(nproc)}
cd "$(dirname "$0")/.."
OUT=build-fuzz
targets=$(cd fuzz && ls *.cpp | sed 's/^/fuzz_/; s/\.cpp$//')

cmake -S . -B $OUT -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Debug -DCAT_FUZZ=ON >/dev/null
echo "building the fuzz targets with clang 16 (log: $OUT/build.log)"
if ! cmake --build $OUT -j"$JOBS" --target $targets >$OUT/build.log 2>&1; then
  grep -E 'error|Error' $OUT/build.log | head -40
  echo "fuzz: the build failed, see $OUT/build.log" >&2
  exit 1
fi

for t in $targets; do
  n=${t#fuzz_}
  mkdir -p $OUT/corpus/$n
  for f in fuzz/corpus/$n/*; do
    if [ -f "$f" ] && [ ! -e "$OUT/corpus/$n/${f##*/}" ]; then cp "$f" "$OUT/corpus/$n/"; fi
  done
  dict=
  if [ -f fuzz/$n.dict ]; then dict=-dict=fuzz/$n.dict; fi
  if ! $OUT/$t -max_total_time="$SECONDS_EACH" -artifact_prefix=$OUT/ $dict $OUT/corpus/$n >$OUT/$t.log 2>&1; then
    tail -40 $OUT/$t.log
    echo "fuzz: $t found a fault (log: $OUT/$t.log)" >&2
    exit 1
  fi
  # libFuzzer ends with "Done N runs in S second(s)".
  echo "$t: $(grep -o 'Done [0-9]* runs in [0-9]* second' $OUT/$t.log | tail -1 | sed 's/^Done //')s, $(ls $OUT/corpus/$n | wc -l) inputs in the corpus, no fault"
done
