# The Edit menu on a screen of twice the density (set up as hidpi_test.sh
# does): the sidebar's edge, which the menu opens over, lies under it, and
# Escape closes it. Window points are pixels halved.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_double_density_display
start_corvane
wait_window

wait_first_frame 2

# A menu opens with its top-left corner where it was asked for: from the Edit
# button's middle, (142, 16), it reaches x 334 and y 85, so the sidebar's edge
# along x 268 runs under it. Its background is the panels' colour.
#   EDGE_X EDGE_Y: a point of the edge inside the menu, clear of its entries
#     (below the separator, above "Delete block"); drawn over the menu, the
#     edge would show its own lighter line there.
#   CANVAS_X CANVAS_Y: a point of the canvas's plain background inside the
#     menu, clear of its entries and of the rulers: the menu shows while it
#     holds the panels' colour.
MENU=$PANEL
CANVAS="srgb(22,22,24)"
EDGE_X=537 EDGE_Y=128
CANVAS_X=600 CANVAS_Y=150
at_canvas_point() {
  [ "$(window_pixel $CANVAS_X $CANVAS_Y)" = "$1" ]
}
eventually at_canvas_point "$CANVAS" || fail "the canvas is not drawn (seen: $(window_pixel $CANVAS_X $CANVAS_Y))"

timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 285 33 click 1 || fail "could not click Edit"
eventually at_canvas_point "$MENU" || fail "the Edit menu did not open (seen: $(window_pixel $CANVAS_X $CANVAS_Y))"
seen=$(window_pixel $EDGE_X $EDGE_Y)
[ "$seen" = "$MENU" ] || fail "the sidebar's edge is drawn over the Edit menu: ($EDGE_X, $EDGE_Y) is $seen, not $MENU"

press Escape
eventually at_canvas_point "$CANVAS" || fail "Escape left the Edit menu open (seen: $(window_pixel $CANVAS_X $CANVAS_Y))"

close_quietly
echo "hidpi menu: ok"
