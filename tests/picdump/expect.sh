#!/usr/bin/env bash
# Runs picdump and checks what scripts rely on.
#
#   expect.sh output STATUS TEXT -- COMMAND...
#       the exit status is STATUS and standard output is exactly TEXT
#       (backslash escapes such as \n are expanded).
#   expect.sh fifo PATH STATUS TEXT -- COMMAND...
#       makes a named pipe at PATH, then checks as output does; the command
#       must end by itself within 10 seconds, with no writer ever coming.
#   expect.sh ppm FILE WIDTH HEIGHT X Y RRGGBB -- COMMAND...
#       the command succeeds and writes a binary PPM of WIDTH x HEIGHT whose
#       pixel (X, Y) is RRGGBB.
set -u
mode=$1; shift
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
fifo)
  pipe=$1; shift
  rm -f "$pipe"
  mkfifo "$pipe" || fail "cannot make the named pipe $pipe"
  trap 'rm -f "$pipe"' EXIT
  "$0" output "$@" || exit 1
  ;;
output)
  status=$1 text=$2; shift 3
  actual=$(timeout 10 "$@"); code=$?
  [ "$code" = 124 ] && fail "no result within 10 seconds"
  expected=$(printf '%b' "$text")
  [ "$code" = "$status" ] || fail "exit status $code, expected $status"
  [ "$actual" = "$expected" ] || fail "output was:
$actual
expected:
$expected"
  ;;
ppm)
  file=$1 width=$2 height=$3 x=$4 y=$5 colour=$6; shift 7
  rm -f "$file"
  "$@" || fail "command failed with status $?"
  [ -s "$file" ] || fail "no image written to $file"
  header=$(head -c 64 "$file" | tr '\n' ' ' | cut -d' ' -f1-4)
  [ "$header" = "P6 $width $height 255" ] || fail "header '$header', expected 'P6 $width $height 255'"
  offset=$(( $(printf 'P6\n%d %d\n255\n' "$width" "$height" | wc -c) + (y * width + x) * 3 ))
  pixel=$(od -An -tx1 -j "$offset" -N3 "$file" | tr -d ' \n')
  [ "$pixel" = "$(echo "$colour" | tr 'A-F' 'a-f')" ] || fail "pixel ($x, $y) is $pixel, expected $colour"
  ;;
*)
  fail "unknown mode $mode" ;;
esac
