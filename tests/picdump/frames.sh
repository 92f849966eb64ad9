#!/usr/bin/env bash
# `picdump frames` against ImageMagick's composition of the same animations:
# every frame of the first pass over the canvas colour 336699 must have the
# RGB bytes and the wait that data/expected_frames.txt records (made by
# data/make_animations.sh).
#
#   frames.sh PATH/TO/picdump
set -u
picdump=${1:?usage: frames.sh PATH/TO/picdump}
data=$(cd "$(dirname "$0")/data" && pwd)
expected=$data/expected_frames.txt
[ -s "$expected" ] || { echo "FAIL: missing $expected"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
for gif in $(grep -v '^#' "$expected" | cut -d' ' -f1 | uniq); do
  [ -s "$data/$gif" ] || { echo "FAIL: missing fixture $gif"; failures=$((failures + 1)); continue; }
  out=$work/${gif%.gif}
  lines=$("$picdump" frames "$data/$gif" "$out" --bg 336699) || { echo "FAIL: $gif: picdump failed: $lines"; failures=$((failures + 1)); continue; }
  want_lines=$(grep "^$gif " "$expected" | awk '{print "frame: " $2 " " $3}')
  [ "$lines" = "$want_lines" ] || { echo "FAIL: $gif: frame lines were:"; echo "$lines"; echo "expected:"; echo "$want_lines"; failures=$((failures + 1)); }
  while read -r _ index _ md5; do
    ppm=$(printf '%s/%03d.ppm' "$out" "$index")
    [ -s "$ppm" ] || { echo "FAIL: $gif: no frame $index"; failures=$((failures + 1)); continue; }
    read -r width height < <(head -c 32 "$ppm" | tr '\n' ' ' | cut -d' ' -f2,3)
    got=$(tail -c $((width * height * 3)) "$ppm" | md5sum | cut -c1-32)
    [ "$got" = "$md5" ] || { echo "FAIL: $gif: frame $index differs from the reference"; failures=$((failures + 1)); }
  done < <(grep "^$gif " "$expected")
done
[ "$failures" -eq 0 ] || exit 1
echo "all frames match"
