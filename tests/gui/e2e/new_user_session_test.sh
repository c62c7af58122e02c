# A new user's first session through the real window: from the starter
# project, a template PDF and a CSV loaded through "Choose a file"; two text
# blocks and a barcode block dragged out; a placeholder typed in place and in
# the inspector, a word made bold, a font and a colour chosen; the sheet view
# with its paper, margins and crop marks; saved, closed, opened again and
# exported. Each group of steps is saved and read back, so a failure names the
# step that broke; the export is read with qpdf, pdftotext and a barcode
# reader. Nothing may reach the editor's standard error.
#
# Clicks land where the widgets are in the 1440 × 900 window with the default
# panel sizes (left and right panels 268 wide, top bar 38, bottom panel 112).
# CV_VIEW=zoom=2 fixes the canvas: the 288 × 144 pt instance sits centred in
# the canvas (x 268..1172, y 38..788), its top-left corner at (432, 269), so
# page point (x, y) is at (432 + 2x, 269 + 2y).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in python3 qpdf pdfinfo pdffonts pdftotext pdftoppm ZXingReader; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps)"
done

template="$E2E_DIR/card.pdf"
csv="$E2E_DIR/people.csv"
project="$E2E_DIR/job.corv.json"
exported="$E2E_DIR/cards.pdf"

# One 288 × 144 pt page: a pale band across the top 24 points and a frame.
one_page_pdf "$template" 288 144 "0.85 0.92 1 rg 0 120 288 24 re f 0.2 0.4 0.8 RG 1 w 4 4 280 136 re S"
records=("Ada Lovelace|London|CV-1001" "Grace Hopper|Arlington|CV-1002" "Alan Turing|Wilmslow|CV-1003")
{
  echo "name,city,code"
  for record in "${records[@]}"; do echo "${record//|/,}"; done
} >"$csv"

# --- input -----------------------------------------------------------------

point_at() {
  timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" "$1" "$2" || fail "mousemove to $1,$2"
  sleep 0.1
}

click_at() {
  point_at "$1" "$2"
  timeout "$PATIENCE" xdotool click 1 || fail "click at $1,$2"
  sleep 0.3
}

# Two presses well inside the toolkit's double-click time, each in a frame of
# its own, made again until CHECK shows what they lead to: the toolkit counts
# that time in the editor's frames, and on a loaded machine both presses can
# fall into one frame, which it takes for a single click. A double click that
# lands once the state shows changes nothing the test goes on with.
double_click_at() {  # step x y check...
  local step=$1 x=$2 y=$3
  shift 3
  eventually double_clicked "$x" "$y" "$@" || fail "$step: the double click at $x,$y did not take"
}
double_clicked() {  # x y check...
  local x=$1 y=$2 tries
  shift 2
  point_at "$x" "$y"
  timeout "$PATIENCE" xdotool click --repeat 2 --delay 120 1 || fail "double click at $x,$y"
  for tries in $(seq 20); do
    "$@" && return 0
  done
  return 1
}

# --- what the screen shows ---------------------------------------------------

pixel_now() {
  screenshot "$E2E_DIR/shot.png"
  pixel "$E2E_DIR/shot.png" "$1" "$2"
}
pixel_is() { [ "$(pixel_now "$1" "$2")" = "$3" ]; }
pixel_is_not() { [ "$(pixel_now "$1" "$2")" != "$3" ]; }
# Within 8 of (r, g, b) in each channel: a rendered PDF's colours round
# differently from one renderer to the next.
pixel_near() {  # x y r g b
  local r g b
  IFS='(,)' read -r _ r g b <<<"$(pixel_now "$1" "$2")"
  [ $((${r:-999} - $3)) -le 8 ] && [ $(($3 - ${r:-999})) -le 8 ] &&
    [ $((${g:-999} - $4)) -le 8 ] && [ $(($4 - ${g:-999})) -le 8 ] &&
    [ $((${b:-999} - $5)) -le 8 ] && [ $(($5 - ${b:-999})) -le 8 ]
}

# The first text block's selected text as the in-place editor shows it
# (above its lower-case letters), and the selected text of a field taken for
# typing, which starts at the field's left, up to 75 px left of a click in it.
text_selected_in_place="srgb(160,207,255)"
field_selection="srgb(20,75,131)"
field_text_selected() {  # x y
  screenshot "$E2E_DIR/shot.png"
  [ "$(convert "$E2E_DIR/shot.png" -crop "80x20+$(($1 - 75))+$(($2 - 10))" +repage txt:- |
    grep -c -F "$field_selection")" -ge 20 ]
}

# Clicks at (x, y) and waits until the pixel at (px, py) is no longer what it
# was: a popup or list opened by the click has been drawn.
click_and_await_change() {  # step x y px py
  local before
  before=$(pixel_now "$4" "$5")
  click_at "$2" "$3"
  eventually pixel_is_not "$4" "$5" "$before" || fail "$1: nothing opened after the click at $2,$3"
}

