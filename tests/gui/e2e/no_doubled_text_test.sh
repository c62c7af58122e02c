# No text drawn twice: at rest the canvas shows a large block's text as the
# exported page does. The canvas at zoom 2 and the exported page rasterised at
# 2 pixels a point are compared by their ink (dark pixels) in the block: text
# painted live over the proof's own, even a pixel aside, adds ink well past
# what two rasterisers' smoothing differ by. The second line holds characters
# the face lacks, which the live layout and the proof must show once too.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v pdftoppm >/dev/null || fail "pdftoppm is not installed (scripts/deps)"

project="$E2E_DIR/job.corv.json"
exported="$E2E_DIR/exported/card.pdf"
mkdir -p "$E2E_DIR/pictures" "$E2E_DIR/exported" "$E2E_DIR/bin"
convert -size 8x8 xc:red "PNG24:$E2E_DIR/pictures/red.png" || fail "could not write the picture"
printf 'Name\nAda\n' >"$E2E_DIR/one.csv"

# A blank 288 x 288 card the size of the sheet, one record: the exported page
# is the instance. The text block spans x 12..212, y 12..108, in the card's
# upper part, clear of the export window that opens over the window's middle;
# the picture block, which only the proof draws, shows that a proof landed.
cat >"$project" <<JSON || fail "could not write the project"
{
  "schema_version": 1,
  "instance": {"width": 288, "height": 288},
  "bleed": 0,
  "blocks": [{
    "id": "words",
    "rect": {"x": 12, "y": 12, "width": 200, "height": 96},
    "text": "Inkwell\n漢字 Ink",
    "font": {"kind": "file", "path": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "index": 0},
    "size_pt": 36,
    "overflow": {"policy": "shrink", "min_pt": 6}
  }, {
    "id": "marker",
    "rect": {"x": 232, "y": 12, "width": 40, "height": 40},
    "text": "red",
    "size_pt": 9,
    "image": {"folder": "$E2E_DIR/pictures", "fit": "stretch", "missing": "error"}
  }],
  "data": {"csv_path": "$E2E_DIR/one.csv"},
  "layout": {
    "sheet": {"width": 288, "height": 288},
    "margins": {"top": 0, "right": 0, "bottom": 0, "left": 0},
    "gap": {"x": 0, "y": 0},
    "grid": {"mode": "pinned", "cols": 1, "rows": 1}
  },
  "output": {"path": "out.pdf"}
}
JSON

start_display
PATH="$E2E_DIR/bin" CV_VIEW=zoom=2 start_corvane "$project"
wait_window
window_origin

marker_red() {
  local rgb
  rgb=$(instance_pixel 288 288 252 32 | tr -c '0-9\n' ' ')
  read -r r g b <<<"$rgb"
  [ $((r - (g > b ? g : b))) -ge 120 ]
}
eventually marker_red || fail "no proof landed: the marker shows $(instance_pixel 288 288 252 32)"

export_to_typed_path "$exported"
one_page() {
  [ "$(pdfinfo "$exported" 2>/dev/null | awk '/^Pages:/ { print $2 }')" = 1 ]
}
eventually one_page || fail "no one-page PDF was exported"

# The block less 4 points on each side (clear of its outline), at 2 pixels a
# point: 384 x 176 pixels from page point (16, 16).
area="384x176"
pdftoppm -r 144 -png -singlefile "$exported" "$E2E_DIR/page" || fail "pdftoppm could not rasterise the export"
convert "$E2E_DIR/page.png" -crop "${area}+32+32" +repage "$E2E_DIR/page-area.png" || fail "could not crop the page"

# Pixels darker than mid-grey.
ink() {
  convert "$1" -colorspace Gray -threshold 50% -format "%[fx:round(w*h*(1-mean))]" info:
}
on_page=$(ink "$E2E_DIR/page-area.png")
[ "$on_page" -ge 3000 ] || fail "the exported page shows little text: $on_page dark pixels"

# The canvas at rest (the proof of the final zoom landed) eventually % of the
# page's ink: the two rasterisers' smoothing differs by about 2 %; the text
# drawn again a pixel aside adds about 12 %, two pixels 24 %. The instance's
# top-left corner lies at window point (432, 125).
on_canvas=""
canvas_matches() {
  screenshot "$E2E_DIR/screen.png"
  convert "$E2E_DIR/screen.png" -crop "${area}+$((left + 432 + 32))+$((top + 125 + 32))" +repage \
    "$E2E_DIR/canvas.png" || return 1
  on_canvas=$(ink "$E2E_DIR/canvas.png")
  [ $((on_canvas * 100)) -ge $((on_page * 92)) ] && [ $((on_canvas * 100)) -le $((on_page * 108)) ]
}
eventually canvas_matches || fail "the canvas shows $on_canvas dark pixels in the block, the exported page $on_page"

close_quietly
echo "no_doubled_text: ok (canvas $on_canvas, page $on_page dark pixels)"
