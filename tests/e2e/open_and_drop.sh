#!/usr/bin/env bash
# Files handed over by the desktop, end to end: a file named on the command
# line starts as the star, a file that cannot be loaded shows the error box
# over the built-in star, and a file dragged from another program (a small
# Qt drag source of this test's own, driven by xdotool through a real X
# drag and drop) becomes the star; a drag of plain text is refused.
#
#   open_and_drop.sh PATH/TO/glintara PATH/TO/e2e_drag_source
#
# Exits 77 (skipped) when the X tools are missing.
program=${1:?usage: open_and_drop.sh PATH/TO/glintara PATH/TO/e2e_drag_source}
drag_source=${2:?usage: open_and_drop.sh PATH/TO/glintara PATH/TO/e2e_drag_source}
source "$(dirname "$0")/x_session.sh"

# --- without a window -----------------------------------------------------
version=$(DISPLAY= "$program" --version) || fail "--version failed"
[[ $version =~ ^glintara\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said: $version"
DISPLAY= "$program" --help | grep -q '^Usage: glintara \[FILE\]' || fail "--help shows no usage"
DISPLAY= "$program" --frobnicate 2>"$work/unknown.txt" && fail "an unknown option was taken"
grep -q "unknown option --frobnicate" "$work/unknown.txt" || fail "unknown option: $(cat "$work/unknown.txt")"
pass "--version, --help and an unknown option answer without a display"

# Screenshots worth a look are kept when GLINTARA_E2E_SHOTS names a folder.
keep_shot() { [ -z "${GLINTARA_E2E_SHOTS:-}" ] || cp "$work/$1.png" "$GLINTARA_E2E_SHOTS/$2.png"; }

# A 40 x 30 red picture with a blue column at x = 5.
/usr/bin/convert -size 40x30 xc:red -fill blue -draw "line 5,0 5,29" "$work/red star.png"

start() {
  "$program" "$@" >"$work/glintara.log" 2>&1 &
  app=$!
  pids+=($app)
  # By process: the window of the run before may still be going away.
  window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$app" --name '^Glintara - ' | head -1)
  [ -n "$window" ] || fail "the star window did not appear"
  read -r X Y W H < <(geometry_of "$window")
}
stop() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}
# The bounding box (WxH+x+y, in the client area) of the pure red pixels.
red_box() {
  /usr/bin/convert "$work/$1.png" -crop "${W}x${H}+$X+$Y" +repage -fill black +opaque red \
    -bordercolor black -border 1 -threshold 5% -format '%@' info:
}
# The picture centred in the window, the [0, 0] label as always.
shows_red_star() {
  shot "$1"
  [ "$(red_box "$1")" = "40x30+$(( (W - 40) / 2 + 1 ))+$(( (H - 30) / 2 + 1 ))" ]
}
# The built-in star: its one white pixel at (32, 32) of the centred 64 x 64.
peak() { /usr/bin/convert "$work/$1.png" -crop "${W}x${H}+$X+$Y" +repage -threshold 99.9% -format '%@' info:; }
shows_built_in_star() {
  shot "$1"
  [ "$(peak "$1")" = "1x1+$(( (W - 64) / 2 + 32 ))+$(( (H - 64) / 2 + 32 ))" ]
}

# --- open with ------------------------------------------------------------
start "$work/red star.png" "$work/other.png"
wait_until 30 shows_red_star opened || fail "glintara FILE shows $(red_box opened), not the file centred"
keep_shot opened opened_from_command_line
pass "glintara FILE starts with the file as the star, centred"
stop

start "$work/missing.gif"
error_box() { xdotool search --onlyvisible --name '^Glintara$' >/dev/null; }
wait_until 30 error_box || fail "no error box for a file that does not exist"
shot failed
keep_shot failed open_failed
xdotool key --window "$(xdotool search --onlyvisible --name '^Glintara$' | head -1)" Return
no_error_box() { ! error_box; }
wait_until 10 no_error_box || fail "the error box did not close"
wait_until 10 shows_built_in_star after_error || fail "the built-in star did not stay after a failed start"
pass "a file that cannot be loaded shows the error box and the built-in star stays"
stop

# --- drag and drop ---------------------------------------------------------
# Presses in the drag source, moves to the middle of the star window in
# steps (as a hand would) and lets go there; answers what the source saw.
drag() {
  "$drag_source" "$@" >"$work/drag.txt" 2>"$work/drag.log" &
  local source_pid=$!
  pids+=($source_pid)
  local source_window
  source_window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$source_pid" --name '^drag source$' | head -1)
  [ -n "$source_window" ] || fail "the drag source did not appear"
  read -r sx sy sw sh < <(geometry_of "$source_window")
  xdotool mousemove --sync $((sx + sw / 2)) $((sy + sh / 2))
  sleep 0.3
  xdotool mousedown 1
  local tx=$((X + W / 2)) ty=$((Y + H / 3))
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((sx + sw / 2 + (tx - sx - sw / 2) * step / 10)) $((sy + sh / 2 + (ty - sy - sh / 2) * step / 10))
    sleep 0.1
  done
  sleep 0.5
  xdotool mouseup 1
  source_done() { [ -s "$work/drag.txt" ]; }
  wait_until 20 source_done || fail "the drag did not end (source log: $(cat "$work/drag.log"))"
  wait "$source_pid" 2>/dev/null
  cat "$work/drag.txt"
}

start
wait_until 30 shows_built_in_star before_drop || fail "no built-in star at the start"
[ "$(drag --text "not a file")" = "ignore" ] || fail "a drag of text was taken"
sleep 0.5
error_box && fail "a refused drop showed a box"
shows_built_in_star after_text || fail "a drag of text changed the star"
pass "a drag of text is refused at the cursor and changes nothing"

xdotool key --window "$window" Left Up
[ "$(drag --uri "$work/red star.png")" = "copy" ] || fail "the window did not take a dragged file"
wait_until 30 shows_red_star dropped || fail "the dropped file shows as $(red_box dropped), not centred"
keep_shot dropped dropped_file
pass "a dropped file becomes the star, centred with its offset reset"

# --- a long load ------------------------------------------------------------
# A 10000 x 10000 grey PNG whose rows after the first are Paeth-filtered
# (the slowest filter to undo) takes a while to decode even on an idle
# machine: its progress shows where the label is (silver text much wider than
# "[0, 0]") until the picture is in.
python3 - "$work/big.png" <<'PY' || fail "could not write the large PNG"
import struct, sys, zlib
size = 10000
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
first = bytes([0]) + bytes([200]) * size      # unfiltered grey 200
row = bytes([4]) + bytes(size)                # Paeth, nothing added: grey 200 again
packer = zlib.compressobj(1)
data = packer.compress(first) + b"".join(packer.compress(row) for _ in range(size - 1)) + packer.flush()
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 0))
              + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
label_width() {
  shot "$1"
  crop "$1" "200x30+$((X + W - 200))+$((Y + H - 30))" "$1_label"
  ink_box "$1_label" | cut -dx -f1
}
start "$work/big.png"
progress_seen=
for attempt in $(seq 1 150); do
  width=$(label_width progress)
  # Silver text on black, much wider than "[0, 0]" and narrower than the crop.
  if [ "$width" -gt 60 ] && [ "$width" -lt 150 ] && [ "$(brightest progress_label)" = "192 192 192" ]; then
    progress_seen=$width; keep_shot progress long_load_progress; break
  fi
  sleep 0.05
done
[ -n "$progress_seen" ] || fail "no progress text in the label area during a long load"
# Away from the built-in star, where the grey picture is lit and the window was black.
picture_in() {
  shot loaded
  [ "$(/usr/bin/convert "$work/loaded.png" -crop "1x1+$((X + W / 4))+$((Y + H / 4))" \
    -format '%[fx:int(255*r+0.5)]' info:)" -gt 60 ]
}
wait_until 120 picture_in || fail "the large picture did not come in"
pass "a long load shows its progress in the label area ($progress_seen pixels of text), then the picture"
stop

echo "open_and_drop: $passed checks passed"
