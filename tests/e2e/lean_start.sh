#!/usr/bin/env bash
# What the programs map at start: the star window and `picdump info` of a
# PNG map no FFmpeg, Qt Multimedia, librsvg or cairo library (those come
# with the AVI and sound modules, and with the metafile renderer's own
# process), and the star window no image plugin of Qt's (our own icon class
# reads its icon); an AVI file brings the AVI module and FFmpeg in. Without
# the AVI module an AVI fails as a file that cannot be opened, and the
# program goes on.
#
#   lean_start.sh PATH/TO/glintara PATH/TO/picdump PATH/TO/maps_at_exit.so SOURCE_DIR
#
# Exits 77 (skipped) when the X tools are missing.
usage="usage: lean_start.sh PATH/TO/glintara PATH/TO/picdump PATH/TO/maps_at_exit.so SOURCE_DIR"
program=${1:?$usage}
picdump=${2:?$usage}
maps_at_exit=${3:?$usage}
source_dir=${4:?$usage}
source "$(dirname "$0")/x_session.sh"

avi="$source_dir/tests/avifile/data/mjpeg.avi"
png="$source_dir/tests/data/pngsuite/basn2c08.png"
heavy='/(libav[a-z]*|libswscale|libswresample|libQt6Multimedia[A-Za-z]*|librsvg-2|libcairo[a-z-]*)\.so'
avi_module='/glintara-avi\.so$'

# The heavy libraries a memory map holds, one per line.
heavy_in() { grep -oE "$heavy" "$1" | sort -u; }

start() {
  "$@" >"$work/glintara.log" 2>&1 &
  app=$!
  pids+=($app)
  window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$app" --name '^Glintara' | head -1)
  [ -n "$window" ] || fail "no window of $1 appeared"
}
stop() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}
snapshot() { cp "/proc/$app/maps" "$work/$1.maps"; }

# --- the star window --------------------------------------------------------
start "$program"
sleep 1
snapshot star
grep -q 'libQt6Widgets' "$work/star.maps" || fail "the map of the star window is not readable"
[ -z "$(heavy_in "$work/star.maps")" ] || fail "the star window maps at start: $(heavy_in "$work/star.maps" | tr '\n' ' ')"
grep -qE "$avi_module" "$work/star.maps" && fail "the star window loads the AVI module at start"
# Its icon is read by our own icon class, not by Qt's image plugins.
grep -qE '/imageformats/[^/]*\.so' "$work/star.maps" && fail "the star window loads Qt's image plugins at start"
pass "the star window starts without FFmpeg, Qt Multimedia, librsvg, cairo or Qt's image plugins"
stop

start "$program" "$avi"
avi_mapped() { snapshot avi; grep -qE "$avi_module" "$work/avi.maps" && grep -q '/libavcodec\.so' "$work/avi.maps"; }
wait_until 30 avi_mapped || fail "an AVI star did not bring the AVI module and FFmpeg in"
pass "an AVI star maps the AVI module and FFmpeg"
stop

# --- picdump ------------------------------------------------------------------
# The preloaded helper is no sanitized library, so the sanitizer's check of
# the load order is off for these runs.
picdump_maps() {
  local name=$1; shift
  MAPS_AT_EXIT="$work/$name.maps" LD_PRELOAD="$maps_at_exit" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
    "$picdump" info "$@" >"$work/$name.txt" 2>&1
}
picdump_maps png "$png" || fail "picdump info of a PNG failed: $(cat "$work/png.txt")"
grep -q '^class: TPNGObject' "$work/png.txt" || fail "picdump info of a PNG said: $(cat "$work/png.txt")"
[ -z "$(heavy_in "$work/png.maps")" ] || fail "picdump info of a PNG maps: $(heavy_in "$work/png.maps" | tr '\n' ' ')"
picdump_maps avi_info "$avi" || fail "picdump info of an AVI failed: $(cat "$work/avi_info.txt")"
grep -qE "$avi_module" "$work/avi_info.maps" && grep -q '/libavcodec\.so' "$work/avi_info.maps" ||
  fail "picdump info of an AVI did not map the AVI module and FFmpeg"
pass "picdump maps FFmpeg for an AVI only"

# --- without the AVI module -----------------------------------------------------
# Copies of the programs outside the build find no module beside them.
mkdir "$work/bin"
cp "$program" "$picdump" "$work/bin/"
alone_picdump="$work/bin/$(basename "$picdump")"
"$alone_picdump" info "$avi" >"$work/alone.txt" 2>"$work/alone.err" && fail "an AVI loaded without the AVI module"
[ "$(cat "$work/alone.txt")" = "error: Exception: Failed to open AVI file" ] ||
  fail "picdump without the AVI module said: $(cat "$work/alone.txt")"
grep -q "the module glintara-avi.so cannot be loaded" "$work/alone.err" ||
  fail "picdump without the AVI module told no reason: $(cat "$work/alone.err")"
"$alone_picdump" info "$png" | grep -q '^class: TPNGObject' || fail "picdump without the AVI module reads no PNG"
pass "picdump without the AVI module: the AVI error, the reason on stderr, other files still load"

start "$work/bin/$(basename "$program")" "$avi"
error_box() { xdotool search --onlyvisible --name '^Glintara$' >/dev/null; }
wait_until 30 error_box || fail "no error box for an AVI without the AVI module"
grep -q "the module glintara-avi.so cannot be loaded" "$work/glintara.log" || fail "the program told no reason"
xdotool key --window "$(xdotool search --onlyvisible --name '^Glintara$' | head -1)" Return
star_window() { xdotool search --onlyvisible --pid "$app" --name '^Glintara - ' >/dev/null; }
wait_until 10 star_window || fail "the star window did not come after the error"
kill -0 "$app" 2>/dev/null || fail "the program ended"
pass "the program without the AVI module reports the AVI and goes on"
stop

echo "passed: $passed"
