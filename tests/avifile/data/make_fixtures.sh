#!/usr/bin/env bash
# Makes the AVI fixtures of the AVI tests with the ffmpeg command-line tool
# (Debian package ffmpeg), and expected.txt: the Adler-32 checksum of frame 0
# of each video as ffmpeg itself decodes it to 24-bit BGR rows, top row
# first, with its default scaler flags. Run once; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# No encoder version strings, no room reserved for large-file indexes.
small=(-fflags +bitexact -flags +bitexact -reserve_index_space 1)

# 30 x 20 quadrants, red and green over blue and white; frame 1 is turned
# upside down, so that frame 0 and the row order can be told apart.
# Each colour is made as RGB, so that no chroma subsampling blends them.
quadrants="color=c=0xFF0000:s=15x10,format=rgb24[a];color=c=0x00FF00:s=15x10,format=rgb24[b];\
color=c=0x0000FF:s=15x10,format=rgb24[c];color=c=0xFFFFFF:s=15x10,format=rgb24[d];\
[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,trim=end_frame=1,split[q0][q1];\
[q1]vflip,hflip[q2];[q0][q2]concat"

# Uncompressed: 8 bits with a palette of the four colours only, 16 bits
# 5-5-5 and 32 bits stored top-down, 24 bits stored bottom-up.
ff -f lavfi -i "$quadrants,split[s0][s1];[s0]palettegen=max_colors=4:reserve_transparent=0[p];[s1][p]paletteuse=dither=none" \
   -c:v rawvideo -pix_fmt pal8 "${small[@]}" pal8.avi
# The default scaler dithers on its way to 5 bits per channel.
ff -f lavfi -i "$quadrants" -c:v rawvideo -pix_fmt rgb555le -sws_flags neighbor+bitexact "${small[@]}" rgb555.avi
# A bottom-up file takes its rows bottom row first.
ff -f lavfi -i "$quadrants,vflip" -c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1 "${small[@]}" bgr24.avi
ff -f lavfi -i "$quadrants" -c:v rawvideo -pix_fmt bgra "${small[@]}" bgra.avi

# Compressed: 120 frames of MJPEG at 320 x 240; a few frames of MPEG-4 with
# B-frames (the decoder hands out frame 0 only after later packets), of
# MS Video 1 and of Cinepak.
ff -f lavfi -i "color=c=0x4080C0:s=320x240:r=25,drawbox=x=100:y=100:w=40:h=40:color=yellow:t=fill,\
drawbox=x=0:y=0:w=160:h=120:color=red:t=fill" -frames:v 120 -c:v mjpeg -q:v 31 "${small[@]}" mjpeg.avi
ff -f lavfi -i "testsrc2=s=64x48:r=25" -frames:v 8 -c:v mpeg4 -bf 2 -q:v 4 "${small[@]}" mpeg4.avi
ff -f lavfi -i "testsrc2=s=64x48:r=25" -frames:v 3 -c:v msvideo1 "${small[@]}" msvideo1.avi
ff -f lavfi -i "testsrc2=s=64x48:r=25" -frames:v 3 -c:v cinepak "${small[@]}" cinepak.avi
# H.264 that states the BT.709 colour matrix, which the conversion must follow.
ff -f lavfi -i "testsrc2=s=64x48:r=25" -frames:v 3 -c:v libx264 -preset ultrafast \
   -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv "${small[@]}" h264-bt709.avi

# Not pictures: sound only, a RIFF file of another kind, another container
# and plain text, each named .avi.
ff -f lavfi -i "sine=frequency=440:sample_rate=8000" -t 0.05 -c:a pcm_u8 "${small[@]}" audio.avi
ff -f lavfi -i "sine=frequency=440:sample_rate=8000" -t 0.01 -c:a pcm_u8 -fflags +bitexact -f wav wave.avi
ff -f lavfi -i "testsrc2=s=16x16:r=25" -frames:v 1 -c:v mpeg4 -fflags +bitexact -flags +bitexact -f mp4 mp4.avi
printf 'This is a text file, not a video.\n' > text.avi

: > expected.txt
for video in pal8 rgb555 bgr24 bgra mjpeg mpeg4 msvideo1 cinepak h264-bt709; do
  checksum=$(ffmpeg -hide_banner -loglevel error -i "$video.avi" -frames:v 1 -pix_fmt bgr24 -f framecrc - |
             grep -v '^#' | awk -F', *' '{print $6}')
  echo "$video.avi $checksum" >> expected.txt
done
