#!/bin/sh
# 50 Kavruns on one shared store for 10 minutes of mixed check-in, rename,
# make, delete and name and content searches, with the server killed and
# restarted midway; prints the goal table. Clients, their text workers and
# the server share four cores.
# Usage: bench/shared/run.sh [--short] [BUILD_DIR]
#   --short  6 clients for 20 seconds (CI's check that it runs; the table is
#            printed, the sizes of the goal are not reached)
set -eu
short=""
if [ "${1:-}" = "--short" ]; then short="--short"; shift; fi
build=${1:-build}
[ -n "$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null)" ] || {
  echo "PostgreSQL is needed (scripts/install-deps.sh test)" >&2; exit 1; }
exec taskset -c 0-3 "$build/bin/bench_shared" $short
