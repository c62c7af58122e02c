# The sheet view zoomed far in through the real window: the sheet fills the
# canvas but never the header row above it, whose summary, switches and
# buttons stay on their own background.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

project="$E2E_DIR/job.corv.json"
cat >"$project" <<JSON || fail "could not write the project"
{
  "schema_version": 1,
  "instance": {"width": 200, "height": 200},
  "bleed": 0,
  "blocks": [],
  "data": {},
  "layout": {
    "sheet": {"width": 440, "height": 440},
    "margins": {"top": 20, "right": 20, "bottom": 20, "left": 20},
    "gap": {"x": 0, "y": 0},
    "grid": {"mode": "pinned", "cols": 2, "rows": 2}
  },
  "output": {"path": "out.pdf"}
}
JSON

start_display
CV_VIEW=sheet start_corvane "$project"
wait_window
window_origin

shot="$E2E_DIR/shot.png"
# In the 1440 × 900 window the header runs from about y 39 to 83 (its row,
# then the preview's error, no data being loaded, on a line of its own) and
# the canvas below it from 85; (1150, 48) is bare header at the right of the
# central panel, (1150, 95) the canvas above the fitted sheet.
header=(1150 48)
canvas_top=(1150 95)
at() {
  pixel "$shot" $((left + $1)) $((top + $2))
}
# Drawn (not the black of a window not yet painted) and fitted: the header and
# the canvas above the sheet each on their own background.
fitted() {
  screenshot "$shot"
  local h c
  h=$(at "${header[@]}")
  c=$(at "${canvas_top[@]}")
  [ "$h" != "$c" ] && for colour in "$h" "$c"; do
    case "$colour" in "srgb(255,255,255)" | "srgb(0,0,0)" | "gray(0)" | "gray(255)") return 1 ;; esac
  done
}
eventually fitted || fail "the fitted sheet already reaches the canvas top: $(at "${canvas_top[@]}")"
header_colour=$(at "${header[@]}")

# Command-scroll over the canvas centre until the sheet covers its top edge.
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 720 480 || fail "mousemove"
sleep 0.2
timeout "$PATIENCE" xdotool keydown ctrl || fail "keydown"
for _ in $(seq 1 25); do
  timeout "$PATIENCE" xdotool click 4 || fail "scroll"
  sleep 0.05
done
timeout "$PATIENCE" xdotool keyup ctrl || fail "keyup"
zoomed() {
  screenshot "$shot"
  [ "$(at "${canvas_top[@]}")" = "srgb(255,255,255)" ]
}
eventually zoomed || fail "the zoomed sheet does not reach the canvas top: $(at "${canvas_top[@]}")"
[ "$(at "${header[@]}")" = "$header_colour" ] ||
  fail "the sheet paints over the header: $(at "${header[@]}") where it was $header_colour"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "sheet_header: ok"
