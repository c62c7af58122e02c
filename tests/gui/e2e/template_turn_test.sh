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

python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$project" "$template" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
job["blocks"] = []
job["instance"] = {"width": 144, "height": 288}
job["data"] = {}
job["template"] = {"path": sys.argv[3], "rotate": "90"}
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY

start_display
# Zoom 2 about the canvas centre (720, 413) of the 1440 × 900 window: the
# 144 × 288 instance's top-left corner lies at (576, 125) and page point
# (x, y) at (576 + 2x, 125 + 2y).
CV_VIEW=zoom=2 start_corvane "$project"
wait_window
window_origin

shot="$E2E_DIR/shot.png"
# Page point (x, y) of the instance as "srgb(r,g,b)" on a fresh screenshot.
page_pixel() {
  screenshot "$shot"
  pixel "$shot" $((left + 576 + 2 * $1)) $((top + 125 + 2 * $2))
}
is_red() {
  [ "$(page_pixel "$@")" = "srgb(255,0,0)" ]
}

# The middle of each 48-point corner square of the turned page: only the
# top-right one, where a clockwise quarter turn takes the top-left corner,
# is red.
within 60 is_red 120 24 || fail "the top-right corner is $(page_pixel 120 24), not red"
for corner in "24 24" "24 264" "120 264"; do
  seen=$(page_pixel $corner)
  [ "$seen" = "srgb(255,255,255)" ] || fail "corner ($corner) is $seen, not white"
done

send_close
wait_exit 20
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "template_turn: ok"
