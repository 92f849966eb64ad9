#!/usr/bin/env bash
# Makes the animated GIFs of this folder with ImageMagick and gifsicle, and
# the reference they are checked against: every frame of the first pass as
# ImageMagick composes it (-coalesce on a transparent canvas), put over the
# canvas colour 336699, as the MD5 of its RGB bytes, with the frame's nominal
# wait at speed 100 (its delay, 0 as 10 and below 3 as 3, times 12 ms).
#
#   make_animations.sh        (run in this folder; rewrites expected_frames.txt)
set -euo pipefail
cd "$(dirname "$0")"
C=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pieces: an opaque screen, a transparent disc, an opaque bar with a hole.
$C -size 24x16 xc:'#204080' -fill '#e0c020' -draw 'rectangle 2,2 11,9' "$work/screen.png"
$C -size 10x8 xc:none -fill '#d02020' -draw 'circle 5,4 5,1' "$work/disc.png"
$C -size 12x6 xc:'#20c040' -fill none -draw 'rectangle 3,1 8,4' "$work/bar.png"
$C -size 6x6 xc:none -fill '#f0f0f0' -draw 'rectangle 1,1 4,4' "$work/dot.png"

# Every disposal of ImageMagick, frames at offsets, transparency, local tables.
$C -dispose none -delay 5 "$work/screen.png" \
   -dispose background -delay 20 -page +3+4 "$work/disc.png" \
   -dispose previous -delay 0 -page +10+8 "$work/bar.png" \
   -dispose none -delay 2 -page +1+1 "$work/disc.png" \
   -loop 0 -set page 24x16 im_disposals.gif

# Restore-to-previous after restore-to-previous, and as the first frame.
$C -dispose previous -delay 4 -page 24x16+0+0 "$work/disc.png" \
   -dispose none -page +4+2 "$work/bar.png" \
   -dispose previous -page +8+6 "$work/dot.png" \
   -dispose previous -page +12+2 "$work/disc.png" \
   -dispose none -page +0+10 "$work/dot.png" \
   -loop 3 im_previous.gif

# gifsicle: an animation optimised into frame differences (offsets and
# transparency), and one put together frame by frame with explicit
# disposals, positions, a transparent colour, local tables and interlacing.
for i in 0 1 2 3; do
  $C -size 20x12 xc:'#101010' -fill '#40a0ff' -draw "rectangle $((i * 4)),2 $((i * 4 + 5)),9" "$work/move$i.gif"
done
gifsicle --loopcount=forever --delay 6 "$work"/move[0-3].gif | gifsicle -O3 > gs_optimised.gif
for p in disc dot bar; do $C "$work/$p.png" "$work/$p.gif"; done
gifsicle --logical-screen 24x16 --delay 7 --loopcount=2 \
  --disposal none --position 0,0 "$work/disc.gif" \
  --disposal background --position 6,4 "$work/bar.gif" \
  --disposal previous --position 14,8 -i "$work/dot.gif" \
  --disposal background --position 2,9 "$work/disc.gif" \
  --disposal none --position 16,0 "$work/dot.gif" > gs_disposals.gif

{
  echo "# FILE INDEX WAIT_MS MD5 (made by make_animations.sh)"
  for gif in im_disposals.gif im_previous.gif gs_optimised.gif gs_disposals.gif; do
    rm -f "$work"/ref-*
    $C "$gif" -set background none -coalesce -background '#336699' -alpha remove -alpha off -depth 8 \
      +adjoin "rgb:$work/ref-%03d.rgb"
    mapfile -t delays < <(/usr/bin/identify -format '%T\n' "$gif")
    for i in "${!delays[@]}"; do
      d=${delays[$i]}
      [ "$d" -eq 0 ] && d=10
      [ "$d" -lt 3 ] && d=3
      printf '%s %d %d %s\n' "$gif" "$i" $((d * 12)) "$(md5sum < "$(printf '%s/ref-%03d.rgb' "$work" "$i")" | cut -c1-32)"
    done
  done
} > expected_frames.txt
