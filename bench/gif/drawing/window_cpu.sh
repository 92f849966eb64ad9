#!/usr/bin/env bash
# The processor time an animated star costs in the window: a 320 x 240
# animation with delays of 8 (96 ms) plays in the window at its designed
# size on a virtual display; the process's user + system time over a minute,
# minus that of the same window showing a still star, as a share of one
# core (goal under 2 %).
#
#   window_cpu.sh PATH/TO/glintara [seconds]
set -uo pipefail
program=${1:?usage: window_cpu.sh PATH/TO/glintara [seconds]}
seconds=${2:-60}
for tool in Xvfb openbox xdotool xdpyinfo xprop /usr/bin/convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
fail() { echo "failed: $*"; exit 1; }
source "$(dirname "$0")/../../../tests/e2e/virtual_display.sh"

# Ten frames of a moving bar, 96 ms each.
frames=()
for i in $(seq 0 9); do
  /usr/bin/convert -size 320x240 xc:'#102030' -fill '#f0c040' -draw "rectangle $((i * 28)),60 $((i * 28 + 40)),180" \
    "$work/f$i.gif"
  frames+=("$work/f$i.gif")
done
/usr/bin/convert -delay 8 -loop 0 "${frames[@]}" "$work/moving.gif"
/usr/bin/convert -size 320x240 xc:'#102030' "$work/still.gif"

start_virtual_display
"$program" >/dev/null 2>&1 &
app=$!
pids+=($app)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Glintara - ' | head -1)
[ -n "$window" ] || { echo "the window did not appear"; exit 1; }

load() {
  xdotool mousemove --window "$window" 200 150 click 3
  sleep 1
  xdotool key l
  timeout 20 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null 2>&1
  xdotool type --delay 5 "$1"
  xdotool key Return
  sleep 3
}
# Clock ticks of user and system time of the program.
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
measure() {
  local before after
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  echo $((after - before))
}

hz=$(getconf CLK_TCK)
load "$work/moving.gif"
busy=$(measure)
load "$work/still.gif"
idle=$(measure)
awk -v b="$busy" -v i="$idle" -v hz="$hz" -v s="$seconds" 'BEGIN {
  share = 100 * (b - i) / hz / s
  printf "animated: %.2f %% of a core, still: %.2f %%, the animation costs %.2f %% (goal under 2 %%) %s\n",
         100 * b / hz / s, 100 * i / hz / s, share, share < 2 ? "ok" : "MISSED" }'
