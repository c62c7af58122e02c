# The canvas through the real window: text blocks drawn by dragging on the
# instance, saved with Ctrl+S and read back from the project file. A block
# ends where the button was let go, also when the pointer moves on or leaves
# the window right after.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

blockless_project

start_display
# Zoom 2 about the canvas centre: the canvas spans x 268..1172 and y 38..788
# of the 1440 × 900 window (default panel sizes), so the 576 × 288 instance's
# top-left corner lies at (432, 269) and page point (x, y) at
# (432 + 2x, 269 + 2y).
CV_VIEW=zoom=2 start_corvane "$project"
wait_window
eventually settled_at_zoom_2 || fail "the instance is not where zoom 2 puts it"

# From page point (20, 20) to (120, 60).
drag 472 309 672 389

# A whole drag, the pointer moving on or out of the window at once after the
# release, reaching the editor in one go, as a busy machine hands it over.
held_drag() {
  held mousemove --window "$WINDOW" "$1" "$2" mousedown 1 \
    mousemove --window "$WINDOW" $((($1 + $3) / 2)) $((($2 + $4) / 2)) mousemove --window "$WINDOW" "$3" "$4" \
    mouseup 1 mousemove "${@:5}"
}
# From page point (160, 20) to (240, 60), moving on to (280, 135).
held_drag 752 309 912 389 --window "$WINDOW" 992 539
# From page point (20, 90) to (120, 130), leaving the window past its right
# edge, on the screen's part right of it (the screen is 1600 wide).
window_origin
held_drag 472 449 672 529 $((left + 1500)) $((top + 450))

# The project held no blocks: a save shows as blocks in it, all of them, as
# the drags came before Ctrl+S.
has_saved_blocks() {
  ! saved_block_count_is 0
}
press ctrl+s
eventually has_saved_blocks || fail "Ctrl+S after the drags saved nothing"
saved_block_count_is 3 || fail "Ctrl+S after the drags saved $(saved_block_count) blocks"

python3 - "$project" <<'PY' || fail "the saved blocks are not the ones drawn"
import json, sys
blocks = json.load(open(sys.argv[1]))["blocks"]
wanted = [
    ("block1", {"x": 20, "y": 20, "width": 100, "height": 40}),
    ("block2", {"x": 160, "y": 20, "width": 80, "height": 40}),  # the pointer moved on at once
    ("block3", {"x": 20, "y": 90, "width": 100, "height": 40}),  # the pointer left the window at once
]
for block, (name, want) in zip(blocks, wanted):
    rect = block["rect"]
    bad = {k: rect[k] for k in want if abs(rect[k] - want[k]) > 1}
    if bad or block["id"] != name or block.get("text", "") != "":
        print("saved:", block, "wanted:", name, want, file=sys.stderr)
        sys.exit(1)
PY

close_quietly
echo "canvas: ok"
