# Shortcuts follow the letter on the key: on a German layout, where the key
# marked Z sits where a US keyboard has Y, Ctrl+Z undoes and Ctrl+Y redoes
# (read back through saved files).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v setxkbmap >/dev/null || fail "setxkbmap is not installed (scripts/deps)"

project="$E2E_DIR/job.corv.json"
cp "$SOURCE_DIR/examples/cards/cards.corv.json" "$project"
cp "$SOURCE_DIR/examples/cards/cards.csv" "$E2E_DIR/"

block_count() {
  python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["blocks"]))' "$project"
}
saved_blocks_become() {
  [ "$(block_count)" = "$1" ]
}

start_display
timeout 10 setxkbmap -layout de || fail "could not switch to the German layout"
CV_VIEW=select=0 start_corvane "$project"
wait_window

[ "$(block_count)" = 2 ] || fail "the example has $(block_count) blocks"
press Delete ctrl+s
within 60 saved_blocks_become 1 || fail "Delete then Ctrl+S saved $(block_count) blocks"
# xdotool presses the key that types the letter on the current layout.
press ctrl+z ctrl+s
within 60 saved_blocks_become 2 || fail "Ctrl+Z on the German layout did not undo: $(block_count) blocks saved"
press ctrl+y ctrl+s
within 60 saved_blocks_become 1 || fail "Ctrl+Y on the German layout did not redo: $(block_count) blocks saved"

send_close
wait_exit 20
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "keyboard layout: ok"
