#!/bin/sh
# Content search: builds two corpora unlike each other (make-corpus.sh: man
# pages, the Debian Reference, dictionaries and documents made from them;
# make-corpus-second.sh: the archiver benchmark's Japanese office corpus and
# the document kinds the first lacks), checks each into archives, indexes it
# and queries it on one core, against grep -F and recoll, and prints the goal
# table of each, then both side by side.
# Usage: bench/fulltext/run.sh [--short] [BUILD_DIR]
#   --short  two small corpora from this repository, no goal checked (CI's check that it runs)
# The work folder is $FULLTEXT_WORK (default: a new temporary folder, removed
# at the end, so that two runs never share one), the core $FULLTEXT_CORE
# (default 0).
set -eu
short=""
if [ "${1:-}" = "--short" ]; then short="--short"; shift; fi
build=${1:-build}
if [ -n "${FULLTEXT_WORK:-}" ]; then
  work=$FULLTEXT_WORK
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/kavrun-fulltext.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
core=${FULLTEXT_CORE:-0}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
here=$(dirname "$0")
BUILD_DIR=$build "$here/make-corpus.sh" "$work/corpus" $short
BUILD_DIR=$build "$here/make-corpus-second.sh" "$work/second" $short
echo
echo "== first corpus: man pages, the Debian Reference, dictionaries, documents made from them"
echo "load: $(uptime)"
taskset -c "$core" "$build/bin/bench_fulltext" run "$work/corpus" "$work/run" $short
echo
echo "== second corpus: Japanese office documents (bench/make-corpus-ja.sh) and .pptx, .odp, .ods, RTF, UTF-16"
echo "load: $(uptime)"
taskset -c "$core" "$build/bin/bench_fulltext" run "$work/second" "$work/run-second" $short
echo
echo "== both corpora (load: $(uptime))"
"$build/bin/bench_fulltext" table "$work/run" "$work/run-second"
if [ -n "$short" ]; then echo "goals not checked (--short)"; fi
