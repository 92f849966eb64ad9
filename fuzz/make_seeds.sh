#!/usr/bin/env bash
# Makes small seed files for the fuzz corpora: the variants of each format
# (bit depths, palettes, interlacing, compressions, codecs) that the
# committed test files do not already cover. scripts/fuzz --seed merges
# them, with the test files, into each target's corpus/ folder.
# Usage: fuzz/make_seeds.sh <output folder>    (one subfolder per target)
set -euo pipefail
out=${1:?usage: fuzz/make_seeds.sh <output folder>}
im=/usr/bin/convert
mkdir -p "$out"/{png,bmp,ico,jpeg,gif,gifdraw,avi}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One small picture with colour, a gradient and transparency to start from.
"$im" -size 12x9 gradient:red-blue \( -size 12x9 xc:none -fill '#00ff0080' -draw 'rectangle 2,2 7,5' \) \
  -composite "$scratch/base.png"
"$im" -size 12x9 plasma:fractal -seed 7 "$scratch/plasma.png" 2>/dev/null || cp "$scratch/base.png" "$scratch/plasma.png"

# PNG: every colour type and depth, interlaced and not, with ancillary chunks.
for variant in "gray 1" "gray 2" "gray 4" "gray 8" "gray 16" "palette 8" "truecolor 8" "truecolor 16" \
            "graya 8" "graya 16" "truecolora 8" "truecolora 16"; do
  set -- $variant
  case $1 in
    gray) type=Grayscale; fmt=PNG8 ;;
    palette) type=Palette; fmt=PNG8 ;;
    truecolor) type=TrueColor; fmt=PNG24 ;;
    graya) type=GrayscaleAlpha; fmt=PNG32 ;;
    truecolora) type=TrueColorAlpha; fmt=PNG32 ;;
  esac
  for interlace in None PNG; do
    "$im" "$scratch/base.png" -type "$type" -depth "$2" -interlace "$interlace" \
      -define png:bit-depth="$2" "$out/png/${1}_${2}_${interlace}.png" 2>/dev/null || true
  done
done
"$im" "$scratch/base.png" -set gamma 0.45 -set comment "text chunk" -define png:include-chunk=gAMA,tEXt,pHYs,tIME,bKGD \
  "$out/png/ancillary.png"
"$im" "$scratch/plasma.png" -define png:compression-level=0 "$out/png/stored.png"
"$im" "$scratch/plasma.png" -transparent-color '#000000' -type Palette "PNG8:$out/png/palette_trns.png"

# BMP: versions 2, 3 and 5 headers, every depth, RLE and bit fields.
"$im" "$scratch/plasma.png" -colors 2 -type Palette "BMP3:$out/bmp/pal1.bmp"
"$im" "$scratch/plasma.png" -colors 16 -compress RLE "BMP3:$out/bmp/rle4.bmp"
"$im" "$scratch/plasma.png" -colors 200 -compress RLE "BMP3:$out/bmp/rle8.bmp"
"$im" "$scratch/plasma.png" "BMP2:$out/bmp/os2.bmp"
"$im" "$scratch/base.png" -define bmp:format=bmp4 "$out/bmp/v4_alpha.bmp"
"$im" "$scratch/base.png" "BMP:$out/bmp/v5_alpha.bmp"
"$im" "$scratch/plasma.png" -define bmp:subtype=RGB565 "BMP:$out/bmp/rgb565.bmp"
"$im" "$scratch/plasma.png" -define bmp:subtype=ARGB4444 "BMP:$out/bmp/argb4444.bmp"

# Icons: several sizes and depths in one file, PNG-compressed entries and a
# cursor.
"$im" "$scratch/plasma.png" -resize 16x16! "$scratch/i16.png"
"$im" "$scratch/base.png" -resize 32x32! "$scratch/i32.png"
"$im" "$scratch/i16.png" "$scratch/i32.png" "$out/ico/two_sizes.ico"
"$im" "$scratch/i16.png" -colors 16 -type Palette "$out/ico/pal4.ico"
"$im" "$scratch/i16.png" -colors 200 -type Palette "$out/ico/pal8.ico"
"$im" "$scratch/i16.png" -monochrome "$out/ico/mono.ico"
"$im" "$scratch/i32.png" -define icon:auto-resize=32,16 -define icon:format=png "$out/ico/png_entries.ico" 2>/dev/null || true
"$im" "$scratch/i16.png" "$out/ico/cursor.cur" 2>/dev/null || true