# Types a path into "Choose a file" once it is open and confirms it; unless
# told to keep going, waits for the window to close again. The window's height
# follows the folder its line names, so it is found by its title bar wherever
# that lies on the middle column.
floating_window_gone() {
  ! floating_window_shown
}
choose_file() {  # step path [keep]
  eventually floating_window_shown || fail "$1: Choose a file did not open"
  type_text "$2"
  press Return
  [ -n "${3:-}" ] && return 0
  eventually floating_window_gone || fail "$1: Choose a file did not close"
}

# File ▸ Open… (the menu over the sidebar's tabs), made again until "Choose a
# file" shows: on a loaded machine a click on the menu that has only just
# opened can fall into a frame before its items take clicks, and the menu
# closes without choosing. Once the window shows, nothing more is clicked.
opened_from_the_file_menu() {
  local tries
  floating_window_shown && return 0
  click_at 95 16      # "File"
  click_at 125 48     # "Open…"
  for tries in $(seq 20); do
    floating_window_shown && return 0
  done
  return 1
}

# --- what the editor saved ---------------------------------------------------

# Ctrl+S into the project's own path, read back once written. Keys reach the
# editor in order, so every key pressed before it has been handled.
save_and_read() {  # step
  rm -f "$project"
  press ctrl+s
  eventually test -s "$project" || fail "$1: Ctrl+S wrote no project file"
}

# Python conditions over the saved project `p` and its blocks by id `b`.
expect() {  # step condition...
  local step=$1
  shift
  python3 - "$project" "$@" <<'PY' || fail "$step: the saved project shows otherwise"
import json, sys
p = json.load(open(sys.argv[1]))
b = {block["id"]: block for block in p["blocks"]}
for condition in sys.argv[2:]:
    if not eval(condition):
        print(json.dumps(p, indent=1, ensure_ascii=False)[:4000], file=sys.stderr)
        print("not so:", condition, file=sys.stderr)
        sys.exit(1)
PY
}

# --- the session --------------------------------------------------------------

start_display
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$E2E_DIR/bin"  # neither zenity nor kdialog: file choices are typed
PATH="$E2E_DIR/bin" CV_VIEW=zoom=2 start_corvane
wait_window
# The instance has settled at zoom 2 when its top-left corner is white there
# and the canvas just outside it is not (the fitted zoom before it is larger).
settled_at_zoom_2() {
  pixel_is 436 273 "srgb(255,255,255)" && pixel_is_not 426 263 "srgb(255,255,255)"
}
eventually settled_at_zoom_2 || fail "the starter instance is not where zoom 2 puts it"

# The starter project's sample block goes; the template and the data come in.
click_at 700 480
press Delete
click_at 110 98  # Template tab: "Load PDF…"
choose_file "template" "$template"
# Its band across the top shows once the canvas has fitted it and zoomed to 2.
eventually pixel_near 632 289 217 235 255 || fail "template: the loaded page is not on the canvas"
click_at 103 62  # the Data tab
click_at 110 98  # "Load CSV…"
choose_file "data" "$csv"
press ctrl+s
choose_file "first save" "$project"
eventually test -s "$project" || fail "first save: no project file at the typed path"
# Paths beside the project are saved relative to it.
expect "template and data" "p['template']['path'] == 'card.pdf'" "p['data']['csv_path'] == 'people.csv'" \
  "p['blocks'] == []"

# A text block dragged from page (20, 30) to (170, 60), its text typed in place.
drag 472 329 772 389
# Open for editing in place, the block loses the tint of a selected block.
double_click_at "typing in place" 622 359 pixel_is 622 359 "srgb(255,255,255)"
type_text "Hello {{name}}"
save_and_read "typing in place"
expect "first text block" "b['block1']['text'] == 'Hello {{name}}'" \
  "b['block1']['rect'] == {'x': 20, 'y': 30, 'width': 150, 'height': 30}"

# "Hello" selected with the keyboard, then the inspector's "B".
press Home shift+Right shift+Right shift+Right shift+Right shift+Right
save_and_read "selecting a word"
click_at 1246 222
save_and_read "bold"
expect "bold" "b['block1']['text'] == '[b]Hello[/b] {{name}}'"

# All of the text selected (a double click in place), then a family from the
# font picker, found by typing in its search field.
double_click_at "select all in place" 622 359 pixel_is 570 334 "$text_selected_in_place"
click_and_await_change "font picker" 1326 252 1230 304  # its "Rescan", once the families are listed
type_text "DejaVu Serif"
save_and_read "font search"
click_at 1250 383
save_and_read "font"
expect "font" "'[font=DejaVu Serif]' in b['block1']['text']" "'[b]Hello[/b]' in b['block1']['text']" \
  "'{{name}}' in b['block1']['text']"

# The block colour in RGB, red typed into its R field (the channel fields take
# a row of their own below the colour model in the inspector's width).
click_at 1261 658
double_click_at "colour field" 1270 712 field_text_selected 1270 712
press ctrl+a
type_text "200"
press Return
save_and_read "colour"
expect "colour" "b['block1']['color'] == {'space': 'rgb', 'r': 200 / 255, 'g': 0, 'b': 0}"

