# The wheel turned while the editor is held (see `held` in lib.sh), the
# pointer going straight on: the turn must act where it was turned. Source it
# after lib.sh, then start a display.
#
#   wheel_case SCALE WHAT MODIFIER X1 Y1 WAY X2 Y2 ZOOM LEFT TOP
#     on a screen of SCALE times the density, the editor started afresh on a
#     288 x 144 instance at zoom 2 (its top-left corner at window point
#     (432, 269)); the wheel turned one step WAY (up or down) at window point
#     (X1, Y1) with MODIFIER (ctrl, or none) held around the turn and the move
#     after it, and the pointer on to (X2, Y2) at once. The view must then be
#     at ZOOM with the instance's top-left corner at (LEFT, TOP). Points are
#     window points; the events go in pixels, SCALE to a point.
#
# A view is not saved: it is read from a block drawn after the turn, from
# window point (500, 330) to (800, 480) (clear of the snapping reach of the
# instance's edges and centre in every view of these cases), and saved with
# Ctrl+S. Its rectangle in page points is that span undone by the view.
wheel_case() {
  local scale=$1 what=$2 modifier=$3 x1=$4 y1=$5 way=$6 x2=$7 y2=$8 zoom=$9 left=${10} top=${11}
  local button=4 hold=() let_go=()
  [ "$way" = down ] && button=5
  [ "$modifier" = none ] || { hold=(keydown "$modifier"); let_go=(keyup "$modifier"); }
  blockless_project
  CV_VIEW=zoom=2 start_corvane "$project"
  wait_window
  eventually settled_at_zoom_2 "$scale" || fail "$what: the instance is not where zoom 2 puts it"

  held mousemove --window "$WINDOW" $((x1 * scale)) $((y1 * scale)) "${hold[@]}" click "$button" \
    mousemove --window "$WINDOW" $((x2 * scale)) $((y2 * scale)) "${let_go[@]}"
  held mousemove --window "$WINDOW" $((500 * scale)) $((330 * scale)) mousedown 1 \
    mousemove --window "$WINDOW" $((650 * scale)) $((405 * scale)) \
    mousemove --window "$WINDOW" $((800 * scale)) $((480 * scale)) mouseup 1
  press ctrl+s
  eventually saved_block_count_is 1 || fail "$what: Ctrl+S after the block's drag saved $(saved_block_count) blocks"

  python3 - "$project" "$what" "$zoom" "$left" "$top" <<'PY' || fail "$what: the wheel did not act where it turned"
import json, sys
project, what, zoom, left, top = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
rect = json.load(open(project))["blocks"][0]["rect"]
seen_zoom = (800 - 500) / rect["width"]
seen_left, seen_top = 500 - seen_zoom * rect["x"], 330 - seen_zoom * rect["y"]
if abs(seen_zoom - zoom) > 0.01 or abs(seen_left - left) > 1 or abs(seen_top - top) > 1:
    print(f"{what}: the view is at zoom {seen_zoom:.3f}, the instance's corner at ({seen_left:.1f}, {seen_top:.1f});"
          f" wanted zoom {zoom}, the corner at ({left}, {top}) (the block saved: {rect})", file=sys.stderr)
    sys.exit(1)
PY
  close_quietly
}

# The cases, at SCALE. The canvas spans x 268..1172 and y 38..788 of the
# 1440 x 900 window, the sidebar x 0..268. A step of the wheel is 50 points:
# it moves the view 50 points, or with Ctrl zooms by 1 + 0.004 x 50 = 1.2,
# from 2 to 2.4, about the point it turned at, which keeps its place:
# (600, 380) keeps page point (84, 55.5), so the corner moves to
# (600 - 2.4 x 84, 380 - 2.4 x 55.5) = (398.4, 246.8). (About (1000, 650) it
# would be at (318.4, 192.8).)
wheel_cases() {
  local scale=$1
  wheel_case "$scale" "Ctrl+wheel at (600, 380), on to (1000, 650)" ctrl 600 380 up 1000 650 2.4 398.4 246.8
  wheel_case "$scale" "the wheel over the canvas, on to the sidebar" none 700 600 down 130 400 2 432 219
  wheel_case "$scale" "the wheel over the sidebar, on to the canvas" none 130 400 down 700 600 2 432 269
}
