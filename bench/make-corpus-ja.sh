#!/bin/bash
# Rebuild the second LZH benchmark corpus deterministically on Debian 12
# (bookworm, amd64): Japanese documents of the kinds a document store keeps,
# unlike the first corpus (English text, binaries, a log), so a goal tuned on
# one is checked on the other.
#
# Usage: make-corpus-ja.sh OUTDIR
# Produces:
#   OUTDIR/corpus/KIND/...     the files, one folder per kind of data:
#     text          Japanese manual pages (roff) and plain-text documentation, UTF-8
#     html          Japanese HTML documentation
#     xml           Japanese Mallard help pages (XML)
#     dict          dictionaries in EUC-JP (SKK, EDICT) and a binary one (KAKASI)
#     csv           the IPA dictionary's word lists, CSV in EUC-JP
#     office-cp932  generated office data in code page 932 (CSV ledgers, daily reports with CRLF)
#     office-eucjp  generated office data in EUC-JP (staff lists, fixed-width reports)
#     source        Ruby and JavaScript sources with Japanese comments and messages
#     pdf           Japanese PDF documents
#     images        JPEG wallpapers and PNG screenshots (already compressed)
#   OUTDIR/kinds/KIND.tar      GNU tar of each kind's folder (sorted, fixed owner/mtime)
#   OUTDIR/corpus.sha256       per-file sha256 manifest
# and prints the sha256 of the manifest.
#
# The content depends only on the pinned .deb versions below (fetched with
# `apt-get download`, verified by sha256), not on what is installed locally.
# Needs: apt-get (with `apt-get update` done), dpkg-deb, gzip, tar, perl.
set -euo pipefail
export LC_ALL=C TZ=UTC
EXPECTED_MANIFEST_SHA256=2b936601ec80976be1aeefa5f5bae07cace7359be7d61126e1ced93b0e62f335

OUT=${1:?usage: make-corpus-ja.sh OUTDIR}
mkdir -p "$OUT"; OUT=$(cd "$OUT" && pwd)
DEBS=$OUT/debs
C=$OUT/corpus
X=$OUT/extracted
mkdir -p "$DEBS"

# package=version  sha256 of the .deb   (bookworm main; none has had a deb12uN update)
PKGS="
manpages-ja=0.5.0.0.20221215+dfsg-1      4d270e9a1e83be4de0c072a110892a17dc9caa4b501257324006ac28d82c5743
debian-reference-ja=2.100                f67140e0b994409413bd5fcc8dfcce832445c99d724401f0275fa238daf30325
debian-handbook=11.20220922              3d5dbeac1f1afc9c094eab9d0f701f6ecff99c4927d5a4794cf6c85678134faa
debian-history=2.28                      ae364cdfd075bf6a08ca8f5105b44db7093e3b201c95d3b70a863b8849c6a082
gnome-user-docs=43.0-2                   0d635a840747958ca84da778b40d341f1155603851f922c9a171f5a181d6a39f
skkdic=20230109-1                        b20f505f685f4c46eb8815ac0efab133536f345ccbb99991adc423274a01a4a3
edict=2021.02.03-1                       f1d50611cd5486d30a4bdd56447bcfa1ee5084da7909340f5da3e1abc0b97b3b
kakasi-dic=2.3.6-4.1                     3a04a3cf197874173434a95b5ff1cd44fa683346fd9178abeb0fd739090f009c
mecab-ipadic=2.7.0-20070801+main-3       2a59bb65193b605cec3e5540e69e7d3ce8db4624744f8686f419aa0cf3f327f2
tdiary-core=5.2.3-2                      c8a9b15376076293e5338ea0df097433ed73eb4f3fcf7ee4a4b86820aa5aa6b3
tdiary-contrib=5.2.3-1                   8e2b3a25c93218e6f51646b258bb878554451daaa2eb8533ba20482b53e1c600
plasma-workspace-wallpapers=4:5.27.5-2   32cd18b71c8c938a18b3b351f217c02ac590e323caa3cf322fbb875ce8892f8b
"
PKGS=$(printf '%s\n' "$PKGS" | sed '/^$/d')

