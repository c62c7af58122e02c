# Fast typing through the real window: text typed at 300 characters a second,
# as a barcode scanner in keyboard mode types it, reaches the block edited in
# place whole and in order, a Backspace and an arrow among it keeping their
# places; read back from the project saved with Ctrl+S.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

project="$E2E_DIR/job.corv.json"
python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$project" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
block = job["blocks"][0]
block["text"] = "Hi"
block.pop("barcode", None)
job["blocks"] = [block]
job["instance"] = {"width": 288, "height": 144}
job["data"] = {}
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY

saved_text() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["blocks"][0]["text"])' "$project"
}
saved_text_is() {
  [ "$(saved_text)" = "$1" ]
}

# Once the first frame is drawn, the block open for editing shows its inside
# white: window point (800, 330) lies inside the block.
editing_shown() {
  first_frame_drawn && [ "$(window_pixel 800 330)" = "srgb(255,255,255)" ]
}

# Three milliseconds between keys: 300 characters a second.
scan() {
  timeout 60 xdotool type --delay 3 "$1" || fail "xdotool type $1"
}

start_display
CV_VIEW=edit=0 start_corvane "$project"
wait_window
within 60 editing_shown || fail "the block is not open for editing (inside: $(window_pixel 800 330))"

press End
scan " 4006381333931 Order No 58213 x"
press BackSpace
scan "Qty 12"
press Left Left
scan "= "
press ctrl+s
expected="Hi 4006381333931 Order No 58213 Qty = 12"
within 60 saved_text_is "$expected" || fail "saved \"$(saved_text)\", typed \"$expected\""

send_close
wait_exit 20
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "fast typing: ok"
