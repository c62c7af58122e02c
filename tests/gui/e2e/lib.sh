# Helpers for the editor's end-to-end tests: a virtual display, the editor
# started in a throwaway home, its window found, closed, photographed and
# read. Every wait is on the editor's state, bounded by PATIENCE only to end a
# hang. Source it, then call e2e_init "$@".
#
#   e2e_init CORVANE SOURCE_DIR WM_DELETE HOLD_OPEN   paths as tests/gui/CMakeLists.txt passes them
#   start_display [WxH]                     Xvfb WxHx24 (1600x1000 unless given) on a free display; sets DISPLAY
#   start_corvane [ARGS...]                 sets CORVANE_PID; its temporary folder is $E2E_DIR/tmp
#   eventually COMMAND...                   waits until COMMAND succeeds; false after PATIENCE seconds, or
#                                           at once when the editor, running as the wait began, has ended
#   wait_window                             sets WINDOW to the id of the window named "corvane"
#   wait_first_frame                        waits until the editor has drawn its panels into the window
#   expect_window_size W H MIN_W MIN_H      $WINDOW is W x H pixels with the minimum size MIN_W x MIN_H
#   send_close                              a window manager's close request to $WINDOW
#   wait_exit                               waits for the editor to end; sets CORVANE_STATUS
#   still_running                           true while the editor runs
#   press KEYS...                           keys and chords (ctrl+s) one by one, to the focused window
#   type_text TEXT                          TEXT typed into the focused window
#   screenshot FILE                         the whole screen as PNG
#   pixel FILE X Y                          "srgb(r,g,b)" of one pixel
#   window_pixel X Y                        "srgb(r,g,b)" of window point (X, Y) on a fresh screenshot
#   floating_window_shown                   true while a centred floating window is open and focused
#   floating_window_width                   the width of a centred floating window, focused or not; 0 when none shows
#   region_signature X Y W H                a signature of the pixels of that rectangle of the window
#   status_line, status_changed_from SIG    the status line's signature; true once it differs from SIG
#   type_into_chooser WHAT PATH             waits for "Choose a file", types PATH and confirms it
#   export_to_typed_path PATH               Ctrl+E, then PATH typed into "Choose a file" and confirmed
#   settled_at_zoom_2 [SCALE]               true once a 288 x 144 instance sits where CV_VIEW=zoom=2 puts it
#                                           (SCALE 2: on a screen of twice the density)
#   held XDOTOOL_ARGS...                    xdotool sends its events while the editor is held, all waiting at once
#   drag X1 Y1 X2 Y2                        a left-button drag in eight steps, window coordinates
#   window_origin                           sets left and top to the window's screen position
#   one_page_pdf FILE WIDTH HEIGHT CONTENT  a PDF of one page drawn by a content stream
#   template_project OUT TEMPLATE [TURN]    the example card's project on a 144 x 288 template, no blocks
#   instance_pixel W H X Y                  "srgb(r,g,b)" of point (X, Y) of a W x H instance at CV_VIEW=zoom=2
#   one_block_project TEXT                  one text block holding TEXT on a 288 x 144 instance; sets project
#   blockless_project                       the example card with no blocks and no data on a 288 x 144 instance;
#                                           sets project
#   saved_text, saved_text_is TEXT          the block's text in the saved project
#   editing_shown                           true once that block shows open for editing (CV_VIEW=edit=0)
#   fail MESSAGE                            prints and exits 1
set -u

E2E_DIR=""
XVFB_PID=""
CORVANE_PID=""
CORVANE_STATUS=""
WINDOW=""

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$E2E_DIR" ] && [ -s "$E2E_DIR/stderr" ]; then
    echo "--- corvane's standard error:" >&2
    head -c 4000 "$E2E_DIR/stderr" >&2
  fi
  exit 1
}

e2e_cleanup() {
  if [ -n "$CORVANE_PID" ] && kill -0 "$CORVANE_PID" 2>/dev/null; then
    kill "$CORVANE_PID" 2>/dev/null
    # An editor a test held (SIGSTOP) ends only once it goes on.
    kill -CONT "$CORVANE_PID" 2>/dev/null
    wait "$CORVANE_PID" 2>/dev/null
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
}