# 1. fetch pinned .debs (an epoch "N:" is not part of the file name)
cd "$DEBS"
debOf() { ls "${1}"_"${2#*:}"_*.deb 2>/dev/null | head -1 || true; }
while read -r pv sha; do
  p=${pv%%=*}; v=${pv#*=}
  f=$(debOf "$p" "$v")
  if [ -z "$f" ]; then
    apt-get download "$pv" >/dev/null 2>&1 || {
      echo "ERROR: cannot download $pv (version gone from the archive?)." >&2
      echo "       Edit PKGS to the current version; the manifest sha256 will then differ." >&2
      exit 1; }
    # apt names the file with the epoch escaped ("4%3a5.27.5-2"); keep the plain name.
    for g in "${p}"_*.deb; do
      case "$g" in *%3a*) mv "$g" "${g/*%3a/${p}_}" ;; esac
    done
    f=$(debOf "$p" "$v")
  fi
  echo "$sha  $f" | sha256sum -c --quiet - || { echo "ERROR: $f sha256 mismatch" >&2; exit 1; }
done <<<"$PKGS"

# 2. extract every package into its own folder
rm -rf "$X" "$C"; mkdir -p "$X" "$C"
while read -r pv _; do
  p=${pv%%=*}; v=${pv#*=}
  mkdir -p "$X/$p"
  dpkg-deb --fsys-tarfile "$DEBS/$(debOf "$p" "$v")" | tar -x -C "$X/$p" --no-same-owner
done <<<"$PKGS"
find "$X" ! -type f ! -type d -delete  # symlinks (the wallpapers' other sizes)

# take KIND SOURCE...: copies the regular files below each SOURCE (a path in
# $X) into $C/KIND, keeping their paths from the package's folder on.
take() {
  local kind=$1; shift
  local s
  for s in "$@"; do
    (cd "$X" && find "$s" -type f -print0) | (cd "$X" && xargs -0 -r cp --parents -t "$C/$kind")
  done
}
mkdir -p "$C"/{text,html,xml,dict,csv,office-cp932,office-eucjp,source,pdf,images}
take text manpages-ja/usr/share/man/ja debian-reference-ja/usr/share/debian-reference/debian-reference.ja.txt.gz
(cd "$X" && find debian-history -name '*.ja.txt' -print0 | xargs -0 -r cp --parents -t "$C/text")
take html debian-reference-ja/usr/share/debian-reference debian-handbook/usr/share/doc/debian-handbook/html/ja-JP
(cd "$X" && find debian-history -name '*.ja.html' -print0 | xargs -0 -r cp --parents -t "$C/html")
take xml gnome-user-docs/usr/share/help/ja
take dict skkdic/usr/share/skk edict/usr/share/edict kakasi-dic/usr/share/kakasi
take csv mecab-ipadic/usr/share/mecab/dic/ipadic
take source tdiary-core/usr/share/tdiary tdiary-contrib/usr
(cd "$X" && find debian-reference-ja debian-history -name '*.ja.pdf' -print0 | xargs -0 -r cp --parents -t "$C/pdf")
(cd "$X" && find plasma-workspace-wallpapers -name '*.jpg' -print0 | xargs -0 -r cp --parents -t "$C/images")
(cd "$X" && find debian-handbook/usr/share/doc/debian-handbook/html/ja-JP gnome-user-docs/usr/share/help/ja \
   -name '*.png' -print0 | xargs -0 -r cp --parents -t "$C/images")
# Each kind holds only its own: the folders taken whole bring others along.
find "$C/html" -type f ! -name '*.html' ! -name '*.css' -delete
find "$C/xml" -type f ! -name '*.page' ! -name '*.xml' -delete
find "$C/csv" -type f ! -name '*.csv' -delete
find "$C/source" -type f ! -name '*.rb' ! -name '*.js' ! -name '*.erb' ! -name '*.rhtml' -delete
find "$C" -path '*/usr/share/doc/*/copyright' -delete
find "$C" -type f -name '*.gz' -print0 | xargs -0 -r gzip -d -f
rm -rf "$X"

# 3. generated office data: ledgers, staff lists and daily reports, from the
# IPA dictionary's names, places and nouns (a fixed PRNG), in code page 932
# with CRLF as Windows programs write them, and in EUC-JP.
perl -e '
  use strict; use warnings; use utf8; use Encode qw(decode encode);
  my ($dic, $out) = @ARGV;
  my $x = 20240601; sub r { $x = ($x * 16807) % 2147483647; return $x % $_[0]; }
  # Words both encodings hold as they stand (none that reads back as another text).
  sub words { my ($file, $want) = @_; my @w;
    open my $f, "<", "$dic/$file" or die "$file: $!";
    while (my $line = <$f>) {
      my @c = split /,/, decode("euc-jp", $line);
      next unless $want->(@c);
      my $s = $c[0];
      my $keep = Encode::FB_CROAK | Encode::LEAVE_SRC;
      my $ok = eval { encode("cp932", $s, $keep); encode("euc-jp", $s, $keep); 1 };
      push @w, [$s, $c[11] // $s] if $ok && decode("cp932", encode("cp932", $s)) eq $s;
    }
    return [sort { $a->[0] cmp $b->[0] } @w]; }
  my $family = words("Noun.name.csv", sub { $_[6] eq "人名" && $_[7] eq "姓" });
  my $given = words("Noun.name.csv", sub { $_[6] eq "人名" && $_[7] eq "名" });
  my $place = words("Noun.place.csv", sub { 1 });
  my $org = words("Noun.org.csv", sub { 1 });
  my $noun = words("Noun.csv", sub { length($_[0]) >= 2 });
  my $verbal = words("Noun.verbal.csv", sub { length($_[0]) >= 2 });
  sub pick { my $a = $_[0]; return $a->[r(scalar @$a)]; }
  my @dept = ("営業部", "経理部", "総務部", "開発部", "製造部", "品質管理部", "人事部", "購買部");
  my @unit = ("個", "箱", "本", "枚", "台", "式", "ケース");
  my @note = ("", "", "", "至急", "分納", "返品あり", "見積済", "請求書別送");
  my @week = ("月", "火", "水", "木", "金", "土", "日");
  sub file { my ($name, $enc, $eol, $text) = @_; $text =~ s/\n/$eol/g;
    open my $f, ">:raw", "$out/$name" or die "$name: $!"; print $f encode($enc, $text, Encode::FB_CROAK); close $f; }
  # Ledgers: a month of sales slips each, 24 months.
  for my $m (0 .. 23) {
    my ($y, $mo) = (2022 + int($m / 12), 1 + $m % 12);
    my $t = "日付,伝票番号,得意先コード,得意先名,所在地,商品コード,商品名,数量,単位,単価,金額,担当者,備考\n";
    for my $i (1 .. 6000) {
      my $q = 1 + r(50); my $p = 100 * (1 + r(300));
      $t .= sprintf("%04d/%02d/%02d,%06d,C%05d,株式会社%s,%s県%s市,P%05d,%s%s,%d,%s,%d,%d,%s %s,%s\n",
        $y, $mo, 1 + r(28), $m * 10000 + $i, r(3000), pick($org)->[0], pick($place)->[0], pick($place)->[0],
        r(20000), pick($noun)->[0], pick($verbal)->[0], $q, $unit[r(scalar @unit)], $p, $q * $p,
        pick($family)->[0], pick($given)->[0], $note[r(scalar @note)]);
    }
    file(sprintf("uriage_%04d%02d.csv", $y, $mo), "cp932", "\r\n", $t);
  }
  # Daily reports of a department, a year each.
  for my $d (0 .. $#dept) {
    my $t = "";
    for my $day (0 .. 359) {
      my ($who, $name) = (pick($family), pick($given));
      $t .= sprintf("■%s 業務日報　%d月%d日（%s）\n報告者：%s %s（%s %s）\n\n【本日の業務】\n",
        $dept[$d], 1 + int($day / 30), 1 + $day % 30, $week[$day % 7], $who->[0], $name->[0], $who->[1], $name->[1]);
      for (1 .. 3 + r(4)) {
        $t .= sprintf("・%sの%sについて、%s様と%sを行いました。\n", pick($noun)->[0], pick($verbal)->[0],
          pick($family)->[0], pick($verbal)->[0]);
      }
      $t .= sprintf("\n【明日の予定】\n・%s%sの%s\n\n【所感】\n%sは%sのため、%sが必要です。\n\n",
        pick($place)->[0], pick($org)->[0], pick($verbal)->[0], pick($noun)->[0], pick($verbal)->[0], pick($verbal)->[0]);
    }
    file(sprintf("nippou_%02d.txt", $d), "cp932", "\r\n", $t);
  }
  # Staff lists with readings and addresses.
  for my $k (0 .. 3) {
    my $t = "社員番号,氏名,フリガナ,所属,入社年月日,郵便番号,住所,電話番号\n";
    for my $i (1 .. 15000) {
      my ($f, $g) = (pick($family), pick($given));
      $t .= sprintf("%05d,%s %s,%s %s,%s,%04d-%02d-%02d,%03d-%04d,%s県%s市%s%d-%d-%d,0%d-%04d-%04d\n",
        $k * 20000 + $i, $f->[0], $g->[0], $f->[1], $g->[1], $dept[r(scalar @dept)], 1980 + r(44), 1 + r(12), 1 + r(28),
        r(1000), r(10000), pick($place)->[0], pick($place)->[0], pick($place)->[0], 1 + r(9), 1 + r(30), 1 + r(20),
        1 + r(9), r(10000), r(10000));
    }
    file("meibo_$k.csv", "euc-jp", "\n", $t);
  }
  # Fixed-width inventory reports, columns padded with full-width spaces.
  for my $k (0 .. 5) {
    my $t = "";
    for my $page (1 .. 150) {
      $t .= sprintf("　　　　　　　　在庫一覧表　　　第%d期　　　%d頁\n%s\n", 30 + $k, $page, "─" x 40);
      for (1 .. 50) {
        my $n = pick($noun)->[0] . pick($verbal)->[0];
        $n = substr($n . ("　" x 12), 0, 12);
        $t .= sprintf("P%05d　%s　%8d　%8d　%s\n", r(20000), $n, r(100000), r(5000), $dept[r(scalar @dept)]);
      }
      $t .= "\f";
    }
    file("zaiko_$k.txt", "euc-jp", "\n", $t);
  }' "$C/csv/mecab-ipadic/usr/share/mecab/dic/ipadic" "$C/office-cp932"
mv "$C"/office-cp932/meibo_*.csv "$C"/office-cp932/zaiko_*.txt "$C/office-eucjp/"

# 4. normalise metadata, manifest, one tar per kind
find "$C" -type d -exec chmod 0755 {} +
find "$C" -type f -exec chmod 0644 {} +
find "$C" -exec touch -h -d '2020-01-01 00:00:00 UTC' {} +
cd "$C"
find . -type f | sort | xargs -d '\n' sha256sum > "$OUT/corpus.sha256"
rm -rf "$OUT/kinds"; mkdir -p "$OUT/kinds"
echo "per kind:"
for k in *; do
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
      --mtime='2020-01-01 00:00:00 UTC' -C "$C" -cf "$OUT/kinds/$k.tar" "$k"
  printf "  %-14s %6d files %10d bytes\n" "$k" "$(find "$k" -type f | wc -l)" "$(stat -c %s "$OUT/kinds/$k.tar")"
done
echo "corpus: $(find . -type f | wc -l) files, $(cat "$OUT"/kinds/*.tar | wc -c) bytes of tar"
manifest=$(sha256sum < "$OUT/corpus.sha256" | cut -d' ' -f1)
echo "sha256 manifest: $manifest"
if [ "$manifest" = "$EXPECTED_MANIFEST_SHA256" ]; then
  echo "OK: matches the reference corpus"
else
  echo "WARNING: differs from the reference corpus (expected manifest $EXPECTED_MANIFEST_SHA256)"; exit 2
fi
