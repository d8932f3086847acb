#!/bin/sh
# The archiver benchmark: builds (or reuses) the two benchmark corpora, then
# runs kavrun_lzh_bench on the first one's tar and on each kind of data of
# both (the first split by package: text, source, binaries, fonts, a log,
# random bytes; the second, Japanese office documents, as make-corpus-ja.sh
# lays it out), every timed run pinned to one core or to four (taskset), ours
# and its peer alike; it ends with Markdown tables of the goals
# (bench/archiver/RESULTS.md holds them). Peers: scripts/install-deps.sh bench.
# Usage: bench/archiver/run.sh [--short] [BUILD_DIR]
#   --short  tars of the sources and the test archives in place of the corpora, every size
#            small, one run; the tables are printed but no goal counts (what make test runs)
#   BENCH_CORPUS_DIR  where the first corpus is kept (default ~/.cache/kavrun-bench/corpus;
#                     building it downloads pinned Debian packages, which is slow)
#   BENCH_CORPUS_JA_DIR where the second is kept (default ~/.cache/kavrun-bench/corpus-ja)
#   BENCH_RUNS        runs per figure, the median counts (default 3)
#   BENCH_BIG_MB      size of the big-file memory check in MiB (default 1024, 0: skip)
#   BENCH_RANDOM_MB   size of the incompressible input in MB (default 100, 0: skip)
#   BENCH_SMALL_FILES number of small files packed against tar -czf (default 3000, 0: skip)
#   BENCH_LIST_MEMBERS members of the archive whose listing, test and extraction memory is measured (default 1000000, 0: skip)
#   BENCH_UPDATE_FILES files of the update timed against a fresh add of them (default 1000, 0: skip)
# Each corpus folder is also added as one (`a -x1r1`) against tar piped to
# pigz on four cores. The eight-core row needs eight CPUs to pin to (the first eight this script may run on).
set -eu
short=false
if [ "${1:-}" = "--short" ]; then short=true; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
corpus=${BENCH_CORPUS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kavrun-bench/corpus}
corpusJa=${BENCH_CORPUS_JA_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kavrun-bench/corpus-ja}
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrun-lzh-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -x "$build/bin/kavrun-lha" ] || [ ! -x "$build/bin/kavrun_lzh_bench" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRUN_ARCHIVER_ONLY=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kavrun-lha kavrun_lzh_bench
fi
# The corpora's folders and kinds, as the benchmark's last arguments.
set -- --folder "$corpus/corpus" --folder "$corpusJa/corpus" --kinds "first=$corpus/kinds" --kinds "second=$corpusJa/kinds"
if $short; then
  corpus=$work/short
  mkdir -p "$corpus/kinds"
  tar -cf "$corpus/corpus.tar" -C "$root" src tests/data
  tar -cf "$corpus/kinds/source.tar" -C "$root" src
  tar -cf "$corpus/kinds/archives.tar" -C "$root" tests/data
  set -- --folder "$root/src" --kinds "short=$corpus/kinds"
  BENCH_RUNS=1 BENCH_BIG_MB=0 BENCH_RANDOM_MB=2 BENCH_SMALL_FILES=100 BENCH_LIST_MEMBERS=1000 BENCH_UPDATE_FILES=50
fi
if [ ! -f "$corpus/corpus.tar" ]; then
  echo "building the benchmark corpus in $corpus (downloads packages)..."
  "$root/bench/make-corpus.sh" "$corpus"
fi
if [ ! -d "$corpus/kinds" ]; then
  # The first corpus by kind of data, each kind one tar as the whole is.
  mkdir -p "$corpus/kinds.new"
  kind() {
    name=$1; shift
    tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime='2020-01-01 00:00:00 UTC' \
      -C "$corpus/corpus" -cf "$corpus/kinds.new/$name.tar" "$@"
  }
  kind text files/wamerican-huge files/manpages files/manpages-dev files/miscfiles
  kind source files/tcllib files/autoconf-archive
  kind binaries files/coreutils files/binutils-x86-64-linux-gnu
  kind fonts files/fonts-dejavu-core
  kind log synthetic/text20m.txt
  kind random synthetic/random20m.bin
  mv "$corpus/kinds.new" "$corpus/kinds"
fi
if ! $short && [ ! -d "$corpusJa/kinds" ]; then
  echo "building the second benchmark corpus in $corpusJa (downloads packages)..."
  "$root/bench/make-corpus-ja.sh" "$corpusJa"
fi

"$build/bin/kavrun_lzh_bench" --tool "$build/bin/kavrun-lha" --input "$corpus/corpus.tar" --work "$work" \
  --runs "${BENCH_RUNS:-3}" --big-mb "${BENCH_BIG_MB:-1024}" --random-mb "${BENCH_RANDOM_MB:-100}" \
  --small-files "${BENCH_SMALL_FILES:-3000}" --list-members "${BENCH_LIST_MEMBERS:-1000000}" \
  --update-files "${BENCH_UPDATE_FILES:-1000}" "$@"
if $short; then echo "goals not checked (--short)"; fi
