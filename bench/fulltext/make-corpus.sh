#!/bin/bash
# Builds the content-search corpus: Japanese and English documents from Debian
# packages (scripts/install-deps.sh bench installs them), in the encodings and
# formats a Japanese office's store holds.
#
# Usage: make-corpus.sh OUTDIR [--short]
#   OUTDIR/files/man-ja/     Japanese man pages (manpages-ja, manpages-ja-dev), a third
#                            each in UTF-8, code page 932 and EUC-JP
#   OUTDIR/files/man-en/     English man pages (manpages, manpages-dev and what else is installed)
#   OUTDIR/files/reference/  the Debian Reference in Japanese and English (HTML)
#   OUTDIR/files/dict/       EDICT and SKK-JISYO.L cut in pieces (EUC-JP, as shipped)
#   OUTDIR/files/csv/        CSV tables made from EDICT (UTF-8 and code page 932)
#   OUTDIR/files/office/     PDF, .docx, .odt and .xlsx made from some of the above
# --short: a small corpus from this repository's own help and sources, for CI
# (needs none of the packages).
set -euo pipefail
export LC_ALL=C.UTF-8
OUT=${1:?usage: make-corpus.sh OUTDIR [--short]}
short=${2:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$here/$build ;; esac
rm -rf "$OUT"
mkdir -p "$OUT/files" "$OUT/text"
OUT=$(cd "$OUT" && pwd)

# Writes stdin to a file in one of three encodings, by the number given.
encode() {  # number path
  case $(( $1 % 3 )) in
    0) cat > "$2" ;;
    1) iconv -c -f UTF-8 -t CP932 > "$2" ;;
    2) iconv -c -f UTF-8 -t EUC-JP-MS > "$2" ;;
  esac
}

if [ "$short" = "--short" ]; then
  i=0
  for f in "$here"/resources/help/*.html "$here"/resources/Kvr.html; do
    [ -f "$f" ] || continue
    mkdir -p "$OUT/files/help"
    cp "$f" "$OUT/files/help/"
    sed -e 's/<[^>]*>//g' "$f" | encode $i "$OUT/files/help/$(basename "$f" .html).txt"
    sed -e 's/<[^>]*>//g' "$f" > "$OUT/text/$(basename "$f" .html).txt"
    i=$((i + 1))
  done
  mkdir -p "$OUT/files/src"
  find "$here/src/workspace" -name '*.cpp' | sort | head -40 | while read -r f; do cp "$f" "$OUT/files/src/"; done
else
  i=0
  find /usr/share/man/ja -name '*.gz' | sort | while read -r f; do
    rel=${f#/usr/share/man/ja/}
    mkdir -p "$OUT/files/man-ja/$(dirname "$rel")"
    zcat "$f" | encode $i "$OUT/files/man-ja/${rel%.gz}.txt"
    if [ $((i % 12)) -eq 0 ]; then zcat "$f" > "$OUT/text/ja-$i.txt"; fi
    i=$((i + 1))
  done
  # English man pages up to about 45 MB of text.
  total=0
  # (from a list in a file: a pipe from sort would end in SIGPIPE at the break)
  find /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man5 /usr/share/man/man8 -name '*.gz' | sort \
    > "$OUT/man-en.list"
  while read -r f; do
    [ "$total" -lt 45000000 ] || break
    rel=${f#/usr/share/man/}
    mkdir -p "$OUT/files/man-en/$(dirname "$rel")"
    zcat "$f" > "$OUT/files/man-en/${rel%.gz}.txt" 2>/dev/null || continue
    total=$((total + $(stat -c %s "$OUT/files/man-en/${rel%.gz}.txt")))
    if [ $((total / 3000000)) -ne $(((total - $(stat -c %s "$OUT/files/man-en/${rel%.gz}.txt")) / 3000000)) ]; then
      cp "$OUT/files/man-en/${rel%.gz}.txt" "$OUT/text/en-$(basename "$rel" .gz).txt"
    fi
  done < "$OUT/man-en.list"
  rm "$OUT/man-en.list"
  mkdir -p "$OUT/files/reference"
  cp /usr/share/debian-reference/*.ja.html /usr/share/debian-reference/*.en.html "$OUT/files/reference/" 2>/dev/null || true
  mkdir -p "$OUT/files/dict"
  split -C 200k -d -a 3 --additional-suffix=.txt /usr/share/edict/edict "$OUT/files/dict/edict-"
  split -C 200k -d -a 3 --additional-suffix=.txt /usr/share/skk/SKK-JISYO.L "$OUT/files/dict/skk-"
  # CSV tables: number, headword, reading, first meaning.
  mkdir -p "$OUT/files/csv"
  iconv -c -f EUC-JP -t UTF-8 /usr/share/edict/edict | tail -n +2 |
    awk -F'/' '{ split($1, h, " "); r = h[2]; gsub(/[][]/, "", r); m = $2; gsub(/,/, ";", m);
                 printf "%d,%s,%s,%s\n", NR, h[1], r, m }' |
    split -l 4000 -d -a 3 --additional-suffix=.csv - "$OUT/files/csv/words-"
  n=0
  for f in "$OUT"/files/csv/*.csv; do
    if [ $((n % 2)) -eq 1 ]; then iconv -c -f UTF-8 -t CP932 "$f" > "$f.932" && mv "$f.932" "$f"; fi
    if [ $((n % 8)) -eq 0 ]; then cp "$f" "$OUT/text/"; fi
    n=$((n + 1))
  done
fi

QT_QPA_PLATFORM=offscreen "$build/bin/bench_fulltext" documents "$OUT"
mv "$OUT/office" "$OUT/files/office"
du -sh "$OUT/files"
