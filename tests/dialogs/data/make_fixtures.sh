#!/usr/bin/env bash
# Makes the fixtures of the picture-open dialog's tests with Debian's ffmpeg.
#
# clip.avi      320 x 240 MPEG-4 part 2 (XVID), 12 frames a second, 120
#               frames, no sound. The background takes a new colour every 6
#               frames (block k: red 37k mod 256, green 255 - 23k mod 256,
#               blue 11k + 64 mod 256) and a white 16 x 16 square moves 2
#               pixels right per frame along the middle.
# still64.gif   64 x 64, one frame: a red disc on blue.
# animated.gif  48 x 48, 8 frames of 100 ms, looping: frames alternate
#               between yellow and blue, with a black bar that moves down.
# wide.png      300 x 150 PNG, solid green (the preview box scales it).
# broken.gif    a GIF signature followed by nothing that decodes.
# note.xyz      a text file of an extension no picture class takes.
set -euo pipefail
cd "$(dirname "$0")"
quiet=(-hide_banner -loglevel error -y)

square="lt(abs(X-8-N*2),8)*lt(abs(Y-120),8)"
block="trunc(N/6)"
ffmpeg "${quiet[@]}" -f lavfi \
  -i "nullsrc=s=320x240:r=12,format=gbrp,geq=r='if($square,255,mod($block*37,256))':g='if($square,255,mod(255-$block*23+256,256))':b='if($square,255,mod($block*11+64,256))'" \
  -frames:v 120 -c:v mpeg4 -vtag XVID -q:v 3 -g 300 -pix_fmt yuv420p -an clip.avi

ffmpeg "${quiet[@]}" -f lavfi \
  -i "nullsrc=s=64x64,format=gbrp,geq=r='if(lt(hypot(X-32,Y-32),24),255,0)':g='0':b='if(lt(hypot(X-32,Y-32),24),0,255)'" \
  -frames:v 1 -f gif still64.gif

ffmpeg "${quiet[@]}" -f lavfi \
  -i "nullsrc=s=48x48:r=10,format=gbrp,geq=r='if(lt(abs(Y-N*6-3),3),0,if(mod(N,2),0,255))':g='if(lt(abs(Y-N*6-3),3),0,if(mod(N,2),0,255))':b='if(lt(abs(Y-N*6-3),3),0,if(mod(N,2),255,0))'" \
  -frames:v 8 -loop 0 -f gif animated.gif

ffmpeg "${quiet[@]}" -f lavfi -i "color=c=0x00C000:s=300x150" -frames:v 1 -pix_fmt rgb24 wide.png

printf 'GIF89a\x40\x00\x40\x00\xf7\x00\x00garbage' > broken.gif
printf 'not a picture\n' > note.xyz
