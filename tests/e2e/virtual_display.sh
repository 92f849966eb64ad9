# Sourced by scripts that drive the real program on a display of their own:
# a work folder and the processes to end, removed on exit; polling; and a
# virtual X display with a small window manager.
#
#   source virtual_display.sh        (defines $work, pids, wait_until,
#                                     start_virtual_display; needs fail)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a check until it holds or the seconds run out.
wait_until() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# Xvfb picks a free display number itself and tells it, so that runs side by
# side never share one. Exports DISPLAY.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  display_known() { [ -s "$work/display" ]; }
  wait_until 20 display_known || fail "no virtual display could be started"
  export DISPLAY=":$(head -1 "$work/display")"
  wait_until 20 xdpyinfo >/dev/null 2>&1 || fail "the virtual display $DISPLAY does not answer"
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_until 20 wm_running && break
  done
  wm_running || { cat "$work/openbox.log"; fail "the window manager did not start on $DISPLAY"; }
}
