# A file-dialog program on PATH (here a fake zenity that prints a path) is
# awaited on the dialog thread: its answer saves the new project with no
# further input event reaching the window.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

mkdir -p "$E2E_DIR/bin"
cat >"$E2E_DIR/bin/zenity" <<ZENITY
#!/bin/sh
printf '%s\n' "\$@" >"$E2E_DIR/zenity-arguments"
sleep 1
echo "$E2E_DIR/picked.corv.json"
ZENITY
chmod +x "$E2E_DIR/bin/zenity"
start_display
PATH="$E2E_DIR/bin" start_corvane
wait_window

press ctrl+s
eventually test -s "$E2E_DIR/picked.corv.json" || fail "the path the dialog printed was not saved"
grep -qx -- "--save" "$E2E_DIR/zenity-arguments" || fail "not a save dialog: $(cat "$E2E_DIR/zenity-arguments")"
grep -q '"schema_version": 1' "$E2E_DIR/picked.corv.json" || fail "not a project file"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "dialog program: ok"
