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

press Delete  # the selected block goes: the document is edited
rm -rf "$E2E_DIR/project"
press ctrl+s
sleep 1
still_running || fail "the editor ended after the failed save"
[ ! -e "$E2E_DIR/project" ] || fail "the save recreated the removed folder"

send_close
sleep 2
still_running || fail "a close after the failed save did not ask about the unsaved changes"

mkdir -p "$E2E_DIR/project"
press ctrl+s
within 10 test -s "$E2E_DIR/project/job.corv.json" || fail "no save once the folder is back"
grep -q '"blocks": \[\]' "$E2E_DIR/project/job.corv.json" || fail "the deleted block is still in the saved file"

send_close
wait_exit 20
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "save failure: ok"
