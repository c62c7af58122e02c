# Typing past the bottom of a block edited in place, on a screen of twice the
# density: the editor scrolls the text within the block, so its caret never
# lands on the barcode block below; the saved project holds every line typed.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# A text block two rows of 11-point text high, clipping, over a barcode block
# whose left part is its quiet zone: page point (20, 80), on the text block's
# left edge and four rows below its top, is the page's white (under the
# faint fill of a block with no live text) inside the barcode block, clear
# of its outline and its first bar.
project="$E2E_DIR/job.corv.json"
cat >"$project" <<JSON || fail "could not write the project"
{
  "schema_version": 1,
  "instance": {"width": 288, "height": 144},
  "bleed": 0,
  "blocks": [{
    "id": "words",
    "rect": {"x": 20, "y": 20, "width": 200, "height": 30},
    "text": "",
    "font": {"kind": "file", "path": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "index": 0},
    "size_pt": 11,
    "overflow": {"policy": "clip"}
  }, {
    "id": "code",
    "rect": {"x": 16, "y": 56, "width": 214, "height": 80},
    "text": "CV-20481",
    "size_pt": 9,
    "barcode": {"symbology": "code128", "quiet_zone": 10, "human_readable": false}
  }],
  "data": {},
  "layout": {
    "sheet": {"width": 288, "height": 144},
    "margins": {"top": 0, "right": 0, "bottom": 0, "left": 0},
    "gap": {"x": 0, "y": 0},
    "grid": {"mode": "pinned", "cols": 1, "rows": 1}
  },
  "output": {"path": "out.pdf"}
}
JSON

start_double_density_display
CV_VIEW=edit=0,zoom=2 start_corvane "$project"
wait_window

# Window pixels are twice the points: zoom 2 about the canvas centre (720,
# 413) puts the instance's top-left corner at point (432, 269), so page point
# (x, y) lies at pixel (2 (432 + 2x), 2 (269 + 2y)).
page_pixel() {
  window_pixel $((2 * (432 + 2 * $1))) $((2 * (269 + 2 * $2)))
}
# The panels' colour in the window's bottom-right corner: a frame is drawn;
# the instance's top-left corner where zoom 2 puts it (white just inside it,
# not just outside: the fitted zoom before is larger); the white inside the
# text block (page point (200, 40)): it is open for editing, which leaves it
# out of the proof and the live text.
editing_shown_at_2x() {
  [ "$(window_pixel 2879 1799)" = "$PANEL" ] && [ "$(page_pixel 2 2)" = "srgb(255,255,255)" ] &&
    [ "$(page_pixel -3 -3)" != "srgb(255,255,255)" ] && [ "$(page_pixel 200 40)" = "srgb(255,255,255)" ]
}
eventually editing_shown_at_2x || fail "the block is not open for editing at zoom 2 (inside: $(page_pixel 200 40))"
light() {  # srgb(r,g,b)
  local r g b
  read -r r g b <<<"$(echo "$1" | tr -c '0-9\n' ' ')"
  [ "$r" -ge 220 ] && [ "$g" -ge 220 ] && [ "$b" -ge 220 ]
}
quiet_zone=$(page_pixel 20 80)
light "$quiet_zone" || fail "the barcode's quiet zone shows $quiet_zone before typing"

# The status line (bottom panel, right of "Issues", 600 x 24 points from
# point (570, 789)) changes once a frame drawn after the save is on the
# screen; every key typed before the save has been drawn by then.
status_at_2x() {
  region_signature 1140 1578 1200 48
}
status_before=$(status_at_2x)

# Four lines and a line feed: without scrolling, the caret's row would be the
# fifth below the block's top, over the quiet zone's point.
for line in one two three four; do
  type_text "$line"
  press Return
done
press ctrl+s
# Read whole: the shell's $(...) would drop the final line feed.
saved_text_is_whole() {
  python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["blocks"][0]["text"] != sys.argv[2])' \
    "$project" "$1"
}
eventually saved_text_is_whole $'one\ntwo\nthree\nfour\n' || fail "Ctrl+S after typing saved \"$(saved_text)\""
status_changed() {
  [ "$(status_at_2x)" != "$status_before" ]
}
eventually status_changed || fail "the status line did not change after the save"
seen=$(page_pixel 20 80)
[ "$seen" = "$quiet_zone" ] || fail "the barcode's quiet zone shows $seen after typing past the block, not $quiet_zone"

close_quietly
echo "inline overflow: ok"
