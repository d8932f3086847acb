#!/bin/bash
# Builds content search's second corpus, unlike the first (make-corpus.sh), so
# that a goal tuned on one is checked on the other: the archiver benchmark's
# Japanese office corpus (bench/make-corpus-ja.sh, described in bench/CORPUS.md:
# twelve pinned Debian packages and generated ledgers, daily reports, staff
# lists and inventory reports in code page 932 with CRLF and in EUC-JP, real
# PDFs, Mallard XML, Ruby and JavaScript sources, JPEG and PNG images and a
# binary dictionary), plus the document kinds the first corpus lacks, made from
# its generated office data: .pptx, .odp, .ods, RTF in code page 932 and UTF-16
# text with and without a byte order mark.
#
# Usage: make-corpus-second.sh OUTDIR [--short]
#   OUTDIR/files/              the documents (make-corpus-ja.sh's folders by kind, and office/)
#   OUTDIR/ja/                 make-corpus-ja.sh's output; its .debs are kept there between runs
# --short: a small corpus from this repository's own documents and tests, for CI
# (downloads nothing).
set -euo pipefail
export LC_ALL=C.UTF-8
OUT=${1:?usage: make-corpus-second.sh OUTDIR [--short]}
short=${2:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$here/$build ;; esac
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
rm -rf "$OUT/files" "$OUT/text" "$OUT/office"
mkdir -p "$OUT/text"

if [ "$short" = "--short" ]; then
  mkdir -p "$OUT/files/docs"
  i=0
  for f in "$here"/*.md "$here"/docs/man/*; do
    [ -f "$f" ] || continue
    case $((i % 3)) in
      0) cp "$f" "$OUT/files/docs/" ;;
      1) iconv -c -f UTF-8 -t CP932 "$f" | sed 's/$/\r/' > "$OUT/files/docs/$(basename "$f")" ;;
      2) iconv -c -f UTF-8 -t EUC-JP-MS "$f" > "$OUT/files/docs/$(basename "$f")" ;;
    esac
    cp "$f" "$OUT/text/"
    i=$((i + 1))
  done
  cp "$here"/docs/*.png "$OUT/files/docs/"  # images: no text
  mkdir -p "$OUT/files/tests"
  find "$here/tests/text" "$here/tests/workspace" -name '*.cpp' 2>/dev/null | sort | head -30 |
    while read -r f; do cp "$f" "$OUT/files/tests/"; done
else
  # make-corpus-ja.sh exits 2 when the corpus differs from its reference one
  # (a package's version moved on); it is still a corpus unlike the first.
  status=0
  "$here/bench/make-corpus-ja.sh" "$OUT/ja" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 2 ]
  mv "$OUT/ja/corpus" "$OUT/files"
  # The sources of the other kinds: the generated office data, in UTF-8.
  for f in "$OUT"/files/office-cp932/nippou_*.txt "$OUT"/files/office-cp932/uriage_2022*.csv; do
    iconv -f CP932 -t UTF-8 "$f" | tr -d '\r' > "$OUT/text/$(basename "$f")"
  done
  for f in "$OUT"/files/office-eucjp/zaiko_*.txt; do
    iconv -f EUC-JP -t UTF-8 "$f" | tr -d '\f' > "$OUT/text/$(basename "$f")"
  done
fi

QT_QPA_PLATFORM=offscreen "$build/bin/bench_fulltext" documents "$OUT" --other-kinds
mv "$OUT/office" "$OUT/files/office"
du -sh "$OUT/files"
