#!/bin/sh
# Folder creation beside 10,000 folders and the member listing of archives of
# 1,000 and 10,000 members through the workspace window, against `lhasa l` of
# the same archive. Usage: bench/folders/run.sh [--short] [BUILD_DIR]
#   BENCH_RUNS   runs per figure, the median counts (default 5)
#   --short      a tenth of every size, one run, no goal checked (what make test runs)
set -eu
short=""
if [ "${1:-}" = "--short" ]; then short="--short"; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac

if [ ! -x "$build/bin/kavrun_folders_bench" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kavrun_folders_bench
fi
runtime=$(mktemp -d "${TMPDIR:-/tmp}/kavrun-folders-bench.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$build/bin/kavrun_folders_bench" $short "${BENCH_RUNS:-5}"
