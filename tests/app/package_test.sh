#!/bin/sh
# The Debian package built from a build tree: it holds both programs, their
# manual pages, the help, the menu entry, the icon, the AppStream metainfo,
# the copyright file and the changelogs, and nothing of the build's libraries
# or headers; it names each package it depends on once, and what the programs
# load, and recommends the converters of old Office files; lintian finds no
# error or warning but the placeholder contact address, and appstreamcli
# passes the metainfo; the program it carries starts as an ordinary user,
# keeping its files in that user's data directory.
#
#   tests/app/package_test.sh <build directory> <AppStream id>
set -eu

build=$(cd "$1" && pwd)
app_id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

# A private output directory, so a `make package` running at the same time
# keeps its own files.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb=$(ls "$work"/out/kavrun_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no kavrun_*.deb in the output of cpack"

[ "$(dpkg-deb -f "$deb" Package)" = kavrun ] || fail "package name is not kavrun"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/kavrun /usr/bin/kavrun-lha /usr/share/kavrun/help/Kvr.html /usr/share/applications/kavrun.desktop \
            /usr/share/icons/hicolor/scalable/apps/kavrun.svg /usr/share/man/man1/kavrun.1.gz \
            /usr/share/man/man1/kavrun-lha.1.gz /usr/share/doc/kavrun/copyright /usr/share/doc/kavrun/changelog.gz \
            /usr/share/doc/kavrun/changelog.Debian.gz "/usr/share/metainfo/$app_id.metainfo.xml"; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
if grep -E '\.(h|a|cmake)$|/include/' "$work/contents" >&2; then
  fail "the package carries build files"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$work/depends"
for pkg in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 fonts-ipafont-gothic qt6-translations-l10n libsqlite3-0; do
  grep -qx "$pkg" "$work/depends" || fail "Depends lacks $pkg: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in antiword catdoc; do
  echo "$recommends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$pkg" || fail "Recommends lacks $pkg: $recommends"
done
twice=$(sort "$work/depends" | uniq -d)
[ -z "$twice" ] || fail "Depends names $twice more than once: $depends"

# The text a package manager shows; lintian counts only the extended lines.
dpkg-deb -f "$deb" Description | awk 'length > 80 { bad = 1; print } END { exit bad }' >&2 ||
  fail "the description has lines over 80 columns"

# The package as Debian's checker sees it: no error or warning but the
# contact address, a placeholder until the project has a public one.
if command -v lintian >/dev/null && command -v appstreamcli >/dev/null; then
  # --fail-on none: the tags are judged below; a status other than 0 is lintian's own failure.
  status=0
  lintian --pedantic --fail-on none "$deb" >"$work/lintian.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$work/lintian.log" >&2; fail "lintian ended with status $status"; }
  if grep -E '^(E|W): ' "$work/lintian.log" | grep -Ev '^E: kavrun: bogus-mail-host(-in-debian-changelog)? ' >&2; then
    fail "lintian reports the lines above"
  fi
else
  echo "package_test: lintian or appstreamcli is missing (scripts/install-deps.sh test installs them)" >&2
  exit 77
fi

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli refuses the metainfo"; }
appstreamcli validate-tree --no-net "$work/root" >"$work/appstream-tree.log" 2>&1 ||
  { cat "$work/appstream-tree.log" >&2; fail "appstreamcli refuses the installed tree (metainfo, menu entry, icon)"; }
for page in kavrun kavrun-lha; do
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -q '^\.TH ' ||
    fail "the manual page $page.1 is not a manual page"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$work/root/usr/share/doc/kavrun/copyright" || fail "the copyright file is not machine-readable"
desktop="$work/root/usr/share/applications/kavrun.desktop"
grep -qx 'Exec=kavrun' "$desktop" || fail "the menu entry does not start kavrun"
grep -qx 'Icon=kavrun' "$desktop" || fail "the menu entry does not name the kavrun icon"

# Every library the installed program needs resolves on this machine.
if ldd "$work/root/usr/bin/kavrun" | grep -q 'not found'; then
  ldd "$work/root/usr/bin/kavrun" >&2
  fail "the program needs a library that is not installed"
fi

# Start it as an ordinary user, for whom its directory is read-only: it must
# come up and stay up (it would end at once on a failure), and take the
# per-user data directory for its files. Root may write everywhere, so the
# run drops to the user "nobody" where it can.
user_home="$work/home"
mkdir -p "$user_home/runtime"
chmod 700 "$user_home/runtime"
run_as=""
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod -R a+rX "$work"
  chown -R 65534:65534 "$user_home"
  chmod -R a-w "$work/root"
  run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
ls -A "$work/root/usr/bin" >"$work/bin-before"
status=0
env -i PATH=/usr/bin:/bin HOME="$user_home" XDG_RUNTIME_DIR="$user_home/runtime" QT_QPA_PLATFORM=offscreen \
  LANG=C.UTF-8 $run_as timeout 6 "$work/root/usr/bin/kavrun" >"$work/run.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  cat "$work/run.log" >&2
  fail "the installed program ended with status $status instead of running"
fi
if [ -n "$run_as" ]; then
  [ -d "$user_home/.local/share/Kavrun/Kavrun" ] || fail "the installed program did not take its per-user data directory"
  if ! ls -A "$work/root/usr/bin" | cmp -s - "$work/bin-before"; then
    ls -A "$work/root/usr/bin" >&2
    fail "the installed program wrote beside itself"
  fi
fi
echo "package_test: $(basename "$deb") ok"
