#!/bin/sh
# Installs the Debian packages Kavrun needs, and only those that are missing.
#   scripts/install-deps.sh build   compiler, CMake, Qt, SQLite, libpq, poppler, libarchive, libxml2, zstd, fonts,
#                                   translations
#   scripts/install-deps.sh test    build + test tools, clang, the LZH peers (file-roller and unar
#                                   among them), the package checkers (lintian, appstream),
#                                   a PostgreSQL server and openssl (the shared store's TLS test
#                                   makes its certificates), antiword and catdoc (python3-xlwt writes
#                                   their test's workbook), and, since make test
#                                   also runs the fuzz targets and every benchmark briefly, clang's
#                                   libFuzzer and the benchmark peers (jlha, pigz, libdeflate-gzip,
#                                   hyperfine, recoll)
#   scripts/install-deps.sh bench   test + the documents of the content-search corpus and
#                                   what builds the corpora (perl with Encode::JP, openssl)
#   scripts/install-deps.sh fuzz    build + clang with libFuzzer
#   scripts/install-deps.sh docs    build + Xvfb, xdotool and ImageMagick for scripts/screenshots.sh
set -eu
level=${1:-build}

build="build-essential make file cmake pkg-config qt6-base-dev libsqlite3-dev libpq-dev libpoppler-cpp-dev libarchive-dev libxml2-dev libzstd-dev libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic"
test="libgtest-dev postgresql openssl clang clang-format xvfb xauth xdotool lhasa libarchive-tools 7zip unar file-roller dbus dbus-daemon lintian appstream tzdata antiword catdoc python3-xlwt"
bench="jlha-utils hyperfine gzip time pigz libdeflate-tools recoll"
corpora="perl openssl manpages manpages-dev manpages-ja manpages-ja-dev debian-reference-ja debian-reference-en edict skkdic"
fuzz="clang libclang-rt-14-dev"
docs="xvfb xauth xdotool imagemagick"

case "$level" in
  build) wanted="$build" ;;
  test)  wanted="$build $test $bench $fuzz" ;;
  bench) wanted="$build $test $bench $fuzz $corpora" ;;
  fuzz)  wanted="$build $test $fuzz" ;;
  docs)  wanted="$build $docs" ;;
  *) echo "usage: $0 build|test|bench|fuzz|docs" >&2; exit 2 ;;
esac

missing=""
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $pkg"
  fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing"
$sudo apt-get -o DPkg::Lock::Timeout=900 update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends $missing