e2e_init() {
  CORVANE=${1:?path of corvane}
  SOURCE_DIR=${2:?source folder}
  WM_DELETE=${3:-}
  HOLD_OPEN=${4:-}
  for tool in Xvfb xdotool xprop xwininfo import convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps)"
  done
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX") || fail "no temporary folder"
  mkdir -p "$E2E_DIR/home" "$E2E_DIR/tmp" "$E2E_DIR/tools-tmp" "$E2E_DIR/data" "$E2E_DIR/config" "$E2E_DIR/cache" \
    "$E2E_DIR/state"
  trap e2e_cleanup EXIT
  # Every program the test starts, the editor and the tools alike, keeps to
  # the test's folder: its home, its XDG folders and its working directory
  # are there, so that none writes into the user's (the swatch library, a
  # driver's caches). The tools' temporary files go apart from the editor's,
  # whose folder the tests look into.
  export HOME="$E2E_DIR/home" TMPDIR="$E2E_DIR/tools-tmp" XDG_DATA_HOME="$E2E_DIR/data" \
    XDG_CONFIG_HOME="$E2E_DIR/config" XDG_CACHE_HOME="$E2E_DIR/cache" XDG_STATE_HOME="$E2E_DIR/state"
  cd "$E2E_DIR" || fail "cannot work in $E2E_DIR"
}

# How long anything that must happen may take: a bound on a hang, which a
# slow or loaded machine never comes near. Nothing waits this long unless the
# editor is broken. It is the bound of a release build stretched by the
# build's pace (CORVANE_BUILD_PACE, from tests/cmake/pace.cmake) and by
# CORVANE_TEST_PACE, a factor for a slower machine; PATIENCE sets it outright.
patience_release=40
PATIENCE=${PATIENCE:-$(awk -v base="$patience_release" -v build="${CORVANE_BUILD_PACE:-1}" \
  -v machine="${CORVANE_TEST_PACE:-1}" 'BEGIN { if (machine !~ /^[0-9]+(\.[0-9]*)?$/ || machine + 0 < 1) machine = 1; print int(base * build * machine + 0.999) }')}

