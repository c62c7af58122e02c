# Shortcuts follow the letter on the key: on a German layout, where the key
# marked Z sits where a US keyboard has Y, Ctrl+Z undoes and Ctrl+Y redoes
# (read back through saved files).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v setxkbmap >/dev/null || fail "setxkbmap is not installed (scripts/deps)"

copy_example_project

start_display
timeout "$PATIENCE" setxkbmap -layout de || fail "could not switch to the German layout"
CV_VIEW=select=0 start_corvane "$project"
wait_window

[ "$(saved_block_count)" = 2 ] || fail "the example has $(saved_block_count) blocks"
press Delete ctrl+s
eventually saved_block_count_is 1 || fail "Delete then Ctrl+S saved $(saved_block_count) blocks"
# xdotool presses the key that types the letter on the current layout.
press ctrl+z ctrl+s
eventually saved_block_count_is 2 || fail "Ctrl+Z on the German layout did not undo: $(saved_block_count) blocks saved"
press ctrl+y ctrl+s
eventually saved_block_count_is 1 || fail "Ctrl+Y on the German layout did not redo: $(saved_block_count) blocks saved"

send_close
wait_exit
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "keyboard layout: ok"
