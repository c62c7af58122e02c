# The editor where the system will start no thread for it (a limit of a
# user's tasks, of a container's): run as a user of its own allowed one task,
# itself, it opens its window and draws its panels, saves through the
# typed-path window, writes nothing for an export it cannot start, and closes
# on request. RLIMIT_NPROC counts the tasks of a user, never root's: a user
# of the test's own, whose tasks no other process counts.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

if [ "$(id -u)" -ne 0 ]; then
  echo "thread limit: skipped: only root may run the editor as a user whose tasks it alone counts"
  exit 0
fi
setpriv=$(command -v setpriv) && prlimit=$(command -v prlimit) ||
  { echo "thread limit: skipped: setpriv and prlimit are not here"; exit 0; }
user=$((2000000000 + $$))
mkdir -p "$E2E_DIR/bin"  # neither zenity nor kdialog
chown -R "$user:$user" "$E2E_DIR"
start_display
# Mesa's software renderer draws on the editor's thread rather than start
# threads of its own.
PATH="$E2E_DIR/bin" LP_NUM_THREADS=0 CORVANE="$setpriv" start_corvane --reuid="$user" --regid="$user" --clear-groups \
  "$prlimit" --nproc=1 "$CORVANE"
wait_window
wait_first_frame

press ctrl+s
type_into_chooser "Ctrl+S" "$E2E_DIR/typed.corv.json"
eventually test -s "$E2E_DIR/typed.corv.json" || fail "no project file written at the typed path"

export_to_typed_path "$E2E_DIR/out.pdf"
# The export's window, which says why, opens once its worker was refused.
eventually floating_window_shown || fail "the export's window did not open"
still_running || fail "the editor ended at the export"
[ ! -e "$E2E_DIR/out.pdf" ] || fail "an export was written"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
[ ! -s "$E2E_DIR/stderr" ] || fail "it wrote to standard error"
echo "thread limit: ok"
