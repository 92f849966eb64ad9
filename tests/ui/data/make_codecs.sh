#!/usr/bin/env bash
# Makes the player's codec fixtures with Debian's ffmpeg: 32 x 24 pixels,
# 6 frames at 10 a second of the moving test picture, so that every frame
# differs from the one before. Run once; the results are committed.
#
# play-pal8.avi       uncompressed 8 bits with a palette
# play-rgb555.avi     uncompressed 16 bits (5-5-5)
# play-bgr24-up.avi   uncompressed 24 bits, rows stored bottom-up
# play-bgr24-down.avi uncompressed 24 bits, rows stored top-down
# play-bgra.avi       uncompressed 32 bits
# play-mjpeg.avi      Motion JPEG in full-range YUV, with 16-bit PCM sound
#                     (a 440 Hz tone, 8000 samples a second, mono)
# play-mpeg4.avi      MPEG-4 part 2 with B-frames
# play-msvideo1.avi   MS Video 1
# play-msrle.avi      MS RLE (8 bits) with delta frames, written by
#                     make_msrle.py (ffmpeg has no encoder for it)
# play-h264.avi       H.264
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
small=(-fflags +bitexact -flags +bitexact -reserve_index_space 1)
source="testsrc2=s=32x24:r=10:d=0.6"
frames=(-frames:v 6)
palette="split[a][b];[a]palettegen=max_colors=64:reserve_transparent=0[p];[b][p]paletteuse=dither=none"

ff -f lavfi -i "$source,$palette" "${frames[@]}" -c:v rawvideo -pix_fmt pal8 "${small[@]}" play-pal8.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v rawvideo -pix_fmt rgb555le "${small[@]}" play-rgb555.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1 "${small[@]}" play-bgr24-up.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v rawvideo -pix_fmt bgr24 "${small[@]}" play-bgr24-down.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v rawvideo -pix_fmt bgra "${small[@]}" play-bgra.avi
ff -f lavfi -i "$source" -f lavfi -i "sine=frequency=440:sample_rate=8000" "${frames[@]}" -t 0.6 \
   -c:v mjpeg -pix_fmt yuvj420p -q:v 3 -c:a pcm_s16le "${small[@]}" play-mjpeg.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v mpeg4 -bf 2 -q:v 3 "${small[@]}" play-mpeg4.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v msvideo1 "${small[@]}" play-msvideo1.avi
ff -f lavfi -i "$source" "${frames[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${small[@]}" play-h264.avi
./make_msrle.py
