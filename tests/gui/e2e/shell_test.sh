# The shell through the real window: the preview-folder sweep, the dark top
# bar, Delete then Ctrl+S on a selected block, undo and redo through saved
# files, and the close guard with unsaved changes, which holds while its
# prompt shows.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

preview="$E2E_DIR/tmp/corvane-preview"
mkdir -p "$preview"
for name in proof-1-2.pdf tokens-x.csv sheet-.pdf proofs.pdf notes.txt; do echo x >"$preview/$name"; done

copy_example_project

start_display
CV_VIEW=select=0 start_corvane "$project"
wait_window

left=$(cd "$preview" && ls | sort | tr '\n' ' ')
[ "$left" = "notes.txt proofs.pdf " ] || fail "the sweep left: $left"

# No session bus: the dark appearance. The top bar's left margin is its fill.
top_bar_is_dark() {
  screenshot "$E2E_DIR/start.png"
  [ "$(pixel "$E2E_DIR/start.png" 30 19)" = "srgb(42,42,44)" ]
}
eventually top_bar_is_dark || fail "the top bar is $(pixel "$E2E_DIR/start.png" 30 19), not the dark panel colour"

[ "$(saved_block_count)" = 2 ] || fail "the example has $(saved_block_count) blocks"
press Delete ctrl+s
eventually saved_block_count_is 1 || fail "Delete then Ctrl+S saved $(saved_block_count) blocks"
press ctrl+z ctrl+s
eventually saved_block_count_is 2 || fail "undo then save left $(saved_block_count) blocks"
press ctrl+shift+z ctrl+s
eventually saved_block_count_is 1 || fail "redo then save left $(saved_block_count) blocks"

# An unsaved change: the close request is refused and the prompt shows; a
# second request while it shows is refused too, and the change is still there
# to be saved. Keys pressed before a close are taken no later than it.
press ctrl+z
send_close
eventually floating_window_shown || fail "a close with unsaved changes did not ask about them"
still_running || fail "the editor closed with unsaved changes"
send_close
# Zooming changes the zoom shown in the top bar and leaves the document
# edited: once it shows, the second close has been answered.
zoom_shown() {
  region_signature 0 0 700 38
}
zoom_changed_from() {
  [ "$(zoom_shown)" != "$1" ]
}
before=$(zoom_shown)
press ctrl+equal
eventually zoom_changed_from "$before" || fail "the zoom key after a second close changed nothing"
[ "$(saved_block_count)" = 1 ] || fail "closing saved the project"
press ctrl+s
eventually saved_block_count_is 2 || fail "the change was gone after a second close: $(saved_block_count) blocks saved"
send_close
wait_exit
[ ! -s "$E2E_DIR/stdout" ] || fail "it wrote to standard output"
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "shell: ok"
