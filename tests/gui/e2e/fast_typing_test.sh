# Fast typing through the real window: text typed at 300 characters a second,
# as a barcode scanner in keyboard mode types it, reaches the block edited in
# place whole and in order, a Backspace and an arrow among it keeping their
# places; read back from the project saved with Ctrl+S.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

one_block_project 'Hi'

# Three milliseconds between keys: 300 characters a second.
scan() {
  timeout "$PATIENCE" xdotool type --delay 3 "$1" || fail "xdotool type $1"
}

start_display
CV_VIEW=edit=0 start_corvane "$project"
wait_window
eventually editing_shown || fail "the block is not open for editing (inside: $(window_pixel 800 330))"

press End
scan " 4006381333931 Order No 58213 x"
press BackSpace
scan "Qty 12"
press Left Left
scan "= "
press ctrl+s
expected="Hi 4006381333931 Order No 58213 Qty = 12"
eventually saved_text_is "$expected" || fail "saved \"$(saved_text)\", typed \"$expected\""

close_quietly
echo "fast typing: ok"
