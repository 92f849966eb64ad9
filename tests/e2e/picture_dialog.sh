#!/usr/bin/env bash
# The picture-open dialog end to end: opened from the star window's menu,
# files selected by typing their names, the picture panel read from
# screenshots, the preview window of a still picture and of a video (play,
# pause, stop), the first frame of other codecs against the ffmpeg tool's
# decoding, the sound of a video on a null audio output, and a PNG accepted
# as the new star.
#
#   picture_dialog.sh PATH/TO/glintara SOURCE_DIR
#
# Exits 77 (skipped) when the X tools are missing.
program=${1:?usage: picture_dialog.sh PATH/TO/glintara SOURCE_DIR}
source_dir=${2:?usage: picture_dialog.sh PATH/TO/glintara SOURCE_DIR}
source "$(dirname "$0")/x_session.sh"

# A sound server of this run's own whose only output is a null sink, so
# that the sound of a video can be recorded from the sink's monitor.
for tool in pulseaudio parec; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
mkdir -p -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" PULSE_SERVER="unix:$work/runtime/pulse.socket"
HOME="$work/runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
  -L "module-null-sink sink_name=silent" -L "module-always-sink" \
  -L "module-native-protocol-unix socket=$work/runtime/pulse.socket auth-anonymous=1" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
pulse_up() { pactl info >/dev/null 2>&1; }
wait_until 20 pulse_up || fail "the sound server did not start: $(tail -3 "$work/pulse.log")"
pactl set-default-sink silent >/dev/null 2>&1

# The dialog starts in the program's working folder: the fixtures.
mkdir -p "$work/pictures"
cp "$source_dir"/tests/dialogs/data/{clip.avi,still64.gif,animated.gif,wide.png} "$work/pictures/" ||
  fail "the fixtures are missing"
# A square larger than the box: a magenta frame 8 pixels wide around blue.
/usr/bin/convert -size 200x200 'xc:rgb(255,0,255)' -fill 'rgb(0,0,255)' -draw 'rectangle 8,8,191,191' \
  "$work/pictures/square.png" || fail "could not make square.png"
(cd "$work/pictures" && exec "$program") >"$work/glintara.log" 2>&1 &
app=$!
pids+=($app)
star=$(timeout 60 xdotool search --sync --onlyvisible --name '^Glintara - ' | head -1)
[ -n "$star" ] || fail "the star window did not appear"
xdotool windowactivate --sync "$star" >/dev/null 2>&1
read -r SX SY SW SH < <(geometry_of "$star")
star_label="120x30+$((SX + SW - 120))+$((SY + SH - 30))"
label_shown() { shot screen; crop screen "$star_label" label0; [ "$(brightest label0)" = "192 192 192" ]; }
wait_until 30 label_shown || fail "the star window shows no label"

