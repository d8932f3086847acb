#!/bin/sh
# Runs every benchmark script (bench/*/run.sh) against a build directory.
# Usage: bench/run-all.sh [--short] [BUILD_DIR]
#   --short  each benchmark on small inputs, once, checking no goal: what
#            make test runs, so that none stops working unseen (HACKING.md)
set -eu
short=""
if [ "${1:-}" = "--short" ]; then short="--short"; shift; fi
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $(basename "$(dirname "$script")") $short"
  "$script" $short "$build"
done
