#!/usr/bin/env bash
# The star window end to end: the real program on a virtual X display with a
# small window manager, driven by xdotool and checked on screenshots.
#
#   star_window.sh PATH/TO/glintara
#
# Exits 77 (skipped) when the X tools are missing.
program=${1:?usage: star_window.sh PATH/TO/glintara}
source "$(dirname "$0")/x_session.sh"

# --- the program ----------------------------------------------------------
"$program" >"$work/glintara.log" 2>&1 &
app=$!
pids+=($app)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Glintara - ' | head -1)
[ -n "$window" ] || fail "the star window did not appear"
xdotool windowactivate --sync "$window" >/dev/null 2>&1

# The client area's place on the screen: x y width height.
geometry() { geometry_of "$window"; }
read -r X Y W H < <(geometry)
label_area="120x30+$((X + W - 120))+$((Y + H - 30))"
label_shown() { shot screen; crop screen "$label_area" label; [ "$(brightest label)" = "192 192 192" ]; }
wait_until 30 label_shown || fail "no silver label in the lower right corner (brightest: $(brightest label))"
pass "silver label in the lower right corner"

# Black everywhere above the label but where a built-in star sits in the middle.
crop screen "${W}x$((H - 30))+$X+$Y" upper
cx=$((W / 2)); cy=$((H / 2))
/usr/bin/convert "$work/upper.png" -fill black -draw "rectangle $((cx - 40)),$((cy - 40)) $((cx + 40)),$((cy + 40))" \
  "$work/upper.png"
[ "$(brightest upper)" = "0 0 0" ] || fail "the window is not black: $(brightest upper)"
pass "black window"

# The built-in star is centred: its one brightest pixel, (32, 32) of the
# 64 x 64 star, sits at the centred origin plus (32, 32).
peak() { /usr/bin/convert "$work/$1.png" -crop "${W}x${H}+$X+$Y" +repage -threshold 99.9% -format '%@' info:; }
expected_peak="1x1+$(( (W - 64) / 2 + 32 ))+$(( (H - 64) / 2 + 32 ))"
[ "$(peak screen)" = "$expected_peak" ] || fail "star peak at $(peak screen), expected $expected_peak"
pass "built-in star centred (peak $expected_peak)"

# The label's ink ends two pixels from the corner (the border of 1 added by ink_box shifts it by one).
cp "$work/label.png" "$work/label0.png"
box0=$(ink_box label0)
right0=$(echo "$box0" | awk -F'[x+]' '{print $3 + $1 - 1}')
bottom0=$(echo "$box0" | awk -F'[x+]' '{print $4 + $2 - 1}')
[ "$right0" -le 117 ] && [ "$right0" -ge 112 ] || fail "label ink ends at column $right0 of 120 ($box0)"
[ "$bottom0" -le 27 ] && [ "$bottom0" -ge 20 ] || fail "label ink ends at row $bottom0 of 30 ($box0)"
pass "label two pixels from the corner ($box0)"

# Left, Left, Down: "[-2, 1]" is wider than "[0, 0]" and ends at the same place.
xdotool key --window "$window" Left Left Down
moved_peak="1x1+$(( (W - 64) / 2 + 32 - 2 ))+$(( (H - 64) / 2 + 32 + 1 ))"
# The keys arrive one after the other: wait for the last one's picture.
moved() { shot screen; crop screen "$label_area" label1; ! same label1 label0 && [ "$(peak screen)" = "$moved_peak" ]; }
wait_until 10 moved || fail "after Left, Left, Down the star peak is at $(peak screen), expected $moved_peak"
box1=$(ink_box label1)
left0=$(echo "$box0" | awk -F'[x+]' '{print $3}')
left1=$(echo "$box1" | awk -F'[x+]' '{print $3}')
right1=$(echo "$box1" | awk -F'[x+]' '{print $3 + $1 - 1}')
[ "$left1" -lt "$left0" ] && [ "$right1" -eq "$right0" ] || fail "label after moving: $box1, before: $box0"
pass "Left, Left, Down widens the label ($box1)"
pass "the star moved one pixel per arrow key (peak $moved_peak)"

# Ctrl+R: back to exactly the first picture.
xdotool key --window "$window" ctrl+r
reset() { shot screen; crop screen "$label_area" label2; same label2 label0; }
wait_until 10 reset || fail "Ctrl+R did not bring back the [0, 0] label"
pass "Ctrl+R resets the label"

# Ctrl+F fills the screen; Ctrl+F again restores the geometry exactly.
read -r X0 Y0 W0 H0 < <(geometry)
xdotool key --window "$window" ctrl+f
fills_screen() { [ "$(geometry)" = "0 0 1280 1024" ]; }
wait_until 20 fills_screen || fail "full screen geometry is $(geometry)"
full_label() { shot screen; crop screen "120x30+1160+994" labelf; [ "$(brightest labelf)" = "192 192 192" ]; }
wait_until 10 full_label || fail "no label in the corner of the full screen"
pass "Ctrl+F fills the screen"
xdotool key --window "$window" ctrl+f
restored() { [ "$(geometry)" = "$X0 $Y0 $W0 $H0" ]; }
wait_until 20 restored || fail "geometry after full screen is $(geometry), was $X0 $Y0 $W0 $H0"
pass "Ctrl+F again restores $X0 $Y0 $W0 $H0"