# JPEG: sampling factors, progressive, arithmetic, restart intervals, grey
# and CMYK, with Exif and comment segments.
for sampling in 1x1 2x1 2x2 1x2 4x1; do
  "$im" "$scratch/plasma.png" -sampling-factor "$sampling" -quality 80 "$out/jpeg/sampling_$sampling.jpg"
done
"$im" "$scratch/plasma.png" -interlace JPEG "$out/jpeg/progressive.jpg"
"$im" "$scratch/plasma.png" -colorspace Gray -interlace JPEG "$out/jpeg/grey_progressive.jpg"
"$im" "$scratch/plasma.png" -colorspace CMYK -interlace JPEG "$out/jpeg/cmyk_progressive.jpg"
"$im" "$scratch/plasma.png" -define jpeg:arithmetic-coding=true "$out/jpeg/arithmetic.jpg" 2>/dev/null || true
"$im" "$scratch/plasma.png" -define jpeg:restart-interval=1 -set comment "c" "$out/jpeg/restart_comment.jpg"
"$im" "$scratch/plasma.png" -quality 100 -define jpeg:optimize-coding=false "$out/jpeg/q100.jpg"

# GIF: palettes of every size, interlaced, local tables, animations with
# each disposal, transparency and looping.
for colours in 2 4 16 256; do
  "$im" "$scratch/plasma.png" -colors "$colours" "$out/gif/colours_$colours.gif"
done
"$im" "$scratch/plasma.png" -interlace GIF "$out/gif/interlaced.gif"
for dispose in None Background Previous; do
  "$im" -delay 2 -dispose "$dispose" -loop 0 "$scratch/base.png" \
    \( "$scratch/plasma.png" -crop 6x4+3+2 \) \( "$scratch/base.png" -transparent red -crop 5x5+0+0 \) \
    "$out/gifdraw/dispose_$dispose.gif"
done
gifsicle --colors 4 --loopcount=2 --delay 1 "$out/gifdraw/dispose_None.gif" -o "$out/gifdraw/loop2.gif"
gifsicle --interlace --local-colors "$out/gifdraw/dispose_Background.gif" -o "$out/gifdraw/interlaced_local.gif" \
  2>/dev/null || gifsicle --interlace "$out/gifdraw/dispose_Background.gif" -o "$out/gifdraw/interlaced_local.gif"
cp "$out"/gifdraw/*.gif "$out/gif/"

# AVI: uncompressed depths, MS Video 1, MJPEG, PNG frames and a
# stream with sound, each two small frames.
ffmpeg_avi() {
  ffmpeg -v error -y -f lavfi -i testsrc=size=16x12:rate=5:duration=0.4 "$@"
}
ffmpeg_avi -c:v rawvideo -pix_fmt bgr24 "$out/avi/raw_bgr24.avi"
ffmpeg_avi -c:v rawvideo -pix_fmt rgb555le "$out/avi/raw_rgb555.avi"
ffmpeg_avi -c:v rawvideo -pix_fmt pal8 "$out/avi/raw_pal8.avi"
# (no RLE encoder in ffmpeg: the RLE test files cover it)
ffmpeg_avi -c:v msvideo1 "$out/avi/msvideo1.avi"
ffmpeg_avi -c:v mjpeg -pix_fmt yuvj420p "$out/avi/mjpeg.avi"
ffmpeg_avi -c:v png "$out/avi/png.avi"
ffmpeg_avi -c:v zlib "$out/avi/zlib.avi" 2>/dev/null || true
ffmpeg -v error -y -f lavfi -i testsrc=size=16x12:rate=5:duration=0.4 -f lavfi -i sine=duration=0.4:sample_rate=8000 \
  -c:v mpeg4 -c:a pcm_u8 -shortest "$out/avi/mpeg4_sound.avi"
