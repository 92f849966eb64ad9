#!/usr/bin/env bash
# Makes the still pictures that the dialog benchmark moves through, with
# Debian's ffmpeg and ImageMagick: each still format the dialog previews,
# up to 1920 x 1080, small enough to keep in the repository.
set -euo pipefail
cd "$(dirname "$0")"
quiet=(-hide_banner -loglevel error -y)
still() { ffmpeg "${quiet[@]}" -f lavfi -i "$1" -frames:v 1 "${@:3}" "$2"; }
still "smptehdbars=s=1920x1080" bars1080.png
still "smptehdbars=s=1920x1080" bars1080.jpg -q:v 8
still "smptebars=s=1920x1080" bars1080.gif -f gif
still "testsrc2=s=1280x720" test720.jpg -q:v 6
still "testsrc=s=640x480" test480.png
still "testsrc=s=640x480" test480.gif -f gif
still "testsrc=s=320x240" test240.png
/usr/bin/convert bars1080.png +dither -colors 16 -compress RLE BMP3:bars1080.bmp
/usr/bin/convert test480.png +dither -colors 64 -compress RLE BMP3:test480.bmp
