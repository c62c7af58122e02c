# Print colours on screen: a template page painted with the navy C100 M70 Y0
# K30 shows as the press profile's dark navy, about (3, 70, 131), not the
# vivid blue (0, 0, 178) of the naive conversion.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

template="$E2E_DIR/navy.pdf"
project="$E2E_DIR/job.corv.json"

one_page_pdf "$template" 144 288 "1 0.7 0 0.3 k 0 0 144 288 re f"

template_project "$project" "$template"

start_display
# Zoom 2 about the canvas centre (720, 413): page point (x, y) of the
# instance lies at (576 + 2x, 125 + 2y).
CV_VIEW=zoom=2 start_corvane "$project"
wait_window
window_origin

# Page point (x, y) of the instance as "srgb(r,g,b)" on a fresh screenshot.
page_pixel() {
  instance_pixel 144 288 "$1" "$2"
}
# Within 6 of each channel of (3, 70, 131).
is_navy() {
  local seen
  seen=$(page_pixel "$@")
  python3 - "$seen" <<'PY'
import re, sys
got = [int(v) for v in re.findall(r"\d+", sys.argv[1])[:3]]
sys.exit(0 if len(got) == 3 and all(abs(g - e) <= 6 for g, e in zip(got, (3, 70, 131))) else 1)
PY
}

eventually is_navy 72 144 || fail "the page shows $(page_pixel 72 144), not the navy (3, 70, 131)"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "print_colour: ok"
