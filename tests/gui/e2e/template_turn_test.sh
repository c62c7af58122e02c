# The template page drawn turned: a landscape page with a red square in its
# top-left corner, used a quarter turn clockwise, shows the square in the
# instance's top-right corner and nowhere else.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

template="$E2E_DIR/marker.pdf"
project="$E2E_DIR/job.corv.json"

# 288 × 144 points, white, with a 48-point red square at the top-left corner
# (PDF y grows upward, so the square spans y 96..144).
one_page_pdf "$template" 288 144 "1 1 1 rg 0 0 288 144 re f 1 0 0 rg 0 96 48 48 re f"

template_project "$project" "$template" 90

start_display
# Zoom 2 about the canvas centre (720, 413) of the 1440 × 900 window: the
# 144 × 288 instance's top-left corner lies at (576, 125) and page point
# (x, y) at (576 + 2x, 125 + 2y).
CV_VIEW=zoom=2 start_corvane "$project"
wait_window
window_origin

# Page point (x, y) of the instance as "srgb(r,g,b)" on a fresh screenshot.
page_pixel() {
  instance_pixel 144 288 "$1" "$2"
}
is_red() {
  [ "$(page_pixel "$@")" = "srgb(255,0,0)" ]
}

# The middle of each 48-point corner square of the turned page: only the
# top-right one, where a clockwise quarter turn takes the top-left corner,
# is red.
eventually is_red 120 24 || fail "the top-right corner is $(page_pixel 120 24), not red"
for corner in "24 24" "24 264" "120 264"; do
  seen=$(page_pixel $corner)
  [ "$seen" = "srgb(255,255,255)" ] || fail "corner ($corner) is $seen, not white"
done

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "template_turn: ok"
