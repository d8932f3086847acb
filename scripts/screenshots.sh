#!/bin/sh
# The README's pictures, taken from the real program under Xvfb: a small store
# (a folder tree, two archives written by kavrun-lha) in a program directory
# of its own, an archive node clicked, then 文書の検索 with a word typed.
#
#   scripts/install-deps.sh docs && scripts/screenshots.sh [build directory]
#
# Writes docs/first-steps.png and docs/find.png from the build's kavrun and
# kavrun-lha, on an Xvfb display of its own (1024 x 768, IPA Gothic).
set -eu

build=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${KAVRUN_SCREENSHOT_DISPLAY:-}" ]; then
  exec env KAVRUN_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
pid=""
program="$work/program"
mkdir -p "$program" "$work/home/runtime" "$work/docs/見積書" "$work/docs/契約書"
chmod 700 "$work/home/runtime"
cp "$build/bin/kavrun" "$build/bin/Kvr.html" "$program/"

# Documents, checked in as check-in does: one "a" per file, the folder as base.
for name in 見積書_A社_2024.txt 見積書_B社_2024.txt 見積条件.txt; do
  printf '%s\n' "$name" >"$work/docs/見積書/$name"
done
for name in 見積書_A社_2025.txt 見積書_C社_2025.txt; do
  printf '%s\n' "$name" >"$work/docs/契約書/$name"
done
for file in "$work"/docs/見積書/*; do
  "$build/bin/kavrun-lha" a -x1r0 "$program/#0000001.LZH" "$work/docs/見積書/" "$file" >/dev/null
done
for file in "$work"/docs/契約書/*; do
  "$build/bin/kavrun-lha" a -x1r0 "$program/#0000002.LZH" "$work/docs/契約書/" "$file" >/dev/null
done

# The tree file: 128-byte slots, text fields in code page 932 padded with blanks.
field() { printf '%s' "$1" | iconv -f UTF-8 -t CP932 | { cat; printf '%*s' "$2" ''; } | head -c "$2"; }
record() { # parent text key image selected
  printf '\007\000\000\000'
  field root 20; field "$1" 20; field "$2" 30; field "$3" 20
  printf "\\$(printf %03o "$4")\\$(printf %03o "$5")"
  printf '%32s' ''
}
{
  record OYA root A1 4 4
  record A1 営業部 B0000001 1 2
  record B0000001 見積書 C0000002 1 2
  record C0000002 "見積書 No.1" '#0000001' 3 3
  record C0000002 "見積書 No.2" '#0000002' 3 3
  record B0000001 契約書 C0000003 1 2
  record A1 総務部 B0000004 1 2
} >"$program/KVRTree.KVR"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime" LANG=C.UTF-8
unset QT_QPA_PLATFORM
mkdir -p "$HOME/.config/Kavrun"
# The frame at 0, 0, 10500 x 7200 twips (700 x 480 pixels at 96 dpi).
printf '[Settings]\nMainLeft=0\nMainTop=0\nMainWidth=10500\nMainHeight=7200\n' >"$HOME/.config/Kavrun/Kavrun.conf"

(cd "$program" && exec ./kavrun) &
pid=$!
frame=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kavrun$' | head -n 1)
sleep 2

shot() { # window file
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# Open 営業部 and 見積書 by their arrows, then click the archive node 見積書
# No.1. The places are the tree's rows in the frame (18 pixels each, root at 126).
eval "$(xdotool getwindowgeometry --shell "$frame")"
row() { echo $((Y + 126 + 18 * $1)); }
xdotool mousemove $((X + 46)) "$(row 1)" click 1
sleep 0.3
xdotool mousemove $((X + 66)) "$(row 2)" click 1
sleep 0.3
xdotool mousemove $((X + 150)) "$(row 3)" click 1
sleep 1
shot "$frame" "$repo/docs/first-steps.png"

# 文書の検索 with a word of the members' names.
xdotool windowfocus --sync "$frame" key --clearmodifiers ctrl+f
find=$(timeout 10 xdotool search --sync --onlyvisible --name '文書の検索' | head -n 1)
sleep 0.5
xdotool type --delay 50 "2024"
sleep 1
shot "$find" "$repo/docs/find.png"
echo "screenshots.sh: docs/first-steps.png, docs/find.png"
