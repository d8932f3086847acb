#!/bin/sh
# Tree load and save through the workspace window, at 4,096 and 32,767 nodes.
# Usage: bench/tree/run.sh [--short] [BUILD_DIR]
#   --short  512 and 4,096 nodes, one run, no goal checked (what make test runs)
set -eu
short=""
if [ "${1:-}" = "--short" ]; then short="--short"; shift; fi
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
"$build/bin/bench_tree_load" $short
