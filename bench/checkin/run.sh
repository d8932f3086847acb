#!/bin/sh
# Check-in of 1,000 generated files (about 100 MB of text and binary data;
# BENCH_FILES=3000 BENCH_MB=5 for the small-file case against tar -czf)
# through the workspace window, against one `kavrun-lha a` packing the same
# files; then check-out of that archive against `kavrun-lha e`.
# Usage: bench/checkin/run.sh [--short] [BUILD_DIR]
#   --short      50 files of 2 MB in all, one run (what make test runs)
#   BENCH_RUNS   runs per figure, the median counts (default 3)
#   BENCH_FILES  number of files (default 1000), BENCH_MB their total size (default 100)
set -eu
short=false
if [ "${1:-}" = "--short" ]; then
  short=true
  shift
  BENCH_RUNS=1 BENCH_FILES=50 BENCH_MB=2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrun-checkin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j "$(nproc)" --target kavrun-lha kavrun_checkin_bench >/dev/null

runtime="$work/runtime"
mkdir -m 700 "$runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
  "$build/bin/kavrun_checkin_bench" --tool "$build/bin/kavrun-lha" --work "$work" \
  --runs "${BENCH_RUNS:-3}" --files "${BENCH_FILES:-1000}" --mb "${BENCH_MB:-100}"
if $short; then echo "goals not checked (--short)"; fi