# A second text block from (20, 72) to (170, 100), typed in the inspector.
press Escape
drag 472 413 772 469
click_at 1300 170
type_text "From {{city}}"
save_and_read "second text block"
expect "second text block" "b['block2']['text'] == 'From {{city}}'"

# A third block from (184, 30) to (276, 110): a Code 128 symbol of the code.
drag 800 329 984 489
click_at 1300 170
type_text "{{code}}"
save_and_read "barcode text"
click_at 1300 56    # the Barcode tab
click_at 1252 87    # "barcode"
click_and_await_change "barcode kind" 1326 113 1400 137  # the list's highlighted "QR"
click_at 1280 156   # "Code 128"
save_and_read "barcode"
expect "barcode" "b['block3']['text'] == '{{code}}'" "b['block3']['barcode']['symbology'] == 'code128'" \
  "len(p['blocks']) == 3"

# The sheet view, then the Layout tab: A4, margins 0.75 in and 1 in at top
# and bottom, crop marks.
click_at 250 16
point_at 700 700  # off "Sheet", which shows the highlight of the chosen view
eventually pixel_is 250 8 "srgb(81,81,84)" || fail "sheet view: \"Sheet\" is not the chosen view"
click_at 165 62
click_and_await_change "paper" 150 121 200 220  # the list's highlighted "letter"
click_at 90 163     # "a4"
double_click_at "top margin" 150 202 field_text_selected 150 202
press ctrl+a
type_text "0.75"
press Return
double_click_at "bottom margin" 150 229 field_text_selected 150 229
press ctrl+a
type_text "1"
press Return
click_at 80 663     # crop "marks"
save_and_read "layout"
expect "layout" "p['layout']['sheet'] == {'width': 595.28, 'height': 841.89}" \
  "abs(p['layout']['margins']['top'] - 54) < 0.01" "abs(p['layout']['margins']['bottom'] - 72) < 0.01" \
  "p['output']['crop_marks'] is not None"
cp "$project" "$E2E_DIR/saved.corv.json"

# Saved: a close goes through without a prompt.
send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"

# Opened again through File ▸ Open…; saved again, it is the same file.
PATH="$E2E_DIR/bin" start_corvane
wait_window
eventually opened_from_the_file_menu || fail "open: File ▸ Open… did not open Choose a file"
choose_file "open" "$project"
save_and_read "reopened"
cmp -s "$project" "$E2E_DIR/saved.corv.json" || fail "reopened: the project saved again differs from the one opened"

press ctrl+e
choose_file "export" "$exported" keep
eventually test -s "$exported" || fail "export: no PDF at the typed path"
send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing after the export ended with status $CORVANE_STATUS"
[ ! -s "$E2E_DIR/stderr" ] || fail "the session wrote to standard error"

# --- the export ----------------------------------------------------------------

qpdf --check "$exported" >"$E2E_DIR/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$E2E_DIR/qpdf.txt")"
pdftotext -layout "$exported" "$E2E_DIR/text.txt" || fail "pdftotext could not read the export"
pdfinfo "$exported" | grep -q "^Page size: *595.28 x 841.89 pts" ||
  fail "the export's sheets are not A4: $(pdfinfo "$exported")"
pdffonts "$exported" >"$E2E_DIR/fonts.txt" || fail "pdffonts could not read the export"
grep -q "DejaVuSerif-Bold " "$E2E_DIR/fonts.txt" || fail "the export has no bold DejaVu Serif: $(cat "$E2E_DIR/fonts.txt")"
grep -q "DejaVuSerif " "$E2E_DIR/fonts.txt" || fail "the export has no DejaVu Serif: $(cat "$E2E_DIR/fonts.txt")"
pdftoppm -r 300 -png "$exported" "$E2E_DIR/page" || fail "pdftoppm could not render the export"
# The red of the first block fills the inside of its glyphs.
red=$(convert "$E2E_DIR"/page*1.png -fuzz 2% -fill black +opaque "srgb(200,0,0)" -fill white -opaque "srgb(200,0,0)" \
  -colorspace gray -format "%[fx:mean*w*h]" info:) || fail "could not read the rendered page"
[ "${red%.*}" -gt 1000 ] || fail "the export shows $red pixels of the block's red"
ZXingReader -format Code128 "$E2E_DIR"/page*.png >"$E2E_DIR/codes.txt" 2>&1 || true
for record in "${records[@]}"; do
  IFS='|' read -r name city code <<<"$record"
  grep -q "Hello $name" "$E2E_DIR/text.txt" || fail "the export lacks \"Hello $name\": $(cat "$E2E_DIR/text.txt")"
  grep -q "From $city" "$E2E_DIR/text.txt" || fail "the export lacks \"From $city\""
  grep -q "^Text: *\"$code\"" "$E2E_DIR/codes.txt" || fail "no Code 128 symbol reads $code: $(cat "$E2E_DIR/codes.txt")"
done
echo "new user session: ok"
