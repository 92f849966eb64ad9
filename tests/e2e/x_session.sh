#!/usr/bin/env bash
# Sourced by the end-to-end tests: a virtual X display of their own with a
# small window manager, a work folder removed on exit, and the helpers that
# drive the program and read screenshots. Exits 77 (skipped) when the X
# tools are missing. The sourcing script starts the program, logging to
# $work/glintara.log, and adds its process id to pids.
set -uo pipefail

for tool in Xvfb openbox xdotool xwininfo xdpyinfo xprop /usr/bin/import /usr/bin/convert /usr/bin/compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

fail() {
  echo "FAIL: $*"
  [ -f "$work/glintara.log" ] && grep -v "^  [A-Z].*: *[0-9a-f ]*$" "$work/glintara.log" | head -80
  exit 1
}
passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }

source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"
start_virtual_display

# The client area of a window on the screen: x y width height.
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                          /^ *Width/{w=$2} /^ *Height/{h=$2} END{print x, y, w, h}'
}

# Screenshots and their pieces, in $work by name.
shot() { /usr/bin/import -window root "$work/$1.png"; }
crop() { /usr/bin/convert "$work/$1.png" -crop "$2" +repage "$work/$3.png"; }
# Largest channel value, 0..255, and the bounding box of everything not black.
brightest() { /usr/bin/convert "$work/$1.png" -format '%[fx:int(255*maxima.r+0.5)] %[fx:int(255*maxima.g+0.5)] %[fx:int(255*maxima.b+0.5)]' info:; }
ink_box() { /usr/bin/convert "$work/$1.png" -bordercolor black -border 1 -threshold 5% -format '%@' info:; }
same() { [ "$(/usr/bin/compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = "0" ]; }

