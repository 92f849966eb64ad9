#!/usr/bin/env bash
# Makes animated_star.gif: a 64 x 64 star of two frames, a red square and
# then a green one in the middle of black, 180 ms each, looping forever.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/convert -delay 15 -dispose none \
  \( -size 64x64 xc:black -fill '#ff0000' -draw 'rectangle 22,22 41,41' \) \
  \( -size 64x64 xc:black -fill '#00ff00' -draw 'rectangle 22,22 41,41' \) \
  -loop 0 animated_star.gif
