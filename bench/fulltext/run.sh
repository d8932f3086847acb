#!/bin/sh
# Content search: builds the corpus (make-corpus.sh), checks it into archives,
# indexes it and queries it on one core, against grep -F and recoll.
# Usage: bench/fulltext/run.sh [--short] [BUILD_DIR]
#   --short  a small corpus from this repository, no goal checked (CI's check that it runs)
# The work folder is $FULLTEXT_WORK (default /tmp/kavrun-fulltext).
set -eu
short=""
if [ "${1:-}" = "--short" ]; then short="--short"; shift; fi
build=${1:-build}
work=${FULLTEXT_WORK:-/tmp/kavrun-fulltext}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
here=$(dirname "$0")
BUILD_DIR=$build "$here/make-corpus.sh" "$work/corpus" $short
exec taskset -c 0 "$build/bin/bench_fulltext" run "$work/corpus" "$work/run" $short
