#!/bin/sh
# kavrun --help and --version answer on a machine without a display, before
# the program takes its lock or touches a file; an unknown option or an
# argument prints the usage and ends with status 2.
#
#   tests/app/options_test.sh <kavrun executable> <version>
set -eu

program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "options_test: $*" >&2; exit 1; }

# A copy in a directory of its own: the program directory, where the lock and
# the settings would go; and an empty home for the per-user files.
mkdir "$work/program" "$work/home"
cp "$program" "$work/program/kavrun"

run() {
  status=0
  env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
    timeout 20 "$work/program/kavrun" "$@" >"$work/out" 2>"$work/err" || status=$?
}

# option | status | what standard output holds | what standard error holds
while IFS='|' read -r option expected out err; do
  run $option
  [ "$status" -eq "$expected" ] || { cat "$work/err" >&2; fail "kavrun $option ended with $status, not $expected"; }
  if [ -n "$out" ]; then grep -q -- "$out" "$work/out" || fail "kavrun $option printed no '$out'"; fi
  if [ -z "$out" ] && [ -s "$work/out" ]; then fail "kavrun $option printed to standard output"; fi
  if [ -n "$err" ]; then grep -q -- "$err" "$work/err" || fail "kavrun $option said no '$err' on standard error"; fi
  if [ -z "$err" ] && [ -s "$work/err" ]; then cat "$work/err" >&2; fail "kavrun $option wrote to standard error"; fi
done <<CASES
--version|0|^kavrun $version\$|
--help|0|^usage: kavrun|
-h|0|--version|
--frobnicate|2||unknown option --frobnicate
-platform|2||needs a value
somefile.txt|2||unexpected argument somefile.txt
--frobnicate --help|2||^usage: kavrun
CASES

[ "$(ls -A "$work/program")" = kavrun ] || fail "the program directory gained files: $(ls -A "$work/program")"
[ -z "$(ls -A "$work/home")" ] || fail "the home directory gained files: $(ls -A "$work/home")"
echo "options_test: ok"
