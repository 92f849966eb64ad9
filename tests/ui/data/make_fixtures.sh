#!/usr/bin/env bash
# Makes the media fixtures of the user-interface tests with Debian's ffmpeg.
#
# colours.avi  64 x 48 MPEG-4 part 2 (XVID), 10 frames a second, 20 frames,
#              no sound; frame n is one solid colour: red 12n,
#              green 255 - 12n, blue 128.
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "nullsrc=s=64x48:r=10,format=gbrp,geq=r='N*12':g='255-N*12':b='128'" \
  -frames:v 20 -c:v mpeg4 -vtag XVID -q:v 2 -pix_fmt yuv420p -an colours.avi
