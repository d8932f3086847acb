#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each for
# FUZZ_SECONDS (default 180), seeded with the archives of the LZH corpus.
# The tree file and settings file targets need Qt, so they build in a second
# directory, build-fuzz-qt, seeded with the tree file fixtures and
# fuzz/corpus/settings. Findings (crash-*, timeout-*, oom-*) land in
# <build>/findings/<target>/. WERROR=ON (as make test passes it in CI) makes
# warnings fail the build, as in every other build of make test.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-180}
corpus=${KAVRUN_LZH_CORPUS:-$root/tests/data/lzh}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
werror=${WERROR:-OFF}

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DKAVRUN_ARCHIVER_ONLY=ON -DKAVRUN_FUZZ=ON -DBUILD_TESTING=OFF -DKAVRUN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRUN_WERROR="$werror" \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "$jobs"

status=0
# fuzz_one <target> <seed directory> [libFuzzer options...]
fuzz_one() {
  target=$1 seeds=$2
  shift 2
  name=$(basename "$target")
  findings="$(dirname "$(dirname "$target")")/findings/$name"
  mkdir -p "$findings"
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=131072 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$seeds"; then
    echo "run.sh: $name found a failure; see $findings" >&2
    status=1
  fi
}

for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="$build/fuzz-corpus/$name"
  mkdir -p "$seeds"
  if [ -d "$root/fuzz/corpus/$name" ]; then
    # Seeds of the target's own form (the recipe target's recipes).
    cp -n "$root/fuzz/corpus/$name"/* "$seeds"/
  elif [ -d "$corpus" ]; then
    find "$corpus" -type f \( -name '*.lzh' -o -name '*.lzs' \) -size -100k -exec cp -n {} "$seeds"/ \;
  else
    echo "run.sh: no LZH corpus at $corpus, starting from nothing" >&2
  fi
  case $name in
    # Its members run to 3 MiB: -lhx- -z takes up to about 40 s an encode under ASan, and a
    # member read in pieces is encoded twice.
    fuzz_codec_recipe) fuzz_one "$target" "$seeds" -timeout=120 ;;
    *) fuzz_one "$target" "$seeds" ;;
  esac
done

qt_build=${FUZZ_QT_BUILD:-$root/build-fuzz-qt}
CC=clang CXX=clang++ cmake -S "$root" -B "$qt_build" \
  -DKAVRUN_ARCHIVER_ONLY=OFF -DKAVRUN_FUZZ=ON -DBUILD_TESTING=OFF -DKAVRUN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRUN_WERROR="$werror" \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$qt_build" -j "$jobs" --target fuzz_tree_file fuzz_settings_file fuzz_document_text
mkdir -p "$qt_build/fuzz-corpus/fuzz_tree_file" "$qt_build/fuzz-corpus/fuzz_settings_file"
cp "$root"/tests/tree/data/*.kvr "$qt_build/fuzz-corpus/fuzz_tree_file/"
cp "$root"/fuzz/corpus/settings/* "$qt_build/fuzz-corpus/fuzz_settings_file/"
fuzz_one "$qt_build/bin/fuzz_tree_file" "$qt_build/fuzz-corpus/fuzz_tree_file"
fuzz_one "$qt_build/bin/fuzz_settings_file" "$qt_build/fuzz-corpus/fuzz_settings_file" \
  -dict="$root/fuzz/settings.dict"
# Seeds of the document readers: the first byte picks the format (see the target).
text_seeds="$qt_build/fuzz-corpus/fuzz_document_text"
mkdir -p "$text_seeds"
printf '\000\x8c\xa9\x90\xcf\r\n' > "$text_seeds/cp932"
printf '\001<html><meta charset="euc-jp"><p>\xb8\xab</p></html>' > "$text_seeds/html"
printf '\002<?xml version="1.0"?><a>&lt;b&gt;</a>' > "$text_seeds/xml"
printf '\003{\\rtf1\\ansicpg932 \\u35373? {\\*\\x y}\\'"'"'8c\\'"'"'5f\\par}' > "$text_seeds/rtf"
printf '\010%%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%%%EOF\n' > "$text_seeds/pdf"
fuzz_one "$qt_build/bin/fuzz_document_text" "$text_seeds"
exit $status
