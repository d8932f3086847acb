#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each for
# FUZZ_SECONDS (default 180), seeded with the archives of the LZH corpus.
# Findings (crash-*, timeout-*, oom-*) land in build-fuzz/findings/<target>/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-180}
corpus=${KAVRUN_LZH_CORPUS:-$root/../shared/lzh-corpus}
jobs=$(nproc 2>/dev/null || echo 4)

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DKAVRUN_ARCHIVER_ONLY=ON -DKAVRUN_FUZZ=ON -DBUILD_TESTING=OFF -DKAVRUN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "$jobs"

status=0
for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="$build/fuzz-corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$seeds" "$findings"
  if [ -d "$corpus" ]; then
    find "$corpus" -type f \( -name '*.lzh' -o -name '*.lzs' \) -size -100k -exec cp -n {} "$seeds"/ \;
  else
    echo "run.sh: no LZH corpus at $corpus, starting from nothing" >&2
  fi
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=131072 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$seeds"; then
    echo "run.sh: $name found a failure; see $findings" >&2
    status=1
  fi
done
exit $status
