# The canvas through the real window: a text block drawn by dragging on the
# instance, saved with Ctrl+S and read back from the project file.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

project="$E2E_DIR/job.corv.json"
python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$project" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
job["blocks"] = []
job["instance"] = {"width": 288, "height": 144}
job["data"] = {}
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY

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
press ctrl+s
eventually saved_block_count_is 1 || fail "Ctrl+S after the drag saved $(saved_block_count) blocks"

python3 - "$project" <<'PY' || fail "the saved block is not the one drawn"
import json, sys
block = json.load(open(sys.argv[1]))["blocks"][0]
rect = block["rect"]
want = {"x": 20, "y": 20, "width": 100, "height": 40}
bad = {k: rect[k] for k in want if abs(rect[k] - want[k]) > 1}
if bad or block["id"] != "block1" or block.get("text", "") != "":
    print("saved:", block, file=sys.stderr)
    sys.exit(1)
PY

close_quietly
echo "canvas: ok"
