#!/usr/bin/env bash
# The picture-open dialog end to end: opened from the star window's menu,
# files selected by typing their names, the picture panel read from
# screenshots, the preview window of a still picture and of a video (play,
# pause, stop), and a PNG accepted as the new star.
#
#   picture_dialog.sh PATH/TO/glintara SOURCE_DIR
#
# Exits 77 (skipped) when the X tools are missing.
program=${1:?usage: picture_dialog.sh PATH/TO/glintara SOURCE_DIR}
source_dir=${2:?usage: picture_dialog.sh PATH/TO/glintara SOURCE_DIR}
source "$(dirname "$0")/x_session.sh"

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
xdotool mousemove $((PX + 162 - 14)) $((PY + 12)) click 1
preview=$(find_window '^Preview$' 20)
[ -n "$preview" ] || fail "the preview button opened no preview window for the video"
sleep 1
read -r VX VY VW VH < <(geometry_of "$preview")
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