# Waits for the command that follows to succeed, trying it every tenth of a
# second, for PATIENCE seconds of wall time at most (so a slow command, a
# screenshot, does not stretch the wait). With CORVANE_TEST_WAIT_LOG naming a
# file, a wait that ends appends a line of its seconds, its bound and its
# command (a line feed in the command written as \n).
eventually() {
  local began=${EPOCHREALTIME//[!0-9]/}
  local deadline=$((began + PATIENCE * 1000000))
  local waited_for="$*"
  # A wait begun while the editor runs ends once the editor has ended: what
  # it had not done by then it never will. The editor's end is looked at
  # before the last try, so that the try sees all it did.
  local editor_ran="" running=yes
  [ -n "$CORVANE_PID" ] && still_running && editor_ran=yes
  while true; do
    [ -z "$editor_ran" ] || still_running || running=""
    if "$@"; then
      [ -z "${CORVANE_TEST_WAIT_LOG:-}" ] ||
        printf '%s\t%s\t%s\t%s\n' "$(awk -v us=$((${EPOCHREALTIME//[!0-9]/} - began)) 'BEGIN { printf "%.3f", us / 1e6 }')" \
          "$PATIENCE" "${waited_for//$'\n'/\\n}" "e2e.$(basename "$0" .sh)" >>"$CORVANE_TEST_WAIT_LOG"
      return 0
    fi
    if [ -z "$running" ]; then
      echo "the editor ended while the test waited for: $waited_for" >&2
      return 1
    fi
    [ "${EPOCHREALTIME//[!0-9]/}" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

start_display() {
  local n screen=${1:-1600x1000}
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # -noreset: the server keeps the root window's properties (the X
    # resources a test sets) when its last client goes.
    Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp -noreset >"$E2E_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    eventually xvfb_settled ":$n"
    if xdpyinfo_ok ":$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  fail "no free display for Xvfb"
}

xdpyinfo_ok() {
  kill -0 "$XVFB_PID" 2>/dev/null && xdpyinfo -display "$1" >/dev/null 2>&1
}

# Xvfb either answers on the display or has ended (the display was taken).
xvfb_settled() {
  xdpyinfo_ok "$1" || ! kill -0 "$XVFB_PID" 2>/dev/null
}

# The session bus is left out: the editor then takes the dark appearance,
# whose colours the checks below name.
PANEL="srgb(42,42,44)"
TITLE_BAR="srgb(41,74,122)"  # a focused floating window's title bar
TITLE_BARS="#(294A7A|0A0A0A) "  # a floating window's title bar, focused or not, as txt: writes it

start_corvane() {
  /usr/bin/env -u DBUS_SESSION_BUS_ADDRESS TMPDIR="$E2E_DIR/tmp" "$CORVANE" "$@" >"$E2E_DIR/stdout" 2>"$E2E_DIR/stderr" &
  CORVANE_PID=$!
}

wait_window() {
  eventually window_shown || fail "no window named corvane within $PATIENCE s"
  # No window manager runs: give the window the keyboard ourselves.
  timeout "$PATIENCE" xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "could not focus the window"
}

window_shown() {
  WINDOW=$(xdotool search --onlyvisible --name '^corvane$' 2>/dev/null | head -n 1)
  [ -n "$WINDOW" ]
}

# The window exists before the editor has drawn into it; the panels' colour in
# its bottom-right corner shows a frame has been drawn, so the state the
# editor starts in (CV_VIEW's selection, in-place editing) is on screen.
# On a screen of twice the density, `wait_first_frame 2`.
wait_first_frame() {
  local scale=${1:-1}
  CORNER_X=$((1440 * scale - 1)) CORNER_Y=$((900 * scale - 1))
  eventually first_frame_drawn ||
    fail "the editor drew no frame within $PATIENCE s (corner: $(window_pixel "$CORNER_X" "$CORNER_Y"))"
}

first_frame_drawn() {
  [ "$(window_pixel "${CORNER_X:-1439}" "${CORNER_Y:-899}")" = "$PANEL" ]
}

# A screen of twice the density: GLFW takes the screen's density from
# Xft.dpi, an X resource every client reads as it connects, and reads 192 as
# content scale 2. Window points are then pixels halved.
start_double_density_display() {
  start_display 2880x1800
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192" || fail "could not set Xft.dpi"
}

expect_window_size() {
  local geometry hints
  geometry=$(xwininfo -id "$WINDOW")
  echo "$geometry" | grep -q "Width: $1$" || fail "width is not $1: $geometry"
  echo "$geometry" | grep -q "Height: $2$" || fail "height is not $2: $geometry"
  hints=$(xprop -id "$WINDOW" WM_NORMAL_HINTS)
  echo "$hints" | grep -q "program specified minimum size: $3 by $4" || fail "minimum size: $hints"
}

send_close() {
  [ -n "$WM_DELETE" ] || fail "wm-delete not given"
  "$WM_DELETE" "$WINDOW" || fail "could not send WM_DELETE_WINDOW"
}

still_running() {
  kill -0 "$CORVANE_PID" 2>/dev/null
}

not_running() {
  ! still_running
}

wait_exit() {
  eventually not_running || fail "corvane still runs after $PATIENCE s"
  wait "$CORVANE_PID"
  CORVANE_STATUS=$?
}

# A close without unsaved changes: the editor ends with status 0, having
# written nothing to standard error.
close_quietly() {
  send_close
  wait_exit
  [ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
  [ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
}

# Real key events (XTEST), as a keyboard gives them, to the focused window.
# GLFW drops a key press stamped with the same server millisecond as the press
# before it (its guard against an input method's duplicates), and a loaded X
# server can stamp keys sent far apart with one millisecond. So every key goes
# on its own, the modifiers of a chord before it, each followed by a request
# the server answers only once it has stamped the key, and a pause longer than
# a millisecond before the next.
send_keys() {
  timeout "$PATIENCE" xdotool "$@" getmouselocation >/dev/null || fail "xdotool $*"
  sleep 0.01
}

press() {
  local chord
  for chord in "$@"; do
    if [ "${chord##*+}" = "$chord" ]; then
      send_keys key "$chord"
    else
      send_keys keydown "${chord%+*}"
      send_keys key "${chord##*+}"
      send_keys keyup "${chord%+*}"
    fi
  done
}

# Typed characters are never dropped, only the key presses beside them: the
# request after the typing makes sure that a key pressed next is stamped later.
type_text() {
  timeout "$PATIENCE" xdotool type --delay 40 "$1" || fail "xdotool type $1"
  timeout "$PATIENCE" xdotool getmouselocation >/dev/null || fail "xdotool getmouselocation"
  sleep 0.01
}

screenshot() {
  timeout "$PATIENCE" import -window root "$1" || fail "no screenshot"
}

pixel() {
  convert "$1" -format "%[pixel:p{$2,$3}]" info:
}

# Zoom 2 about the canvas centre (720, 413) of the 1440 x 900 window puts the
# W x H instance's top-left corner at (720 - W, 413 - H): point (x, y) lies at
# (720 - W + 2x, 413 - H + 2y).
instance_pixel() {
  window_pixel $((720 - $1 + 2 * $3)) $((413 - $2 + 2 * $4))
}

# Copies the example card's project and its data into the test's folder;
# `project` names the copy.
copy_example_project() {
  project="$E2E_DIR/job.corv.json"
  cp "$SOURCE_DIR/examples/cards/cards.corv.json" "$project"
  cp "$SOURCE_DIR/examples/cards/cards.csv" "$E2E_DIR/"
}

# The number of blocks in the project file as saved.
saved_block_count() {
  python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["blocks"]))' "$project"
}
saved_block_count_is() {
  [ "$(saved_block_count)" = "$1" ]
}

# The example card's project with no blocks and no data on a 144 x 288
# instance of TEMPLATE, turned by TURN ("0" unless given).
template_project() {
  python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$1" "$2" "${3:-0}" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
job["blocks"] = []
job["instance"] = {"width": 144, "height": 288}
job["data"] = {}
job["template"] = {"path": sys.argv[3], "rotate": sys.argv[4]}
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY
}

window_pixel() {
  window_origin
  screenshot "$E2E_DIR/window-pixel.png"
  pixel "$E2E_DIR/window-pixel.png" $((left + $1)) $((top + $2))
}

# "Choose a file", "Export" and "Unsaved changes" are centred on the window and
# take the focus as they open: the middle column then crosses the focused
# title bar, a run of about 19 pixels of its colour (the canvas, panels and
# windows below have none of it). A window is shown only from its second
# frame, once sized; by then its field, if it has one, holds the keyboard.
floating_window_shown() {
  window_origin
  screenshot "$E2E_DIR/floating.png"
  local count
  count=$(convert "$E2E_DIR/floating.png" -crop "1x400+$((left + 720))+$((top + 250))" +repage txt:- |
    grep -c -F "$TITLE_BAR")
  [ "$count" -ge 15 ]
}

# How wide the centred floating window is, focused or not: the pixels of its
# title bar's colour along a row of that bar, found where it crosses the
# middle column (0 when none shows). The title's letters take a few of them.
floating_window_width() {
  window_origin
  screenshot "$E2E_DIR/floating.png"
  local bar_top
  bar_top=$(convert "$E2E_DIR/floating.png" -crop "1x400+$((left + 720))+$((top + 250))" +repage txt:- |
    grep -E "$TITLE_BARS" | head -n 1 | cut -d, -f2 | cut -d: -f1)
  if [ -z "$bar_top" ]; then
    echo 0
    return
  fi
  convert "$E2E_DIR/floating.png" -crop "1440x1+$left+$((top + 250 + bar_top + 1))" +repage txt:- |
    grep -c -E "$TITLE_BARS"
}

# A signature of the pixels of the window's rectangle X Y W H, to compare
# with a later one.
region_signature() {
  window_origin
  screenshot "$E2E_DIR/region.png"
  convert "$E2E_DIR/region.png" -crop "$3x$4+$((left + $1))+$((top + $2))" +repage -format '%#' info:
}

# The status line, right of "Issues" in the bottom panel: a save, failed or
# not, writes a new one.
status_line() {
  region_signature 570 789 600 24
}
status_changed_from() {
  [ "$(status_line)" != "$1" ]
}

# The instance of 288 x 144 points has settled at zoom 2 when its top-left
# corner, at window point (432, 269), is white there and the canvas just
# outside it is not (the fitted zoom before it is larger). On a screen of
# SCALE times the density, window pixels are SCALE times the points.
settled_at_zoom_2() {
  local scale=${1:-1}
  [ "$(window_pixel $((436 * scale)) $((273 * scale)))" = "srgb(255,255,255)" ] &&
    [ "$(window_pixel $((426 * scale)) $((263 * scale)))" != "srgb(255,255,255)" ]
}

# What a busy machine hands the editor: the events xdotool sends while the
# editor is held (SIGSTOP) all wait together for it when it goes on.
held() {
  kill -STOP "$CORVANE_PID" || fail "could not hold the editor"
  timeout "$PATIENCE" xdotool "$@" getmouselocation >/dev/null
  local status=$?
  kill -CONT "$CORVANE_PID"
  [ "$status" -eq 0 ] || fail "xdotool $*"
}

window_origin() {
  eval "$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ { print "left=" $NF } /Absolute upper-left Y/ { print "top=" $NF }')"
  [ -n "${left:-}" ] && [ -n "${top:-}" ] || fail "no position for window $WINDOW"
}

one_page_pdf() {
  python3 - "$@" <<'PY' || fail "could not write $1"
import sys
path, width, height, content = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].encode() + b"\n"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents 4 0 R /Resources << >> >>"
    % (width.encode(), height.encode()),
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(path, "wb").write(bytes(out))
PY
}

drag() {
  timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" "$1" "$2" || fail "mousemove to $1,$2"
  sleep 0.2
  timeout "$PATIENCE" xdotool mousedown 1 || fail "mousedown"
  sleep 0.2
  local step
  for step in 1 2 3 4 5 6 7 8; do
    timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" $(($1 + ($3 - $1) * step / 8)) $(($2 + ($4 - $2) * step / 8)) ||
      fail "mousemove"
    sleep 0.1
  done
  sleep 0.2
  timeout "$PATIENCE" xdotool mouseup 1 || fail "mouseup"
  sleep 0.3
}

# Keys pressed before "Choose a file" is shown would reach the canvas: wait for
# it, then replace its selected text with the path and confirm.
type_into_chooser() {  # what path
  eventually floating_window_shown || fail "$1: \"Choose a file\" did not open"
  type_text "$2"
  press Return
}

# With no dialog program on PATH the export asks for its file by a typed path.
export_to_typed_path() {
  press ctrl+e
  type_into_chooser "Ctrl+E" "$1"
}

# The example card's first block alone, holding TEXT and no barcode, on a
# 288 x 144 instance without data; `project` names the file.
one_block_project() {
  project="$E2E_DIR/job.corv.json"
  python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$project" "$1" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
block = job["blocks"][0]
block["text"] = sys.argv[3]
block.pop("barcode", None)
job["blocks"] = [block]
job["instance"] = {"width": 288, "height": 144}
job["data"] = {}
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY
}

blockless_project() {
  project="$E2E_DIR/job.corv.json"
  python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$project" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
job["blocks"] = []
job["instance"] = {"width": 288, "height": 144}
job["data"] = {}
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY
}

# The first block's text in the project file as saved.
saved_text() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["blocks"][0]["text"])' "$project"
}
saved_text_is() {
  [ "$(saved_text)" = "$1" ]
}

# Once the first frame is drawn, one_block_project's block open for editing
# (CV_VIEW=edit=0) shows its inside white: window point (800, 330) lies in it.
editing_shown() {
  first_frame_drawn && [ "$(window_pixel 800 330)" = "srgb(255,255,255)" ]
}