# A right click opens the menu (a light box beside the pointer).
xdotool mousemove --window "$window" 200 150 click 3
menu_open() { shot screen; crop screen "40x20+$((X0 + 210))+$((Y0 + 160))" menu; [ "$(brightest menu)" != "0 0 0" ]; }
wait_until 10 menu_open || fail "no menu after a right click"
pass "a right click opens the menu"
xdotool key Escape
menu_closed() { shot screen; crop screen "40x20+$((X0 + 210))+$((Y0 + 160))" menu; [ "$(brightest menu)" = "0 0 0" ]; }
wait_until 10 menu_closed || fail "Escape did not close the menu"

# --- an animated star -----------------------------------------------------
# animated_star.gif: 64 x 64, a 20 x 20 square at (22, 22), red and green in
# turn every 180 ms. Loaded through the menu's load command by typing its name.
data=$(cd "$(dirname "$0")/data" && pwd)
[ -s "$data/animated_star.gif" ] || fail "missing fixture $data/animated_star.gif"
dialog_open() { xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; }
dialog_closed() { ! dialog_open; }
load_star() {
  xdotool mousemove --window "$window" 200 150 click 3
  wait_until 10 menu_open || fail "no menu for loading $1"
  xdotool key l
  wait_until 20 dialog_open || fail "the load dialog did not open"
  xdotool type --delay 5 "$1"
  # Typing opens the name box's list of completions, which may take the
  # first Return for itself.
  local attempt
  for attempt in 1 2 3; do
    xdotool key Return
    wait_until 5 dialog_closed && return
  done
  fail "the load dialog did not close for $1"
}
read -r X Y W H < <(geometry)
# The square's place on the screen for an offset, as "x y".
square_at() { echo "$((X + (W - 64) / 2 + 22 + $1)) $((Y + (H - 64) / 2 + 22 + $2))"; }
# The colours the square shows within twelve seconds: "red", "green", both
# (a loaded machine takes a second or more per screenshot).
colours_seen() {
  local sx=$1 sy=$2 seen=""
  local deadline=$((SECONDS + 12))
  while [ $SECONDS -lt $deadline ]; do
    shot screen
    case "$(/usr/bin/convert "$work/screen.png" -crop "20x20+$sx+$sy" +repage \
              -format '%[fx:int(255*minima.r)],%[fx:int(255*maxima.r)],%[fx:int(255*minima.g)],%[fx:int(255*maxima.g)]' info:)" in
      255,255,0,0) [[ $seen == *red* ]] || seen="$seen red" ;;
      0,0,255,255) [[ $seen == *green* ]] || seen="$seen green" ;;
    esac
    [[ $seen == *red* && $seen == *green* ]] && break
    # A random pause, so that screenshots taken at a steady pace cannot
    # keep meeting the same frame.
    sleep "0.$((RANDOM % 25))"
  done
  echo "$seen"
}
plays_at() {
  local seen
  seen=$(colours_seen $(square_at "$1" "$2"))
  [[ $seen == *red* && $seen == *green* ]] || fail "the square at offset $1, $2 showed only:$seen"
}

load_star "$data/animated_star.gif"
wait_until 10 reset || fail "no [0, 0] label after loading the animated star"
plays_at 0 0
pass "an animated star plays in the middle of the window"

xdotool key --window "$window" Right Down
moved_label() { shot screen; crop screen "$label_area" label3; ! same label3 label0; }
wait_until 10 moved_label || fail "the label did not change after Right, Down"
plays_at 1 1
read -r sx sy < <(square_at 1 1)
crop screen "${W}x$((H - 30))+$X+$Y" upper
[ "$(ink_box upper)" = "20x20+$((sx - X + 1))+$((sy - Y + 1))" ] || fail "the moved star shows at $(ink_box upper)"
pass "the animated star moves with the arrow keys and goes on playing there"

xdotool key --window "$window" ctrl+r
wait_until 10 reset || fail "Ctrl+R did not bring back the [0, 0] label while the star plays"
plays_at 0 0
pass "Reset Position while the star plays"

xdotool key --window "$window" ctrl+f
wait_until 5 fills_screen || fail "full screen while the star plays: $(geometry)"
read -r X Y W H < <(geometry)
plays_at 0 0
xdotool key --window "$window" ctrl+f
wait_until 5 restored || fail "geometry after full screen while the star plays is $(geometry)"
read -r X Y W H < <(geometry)
plays_at 0 0
pass "full screen on and off at once while the star plays"

# Another star replaces it at once: the built-in star's file, centred, and
# the old animation never shows again.
load_star "$(cd "$(dirname "$0")/../.." && pwd)/app/resources/star.gif"
centred_star() { shot screen; [ "$(peak screen)" = "$expected_peak" ]; }
wait_until 10 centred_star || fail "the loaded star's peak is at $(peak screen), expected $expected_peak"
seen=$(colours_seen $(square_at 0 0))
[ -z "$seen" ] || fail "the replaced animation still showed:$seen"
pass "loading another star ends the animation"

# Exit while a star plays.
load_star "$data/animated_star.gif"
plays_at 0 0
xdotool mousemove --window "$window" 200 150 click 3
wait_until 10 menu_open || fail "no menu while the star plays"

# Exit (its access key is x) ends the program with status 0.
xdotool key x
status=""
for _ in $(seq 1 300); do
  if ! kill -0 "$app" 2>/dev/null; then wait "$app"; status=$?; break; fi
  sleep 0.2
done
[ -n "$status" ] || fail "the program did not end after Exit"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
pass "Exit ends the program with status 0"
echo "$passed passed, 0 failed"
