# Panel edges dragged through the real window: a quick drag, faster than
# frames come, ends with the edge where the pointer let go; a drag let go
# outside the window, past its right edge, leaves the canvas its least width
# between the sidebar and the inspector; and a drag that leaves the window and
# comes back ends where it came back to.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_display
copy_example_project
start_corvane "$project"
wait_window
wait_first_frame

# The pointer goes outside the window, on the screen's part right of it and
# below it (the screen is 1600 x 1000).
window_origin
[ $((left + 1500)) -lt 1600 ] && [ $((top + 960)) -lt 1000 ] ||
  fail "no room on the screen outside the window at ($left, $top)"

# The sidebar's edge runs along x 268 at the default sizes. Two points below
# the card and above the bottom panel (y 788 on): 8 points left of the edge
# the sidebar's colour, 30 right of it the canvas's background, past the
# ruler (in the panels' colour) along the canvas's left side. The sidebar's
# rows end inside its margin.
Y=740
edge_at() {
  [ "$(window_pixel $(($1 - 8)) $Y)" = "$PANEL" ] && [ "$(window_pixel $(($1 + 30)) $Y)" != "$PANEL" ]
}
pixels_by() {
  echo "($(($1 - 8)), $Y) is $(window_pixel $(($1 - 8)) $Y), ($(($1 + 30)), $Y) $(window_pixel $(($1 + 30)) $Y)"
}
[ "$(window_pixel 392 $Y)" != "$PANEL" ] || fail "the canvas does not show at (392, $Y) before the drag"

# The pointer rests elsewhere, then comes to the edge, presses, moves twice
# and lets go in one go.
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 228 $Y || fail "mousemove"
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 268 $Y mousedown 1 \
  mousemove --window "$WINDOW" 334 $Y mousemove --window "$WINDOW" 400 $Y mouseup 1 || fail "the drag"
eventually edge_at 400 || fail "the edge is not at x 400 after the drag: $(pixels_by 400)"

# Let go at x 1500, past the window's right edge (1440): the edge stops at
# 1076, where the canvas keeps 96 points beside the inspector's 268.
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 400 $Y mousedown 1 \
  mousemove --window "$WINDOW" 1500 $Y mouseup 1 || fail "the drag out of the window"
eventually edge_at 1076 || fail "the edge is not at x 1076 after a drag let go at x 1500: $(pixels_by 1076)"

# Out of the window below it and back in at x 400.
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 1076 $Y mousedown 1 \
  mousemove --window "$WINDOW" 700 960 mousemove --window "$WINDOW" 400 $Y mouseup 1 || fail "the drag out and back"
eventually edge_at 400 || fail "the edge is not at x 400 after a drag out of the window and back: $(pixels_by 400)"

close_quietly
echo "panel edge: ok"
