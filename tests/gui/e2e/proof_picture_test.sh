# The exact proof through the real window: the live canvas draws no picture,
# so a picture block turns red on screen only once the worker's proof of the
# instance has landed, and it must land where the block lies.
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
origin=$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
read -r left top <<<"$origin"

shot="$E2E_DIR/shot.png"
# Page point (x, y) of the instance as "srgb(r,g,b)" on the last screenshot.
page_pixel() {
  pixel "$shot" $((left + 432 + 2 * $1)) $((top + 269 + 2 * $2))
}
# Red under the block's faint selection tint; the tint over the white card,
# or the card itself, is nowhere near it.
reddish() {
  local rgb
  rgb=$(page_pixel "$@" | tr -c '0-9\n' ' ')
  read -r r g b <<<"$rgb"
  [ "$r" -ge 200 ] && [ "$g" -le 60 ] && [ "$b" -le 60 ]
}
# The block's middle and two points near its opposite corners, 12 points in.
inside=("198 72" "156 48" "240 96")
block_is_red() {
  screenshot "$shot"
  local point
  for point in "${inside[@]}"; do
    reddish $point || return 1
  done
}

within 20 block_is_red || fail "the picture block is not red: $(page_pixel 198 72), $(page_pixel 156 48), $(page_pixel 240 96)"
# Left of the block, right of it and above it the card stays unpainted.
for point in "72 72" "270 72" "198 18"; do
  ! reddish $point || fail "page point ($point) outside the block is red: $(page_pixel $point)"
done

send_close
wait_exit 20
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "proof_picture: ok"
