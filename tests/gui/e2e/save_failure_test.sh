# A save into a folder that was removed fails without losing anything: the
# window stays open, the document stays edited (a close asks first), and a
# save once the folder is back writes the edit.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/small_project.sh"
e2e_init "$@"

write_small_project "$E2E_DIR/project"

start_display
CV_VIEW="select=0" start_corvane "$E2E_DIR/project/job.corv.json"
wait_window
wait_first_frame

# Keys reach the editor in the order pressed: the Delete is taken before the save.
press Delete  # the selected block goes: the document is edited
rm -rf "$E2E_DIR/project"
before=$(status_line)
press ctrl+s
eventually status_changed_from "$before" || fail "the failed save reported nothing in the status line"
still_running || fail "the editor ended after the failed save"
[ ! -e "$E2E_DIR/project" ] || fail "the save recreated the removed folder"

send_close
eventually floating_window_shown || fail "a close after the failed save did not ask about the unsaved changes"
still_running || fail "the editor ended on a close after the failed save"

mkdir -p "$E2E_DIR/project"
press ctrl+s
eventually test -s "$E2E_DIR/project/job.corv.json" || fail "no save once the folder is back"
grep -q '"blocks": \[\]' "$E2E_DIR/project/job.corv.json" || fail "the deleted block is still in the saved file"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "save failure: ok"
