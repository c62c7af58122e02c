# A quick drag of the sidebar's edge through the real window: the pointer
# rests elsewhere, then comes to the edge, presses, moves twice and lets go in
# one go, faster than frames come; the edge ends where the pointer let go.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_display
copy_example_project
start_corvane "$project"
wait_window
wait_first_frame

# The sidebar's edge runs along x 268 at the default sizes. Two points below
# the card and above the bottom panel (y 788 on), 8 points left and 30 right
# of x 400: the sidebar's colour at the first once the edge lies at 400, the
# canvas's background at the second, past the ruler (in the panels' colour)
# along the canvas's left side. The sidebar's rows end inside its margin.
Y=740
edge_at_400() {
  [ "$(window_pixel 392 $Y)" = "$PANEL" ] && [ "$(window_pixel 430 $Y)" != "$PANEL" ]
}
[ "$(window_pixel 392 $Y)" != "$PANEL" ] || fail "the canvas does not show at (392, $Y) before the drag"

timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 228 $Y || fail "mousemove"
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 268 $Y mousedown 1 \
  mousemove --window "$WINDOW" 334 $Y mousemove --window "$WINDOW" 400 $Y mouseup 1 || fail "the drag"
eventually edge_at_400 ||
  fail "the edge is not at x 400 after the drag: (392, $Y) is $(window_pixel 392 $Y), (430, $Y) $(window_pixel 430 $Y)"

close_quietly
echo "panel edge: ok"
