# Without a file-dialog program on PATH, Ctrl+S on a new document opens the
# typed-path window; a typed path and Return write the project file there.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

mkdir -p "$E2E_DIR/bin"  # neither zenity nor kdialog
start_display
PATH="$E2E_DIR/bin" start_corvane
wait_window

press ctrl+s
type_into_chooser "Ctrl+S" "$E2E_DIR/typed.corv.json"
eventually test -s "$E2E_DIR/typed.corv.json" || fail "no project file written at the typed path"
grep -q '"schema_version": 1' "$E2E_DIR/typed.corv.json" || fail "not a project file: $(head -c 300 "$E2E_DIR/typed.corv.json")"
[ -n "${KEEP_PROJECT:-}" ] && cp "$E2E_DIR/typed.corv.json" "$KEEP_PROJECT"

# Saved: a close goes through without a prompt.
send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "save through the typed path: ok"
