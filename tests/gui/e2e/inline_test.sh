# In-place editing through the real window: a block opened for editing at
# start-up, typed into with the keyboard, saved with Ctrl+S and its text read
# back from the project file.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

one_block_project '[b]Hi[/b]'

start_display
CV_VIEW=edit=0 start_corvane "$project"
wait_window
eventually editing_shown || fail "the block is not open for editing (inside: $(window_pixel 800 330))"

# The caret starts before the first character: End puts it after "i", inside
# the bold run; a typed bracket is stored escaped and opens no tag.
press End
type_text " [x]"
# Keys reach the editor in order, one change a frame: nothing to wait for
# between them; the file read back shows all of them handled.
press Left BackSpace
press ctrl+s
eventually saved_text_is '[b]Hi \[][/b]' || fail "Ctrl+S after typing saved \"$(saved_text)\""

close_quietly
echo "inline: ok"
