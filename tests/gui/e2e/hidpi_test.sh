# A screen of twice the density (Xft.dpi 192, which GLFW reads as content
# scale 2): the window opens at its size in points, 1440 x 900, which is
# 2880 x 1800 pixels, at least 980 x 640 points, and the interface is drawn
# at twice its pixels: the sidebar's current tab, 24 points high, fills
# twice as many pixels where the points put it.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_double_density_display
start_corvane
wait_window

# 1440 x 900 points at least 980 x 640, in pixels.
expect_window_size 2880 1800 1960 1280

wait_first_frame 2

# The sidebar's tab strip runs from 50 to 74 points down, the Template tab,
# current at start and filled with the accent colour, from 10 points across.
# Point (18, 53) lies in it clear of its label and rounded corners, and
# (18, 47) on the panel above it: at twice the points in pixels. Drawn
# unscaled, the strip would end at pixel row 74.
ACCENT="srgb(10,132,255)"
expect_pixel() {  # x y colour what
  local seen
  seen=$(window_pixel "$1" "$2")
  [ "$seen" = "$3" ] || fail "pixel ($1, $2), $4, is $seen, not $3"
}
expect_pixel 36 106 "$ACCENT" "in the current tab"
expect_pixel 36 146 "$ACCENT" "in the current tab near its bottom"
expect_pixel 36 94 "$PANEL" "above the tab strip"
expect_pixel 36 150 "$PANEL" "below the tab strip"

close_quietly
echo "hidpi: ok"