# Colours and boxes on screenshots. A colour box is the bounding box of the
# pixels within 3% of a colour (not black), as WxH+X+Y, or "none".
color_box() {
  local box
  box=$(/usr/bin/convert "$work/$1.png" -fuzz 3% -fill black +opaque "$2" -fill white -opaque "$2" \
        -bordercolor black -border 1 -format '%@' info: 2>/dev/null)
  case $box in 0x0*|"") echo none ;; *) echo "$box" | awk -F'[x+]' '{print $1 "x" $2 "+" $3 - 1 "+" $4 - 1}' ;; esac
}
pixel() { /usr/bin/convert "$work/$1.png" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:; }
# Whether a pixel is within 24 of a colour "R G B".
near() {
  local a b
  read -r -a a <<<"$1"; read -r -a b <<<"$2"
  for i in 0 1 2; do
    local d=$((a[i] - b[i])); [ $d -lt 0 ] && d=$((-d)); [ $d -gt 24 ] && return 1
  done
  return 0
}
# The id of the visible window of that title (a regular expression), waiting
# for it; empty when it does not come.
find_window() {
  local found="" deadline=$((SECONDS + $2))
  while [ -z "$found" ] && [ $SECONDS -lt $deadline ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$found" ] || sleep 0.2
  done
  echo "$found"
}
darkest() { /usr/bin/convert "$work/$1.png" -colorspace gray -format '%[fx:int(255*minima+0.5)]' info:; }

# --- the dialog from the context menu --------------------------------------
xdotool key --window "$star" Left Left
xdotool mousemove --window "$star" 200 150 click 3
sleep 0.5
xdotool key l
dialog=$(find_window '^Open$' 30)
[ -n "$dialog" ] || fail "the picture dialog did not open from the menu"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
pass "the menu's Load command opens the picture dialog"
read -r DX DY DW DH < <(geometry_of "$dialog")
# The picture panel fills the 168 pixels right of the standard controls from
# 4 pixels down; the box sits inside a border of 6 and two bevels.
PX=$((DX + DW - 168)); PY=$((DY + 4)); PH=$((DH - 4))
panel_area="168x${PH}+$PX+$PY"
box_area="152x$((PH - 6 - 29 - 4))+$((PX + 8))+$((PY + 31))"
BW=152; BH=$((PH - 6 - 29 - 4))
label_area="128x23+$((PX + 6))+$((PY + 6))"
button_area="23x22+$((PX + 162 - 25))+$((PY + 1))"

# Types a name over the one in the name box; a click on the picture label
# then closes the list of completions that typing opens.
select_file() {
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" --delay 20 "$1"
  sleep 0.5
  xdotool mousemove $((PX + 30)) $((PY + 15)) click 1
  sleep 0.5
}

# Opens the preview window of the selected file with the preview button;
# sets preview and the window's client area VX VY VW VH.
open_preview() {
  xdotool mousemove $((PX + 162 - 14)) $((PY + 12)) click 1
  preview=$(find_window '^Preview$' 20)
  [ -n "$preview" ] || fail "the preview button opened no preview window for $1"
  sleep 1
  read -r VX VY VW VH < <(geometry_of "$preview")
}

# --- a still picture -------------------------------------------------------
select_file still64.gif
still_shown() { shot screen; crop screen "$box_area" box; [ "$(color_box box 'rgb(0,0,255)')" != none ]; }
wait_until 10 still_shown || fail "still64.gif does not show in the preview box"
expected="64x64+$(((BW - 64) / 2))+$(((BH - 64) / 2))"
[ "$(color_box box 'rgb(0,0,255)')" = "$expected" ] ||
  fail "the 64 x 64 picture is at $(color_box box 'rgb(0,0,255)') in the box, expected $expected"
pass "the preview box shows still64.gif centred ($expected)"
crop screen "$label_area" label
[ "$(darkest label)" -lt 80 ] || fail "the picture label shows no text"
crop screen "$button_area" button
[ "$(darkest button)" -lt 40 ] || fail "the preview button looks disabled"
pass "the label shows the size and the preview button is enabled"

# --- the preview window of the still picture -------------------------------
xdotool mousemove $((PX + 8 + BW / 2)) $((PY + 31 + BH / 2)) click --repeat 2 --delay 80 1
preview=$(find_window '^Preview$' 20)
[ -n "$preview" ] || fail "a double click on the box opened no preview window"
sleep 0.5
read -r VX VY VW VH < <(geometry_of "$preview")
[ "$VW $VH" = "78 78" ] || fail "the preview window's client area is ${VW}x$VH, expected 78x78"
shot screen
crop screen "${VW}x$VH+$VX+$VY" preview
[ "$(color_box preview 'rgb(0,0,255)')" = "64x64+7+7" ] ||
  fail "the picture is at $(color_box preview 'rgb(0,0,255)') in the preview window"
pass "the preview window, captioned Preview, shows the picture in a 64 x 64 area"
close_preview() { xdotool windowactivate --sync "$preview" >/dev/null 2>&1; xdotool key Escape; }
close_preview
preview_gone() { ! xdotool search --onlyvisible --name '^Preview$' >/dev/null 2>&1; }
wait_until 10 preview_gone || fail "Esc did not close the preview window"
xdotool search --onlyvisible --name '^Open$' >/dev/null || fail "the dialog went away with the preview window"
pass "Esc closes the preview window and the dialog stays"

# --- an animated picture ---------------------------------------------------
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
select_file animated.gif
shot screen; crop screen "$box_area" anim1
sleep 0.35
shot screen; crop screen "$box_area" anim2
! same anim1 anim2 || fail "the animated GIF does not change in the preview box"
pass "the animated GIF animates in the preview box"

# --- a square picture larger than the box ----------------------------------
# The box is taller than wide: the picture is scaled to the box's width, from
# its top-left corner, and shows its frame on all four sides.
select_file square.png
square_shown() { shot screen; crop screen "$box_area" square; [ "$(color_box square 'rgb(255,0,255)')" != none ]; }
wait_until 10 square_shown || fail "square.png does not show in the preview box"
[ "$BH" -gt "$BW" ] || fail "the box is ${BW}x$BH, not taller than wide"
magenta="255 0 255"
for at in "2 $((BW / 2))" "$((BW - 3)) $((BW / 2))" "$((BW / 2)) 2" "$((BW / 2)) $((BW - 3))"; do
  read -r x y <<<"$at"
  near "$(pixel square "$x" "$y")" "$magenta" ||
    fail "no frame at ($x, $y) of the square: $(pixel square "$x" "$y"), shown at $(color_box square 'rgb(255,0,255)')"
done
near "$(pixel square $((BW / 2)) $((BW / 2)))" "0 0 255" || fail "the square's middle is not blue"
[ "$(color_box square 'rgb(255,0,255)')" = "${BW}x$BW+0+0" ] ||
  fail "the square is at $(color_box square 'rgb(255,0,255)') in the box, expected ${BW}x$BW+0+0"
pass "a square larger than the box shows whole, its four edges in the box (${BW}x$BW+0+0)"

# --- a video ---------------------------------------------------------------
select_file clip.avi
crop screen "$button_area" button
[ "$(darkest button)" -lt 40 ] || fail "the preview button is disabled for the video"
open_preview clip.avi
[ "$VW $VH" = "324 244" ] || fail "the video's preview window is ${VW}x$VH, expected 324x244"
# Frame 0: the first background colour (0, 255, 64) with the white square at the left.
frame_colour() { shot screen; crop screen "${VW}x$VH+$VX+$VY" video; pixel video 160 40; }
# The first frame may take a while to come on a busy machine.
first_frame_shown() { first=$(frame_colour); near "$first" "0 255 64"; }
wait_until 20 first_frame_shown || fail "the video shows $first at (160, 40), not frame 0"
crop screen "85x20+$((VX + 2))+$((VY + VH - 22))" player
# The play button's green triangle on the buttons' light face.
player_shown() { [ "$(color_box player 'rgb(0,128,0)')" != none ] && [ "$(color_box player 'rgb(240,240,240)')" != none ]; }
player_shown || fail "no player buttons in the lower left corner"
pass "the video's preview shows frame 0 and the player's buttons in the lower left corner"

press() { xdotool mousemove $((VX + 2 + $1 * 28 + 14)) $((VY + VH - 12)) click 1; }
press 0
sleep 1.5
played=$(frame_colour)
! near "$played" "0 255 64" || fail "after Play the video still shows frame 0"
sleep 1
later=$(frame_colour)
[ "$later" != "$played" ] || fail "no new frames arrive while playing ($played)"
pass "Play moves through the frames ($first, $played, $later)"

press 1
sleep 0.5
paused=$(frame_colour)
sleep 1
[ "$(frame_colour)" = "$paused" ] || fail "the paused video moved on"
# A repaint of the panel (the window grows) keeps the frame.
xdotool windowsize "$preview" 364 284
sleep 1
read -r VX VY VW VH < <(geometry_of "$preview")
[ "$(frame_colour)" = "$paused" ] || fail "after a repaint the paused video shows $(frame_colour), not $paused"
crop screen "85x20+$((VX + 2))+$((VY + VH - 22))" player
player_shown || fail "the player did not stay in the lower left corner"
pass "Pause keeps the frame over a repaint; the player stays in the lower left corner"

press 2
sleep 0.5
stopped=$(frame_colour)
xdotool windowsize "$preview" 324 244
sleep 1
read -r VX VY VW VH < <(geometry_of "$preview")
[ "$(frame_colour)" = "$stopped" ] || fail "after a repaint the stopped video shows $(frame_colour), not $stopped"
pass "Stop keeps the frame over a repaint"
close_preview
wait_until 10 preview_gone || fail "Esc did not close the video's preview window"

# --- other codecs, against the ffmpeg tool's own decoding -----------------
# Made here by the ffmpeg tool: 160 x 120, a second of the moving test
# picture. The preview window shows frame 0 inside the panel's 2-pixel
# border, pixel for pixel as ffmpeg decodes it (within 1 % for rounding).
command -v ffmpeg >/dev/null || fail "the ffmpeg tool is missing"
make_video() {
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=160x120:r=10:d=1" "${@:2}" \
    "$work/pictures/$1.avi" || fail "ffmpeg could not make $1.avi"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/pictures/$1.avi" -frames:v 1 "$work/expected-$1.png" ||
    fail "ffmpeg could not decode $1.avi"
}
make_video raw24 -c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1
make_video mjpeg -c:v mjpeg -pix_fmt yuvj420p -q:v 3
make_video msvideo1 -c:v msvideo1
for video in raw24 mjpeg msvideo1; do
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
  select_file "$video.avi"
  open_preview "$video.avi"
  [ "$VW $VH" = "164 124" ] || fail "the preview window of $video.avi is ${VW}x$VH, expected 164x124"
  shot screen
  crop screen "160x120+$((VX + 2))+$((VY + 2))" "shown-$video"
  # The player's buttons cover the lower left corner of the frame.
  crop "shown-$video" "160x94+0+0" shown-top; crop "expected-$video" "160x94+0+0" expected-top
  differing=$(/usr/bin/compare -metric AE -fuzz 1% "$work/shown-top.png" "$work/expected-top.png" null: 2>&1)
  [ "$differing" = "0" ] || fail "$video.avi: $differing pixels of frame 0 differ from ffmpeg's decoding"
  pass "the preview window shows frame 0 of $video.avi as ffmpeg decodes it"
  close_preview
  wait_until 10 preview_gone || fail "Esc did not close the preview window of $video.avi"
done

# --- a video with sound ------------------------------------------------------
# A 440 Hz tone beside the picture (ffmpeg's sine source peaks at 4096):
# while the video plays, the null sink's monitor carries it.
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=160x120:r=10:d=4" \
  -f lavfi -i "sine=frequency=440:sample_rate=22050:d=4" -c:v mjpeg -c:a pcm_s16le \
  "$work/pictures/sound.avi" || fail "ffmpeg could not make sound.avi"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
select_file sound.avi
open_preview sound.avi
press 0
# The sound output is loaded on first use (under the sanitizers that takes
# a second or more): listen for most of the four seconds.
timeout 3.5 parec -d silent.monitor --raw --format=s16le --channels=1 --rate=22050 >"$work/heard.raw" 2>/dev/null
loudest=$(od -An -v -td2 -w2 "$work/heard.raw" | awk '{v = $1 < 0 ? -$1 : $1; if (v > m) m = v} END {print m + 0}')
[ "$loudest" -gt 3000 ] || fail "the video's sound did not reach the audio output (loudest sample $loudest)"
pass "the video's sound plays (loudest sample $loudest of 32767)"
close_preview
wait_until 10 preview_gone || fail "Esc did not close the preview window of sound.avi"

# --- a PNG becomes the star ------------------------------------------------
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
select_file wide.png
xdotool key --window "$dialog" Return
dialog_gone() { ! xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; }
wait_until 10 dialog_gone || fail "the dialog did not close on Return"
star_loaded() {
  shot screen; crop screen "${SW}x${SH}+$SX+$SY" star
  [ "$(color_box star 'rgb(0,192,0)')" = "300x150+$(((SW - 300) / 2))+$(((SH - 150) / 2))" ]
}
wait_until 10 star_loaded || fail "the PNG is at $(color_box star 'rgb(0,192,0)') in the star window"
crop screen "$star_label" label1
same label1 label0 || fail "the label after loading is not [0, 0]"
pass "the accepted PNG is the star, centred, with [0, 0]"
echo "$passed passed, 0 failed"
