# The exact proof through the real window: the live canvas draws no picture,
# so a picture block turns red on screen only once the worker's proof of the
# instance has landed, and it must land where the block lies; dragged, the
# block leaves the proof until it is dropped and proofed at its new place.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

project="$E2E_DIR/job.corv.json"
mkdir -p "$E2E_DIR/pictures"
convert -size 8x8 xc:red "PNG24:$E2E_DIR/pictures/red.png" || fail "could not write the picture"

# A blank 288 × 144 card with one picture block, stretched over the rectangle
# x 144..252, y 36..108, whose text names the red picture.
cat >"$project" <<JSON || fail "could not write the project"
{
  "schema_version": 1,
  "instance": {"width": 288, "height": 144},
  "bleed": 0,
  "blocks": [{
    "id": "picture",
    "rect": {"x": 144, "y": 36, "width": 108, "height": 72},
    "text": "red",
    "size_pt": 9,
    "image": {"folder": "$E2E_DIR/pictures", "fit": "stretch", "missing": "error"}
  }],
  "data": {},
  "layout": {
    "sheet": {"width": 612, "height": 792},
    "margins": {"top": 36, "right": 36, "bottom": 36, "left": 36},
    "gap": {"x": 18, "y": 18}
  },
  "output": {"path": "out.pdf"}
}
JSON

start_display
# Zoom 2 about the canvas centre (720, 413) of the 1440 × 900 window: the
# 288 × 144 instance's top-left corner lies at (432, 269) and page point
# (x, y) at (432 + 2x, 269 + 2y).
CV_VIEW=zoom=2 start_corvane "$project"
wait_window
window_origin

shot="$E2E_DIR/shot.png"
# Page point (x, y) of the instance as "srgb(r,g,b)" on the last screenshot.
page_pixel() {
  pixel "$shot" $((left + 432 + 2 * $1)) $((top + 269 + 2 * $2))
}
# Red under the block's faint selection tint, whether selected or not; the
# tint over the white card, or the card itself, is nowhere near it.
reddish() {
  local rgb
  rgb=$(page_pixel "$@" | tr -c '0-9\n' ' ')
  read -r r g b <<<"$rgb"
  [ $((r - (g > b ? g : b))) -ge 120 ]
}
# Whether the points, each "x y", are all red or all not red on a fresh
# screenshot.
all_red() {
  screenshot "$shot"
  local point
  for point in "$@"; do reddish $point || return 1
  done
}
none_red() {
  screenshot "$shot"
  local point
  for point in "$@"; do ! reddish $point || return 1
  done
}
pixels_at() {
  local point
  for point in "$@"; do printf '(%s) %s ' "$point" "$(page_pixel $point)"; done
}

# The block's middle and two points near its opposite corners, 12 points in;
# left of it, right of it and above it the card stays unpainted.
inside=("198 72" "156 48" "240 96")
outside=("72 72" "270 72" "198 18")
eventually all_red "${inside[@]}" || fail "the picture block is not red: $(pixels_at "${inside[@]}")"
none_red "${outside[@]}" || fail "the card is red outside the block: $(pixels_at "${outside[@]}")"

# Dragged 120 points to the left, to x 24..132. While the button is held the
# proof leaves the block out, so the picture is drawn nowhere; dropped, the
# next proof draws it at its new place.
moved=("78 72" "36 48" "120 96")
left_behind=("198 72" "240 96")
# The pointer to page point (x, 72), in window coordinates.
pointer_to() {
  timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" $((432 + 2 * $1)) $((269 + 2 * 72)) || fail "mousemove"
}
pointer_to 198
sleep 0.2
timeout "$PATIENCE" xdotool mousedown 1 || fail "mousedown"
sleep 0.2
for x in 183 168 153 138 123 108 93 78; do
  pointer_to $x
  sleep 0.1
done
eventually none_red "${moved[@]}" "${left_behind[@]}" ||
  fail "while dragged the picture still shows: $(pixels_at "${moved[@]}" "${left_behind[@]}")"
timeout "$PATIENCE" xdotool mouseup 1 || fail "mouseup"
eventually all_red "${moved[@]}" || fail "the dropped picture block is not red: $(pixels_at "${moved[@]}")"
none_red "${left_behind[@]}" || fail "the picture stays where the block was: $(pixels_at "${left_behind[@]}")"

# Saved, so that closing does not ask about unsaved changes.
saved_x() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["blocks"][0]["rect"]["x"])' "$project"
}
saved_at_24() {
  [ "$(saved_x)" = "24" ] || [ "$(saved_x)" = "24.0" ]
}
press ctrl+s
eventually saved_at_24 || fail "Ctrl+S after the drag saved the block at x $(saved_x)"

close_quietly
echo "proof_picture: ok"
