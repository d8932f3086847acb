#!/bin/sh
# Keystroke to results in "文書の検索" over 1,000 archives x 20 members, against
# `lhasa l` over every archive; both on one core.
# Usage: bench/find/run.sh [--short | --office] [BUILD_DIR]
#   --short   100 archives, one round, no goal checked (CI's check that it runs)
#   --office  20,000 archives x 50 members: the p95 per keystroke by query
#             length against 50 ms, and the first search while the index is built
set -eu
short=""
if [ "${1:-}" = "--short" ] || [ "${1:-}" = "--office" ]; then short="$1"; shift; fi
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
[ "$short" = "--office" ] || command -v lhasa >/dev/null || { echo "lhasa is needed (scripts/install-deps.sh test)" >&2; exit 1; }
exec taskset -c 0 "$build/bin/bench_find" $short
