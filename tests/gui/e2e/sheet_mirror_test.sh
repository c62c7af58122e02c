# The sheet view of two-sided output through the real window: on the back
# side the one record's cell is drawn where turning the sheet over puts it,
# left to right for long-edge output and top to bottom for short-edge, with
# the cell's own content the right way round.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

project="$E2E_DIR/job.corv.json"
mkdir -p "$E2E_DIR/pictures"
convert -size 8x8 xc:red "PNG24:$E2E_DIR/pictures/red.png" || fail "could not write the picture"
printf 'Name\nAda\n' >"$E2E_DIR/people.csv"

# A 440 × 440 sheet of 2 × 2 cells of 200 × 200 behind margins of 20, the one
# record in the top-left cell on the front. Its back alone shows a red square
# x 10..90, y 10..90 in the instance's top-left corner.
write_project() {
  cat >"$project" <<JSON || fail "could not write the project"
{
  "schema_version": 1,
  "instance": {"width": 200, "height": 200},
  "bleed": 0,
  "blocks": [{
    "id": "corner",
    "rect": {"x": 10, "y": 10, "width": 80, "height": 80},
    "text": "red",
    "size_pt": 9,
    "side": "back",
    "image": {"folder": "$E2E_DIR/pictures", "fit": "stretch", "missing": "error"}
  }],
  "data": {"csv_path": "people.csv"},
  "layout": {
    "sheet": {"width": 440, "height": 440},
    "margins": {"top": 20, "right": 20, "bottom": 20, "left": 20},
    "gap": {"x": 0, "y": 0},
    "grid": {"mode": "pinned", "cols": 2, "rows": 2}
  },
  "output": {"path": "out.pdf", "duplex": "$1"}
}
JSON
}

shot="$E2E_DIR/shot.png"
# Zoom 1.25 about the centre (720, 426) of the sheet view's canvas, below its
# header row, in the 1440 × 900 window: the 550 × 550 sheet's top-left corner
# lies at (445, 151) and sheet point (x, y) at (445 + 1.25x, 151 + 1.25y).
sheet_pixel() {
  pixel "$shot" $((left + 445 + $1 * 5 / 4)) $((top + 151 + $2 * 5 / 4))
}
red_at() {
  [ "$(sheet_pixel "$@")" = "srgb(255,0,0)" ]
}
white_at() {
  [ "$(sheet_pixel "$@")" = "srgb(255,255,255)" ]
}
rendered_red_at() {
  screenshot "$shot"
  red_at "$@"
}
# The rendering switched off: the red square gone, the record's cell tinted.
# Its two arguments are points "x y": the red square's and the cell's.
unrendered() {
  screenshot "$shot"
  ! red_at $1 && ! white_at $2
}
# The "render" switch at (565, 48) in the header row: its box or its label.
switch_render_off() {
  timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 565 48 || fail "mousemove"
  sleep 0.2
  timeout "$PATIENCE" xdotool mousedown 1 || fail "mousedown"
  sleep 0.2
  timeout "$PATIENCE" xdotool mouseup 1 || fail "mouseup"
}

start_display
# Per duplex: the middle of the red square on the back as rendered, then
# where it would lie with the cell left unmirrored, with the cell's content
# mirrored too, and with the sheet turned over the other edge; then a point of
# the record's cell as the view draws it, and of the two cells that would be
# the record's unmirrored or turned over the other edge. Points of the
# top-left, top-right and bottom-left cells (170, 180), (370, 180) and
# (170, 380) keep clear of the fill arrow and the order numbers.
while read -r -u 3 duplex red unmirrored content_mirrored other_edge cell empty_cells; do
  write_project "$duplex"
  CV_VIEW=sheet,back,zoom=1.25 start_corvane "$project"
  wait_window
  window_origin

  eventually rendered_red_at ${red/,/ } || fail "$duplex: sheet point ($red) is $(sheet_pixel ${red/,/ }), not red"
  for point in $unmirrored $content_mirrored $other_edge; do
    white_at ${point/,/ } || fail "$duplex: sheet point ($point) is $(sheet_pixel ${point/,/ }), not white"
  done

  switch_render_off
  eventually unrendered "${red/,/ }" "${cell/,/ }" ||
    fail "$duplex: with render off, sheet point ($red) is $(sheet_pixel ${red/,/ }) and ($cell) $(sheet_pixel ${cell/,/ })"
  for point in ${empty_cells//;/ }; do
    white_at ${point/,/ } || fail "$duplex: with render off, sheet point ($point) is $(sheet_pixel ${point/,/ }), not white"
  done

  send_close
  wait_exit
  [ "$CORVANE_STATUS" -eq 0 ] || fail "$duplex: closing ended with status $CORVANE_STATUS"
  [ ! -s "$E2E_DIR/stderr" ] || fail "$duplex: it wrote to standard error"
  echo "$duplex: ok"
done 3<<'CASES'
long_edge  270,70 70,70 370,70 70,270 370,180 170,180;170,380
short_edge 70,270 70,70 70,370 270,70 170,380 170,180;370,180
CASES
echo "sheet_mirror: ok"
