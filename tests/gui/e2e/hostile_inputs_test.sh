# What needs the real process: a save onto a full disk (a file-size limit)
# keeps the old file and the edit; the window closed while a file dialog
# shows, while an export writes and while a proof renders ends the editor
# cleanly (status 0, nothing on standard error), takes the dialog down with
# it and leaves no temporary file but the preview files the next start sweeps.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/small_project.sh"
e2e_init "$@"
command -v prlimit >/dev/null || fail "prlimit is not installed (util-linux)"
command -v qpdf >/dev/null || fail "qpdf is not installed (scripts/deps)"

mkdir -p "$E2E_DIR/bin" "$E2E_DIR/no-programs"
start_display

# Closes the window, then checks that the editor ended cleanly.
close_cleanly() {
  send_close
  wait_exit
  [ "$CORVANE_STATUS" -eq 0 ] || fail "$1: closing ended with status $CORVANE_STATUS"
  [ ! -s "$E2E_DIR/stderr" ] || fail "$1: corvane wrote on standard error"
}

# The files left in the editor's temporary folder, but for the preview files
# that the next start sweeps away.
temporary_leftovers() {
  find "$E2E_DIR/tmp" -mindepth 1 ! -path "$E2E_DIR/tmp/corvane-preview" \
    ! -path "$E2E_DIR/tmp/corvane-preview/proof-*" ! -path "$E2E_DIR/tmp/corvane-preview/tokens-*" \
    ! -path "$E2E_DIR/tmp/corvane-preview/sheet-*"
}

no_temporary_leftovers() {
  local left
  left=$(temporary_leftovers)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}

# A full disk: every file the editor writes may hold 1 KiB at most. The
# editor itself makes going past that an error rather than the signal that
# would end the process, at its first proof as at a save.
write_small_project "$E2E_DIR/full"
cp "$E2E_DIR/full/job.corv.json" "$E2E_DIR/original.corv.json"
cat >"$E2E_DIR/limited" <<LIMITED
#!/bin/bash
ulimit -S -f 1
exec "$CORVANE" "\$@"
LIMITED
chmod +x "$E2E_DIR/limited"
CORVANE="$E2E_DIR/limited" CV_VIEW="select=0" PATH="$E2E_DIR/no-programs:$PATH" \
  start_corvane "$E2E_DIR/full/job.corv.json"
wait_window
wait_first_frame
press Delete  # the document is edited, and its file as the editor writes it runs past 1 KiB
before=$(status_line)
press ctrl+s
eventually status_changed_from "$before" || fail "the save onto a full disk reported nothing in the status line"
still_running || fail "the editor ended after the save onto a full disk"
cmp -s "$E2E_DIR/full/job.corv.json" "$E2E_DIR/original.corv.json" || fail "the failed save changed the project file"
leftover=$(find "$E2E_DIR/full" -name '*.tmp')
[ -z "$leftover" ] || fail "the failed save left $leftover"
send_close
eventually floating_window_shown || fail "a close after the save onto a full disk did not ask about the unsaved changes"
prlimit --pid "$CORVANE_PID" --fsize=unlimited || fail "could not lift the file-size limit"
press ctrl+s
saved_without_block() {
  grep -q '"blocks": \[\]' "$E2E_DIR/full/job.corv.json"
}
eventually saved_without_block || fail "no save of the edit once the disk had room"
close_cleanly "full disk"
no_temporary_leftovers "full disk"

# A file dialog showing: a fake zenity that waits, as a user would, until it
# is ended.
cat >"$E2E_DIR/bin/zenity" <<ZENITY
#!/bin/sh
echo \$\$ >"$E2E_DIR/zenity-pid"
exec /bin/sleep infinity
ZENITY
chmod +x "$E2E_DIR/bin/zenity"
PATH="$E2E_DIR/bin" start_corvane
wait_window
press ctrl+s  # a new project: Save As asks the dialog program
eventually test -s "$E2E_DIR/zenity-pid" || fail "the dialog program did not start"
dialog_pid=$(cat "$E2E_DIR/zenity-pid")
close_cleanly "during a dialog"
dialog_ended() {
  ! kill -0 "$dialog_pid" 2>/dev/null
}
eventually dialog_ended || { kill "$dialog_pid"; fail "the dialog program still runs after the editor ended"; }
no_temporary_leftovers "during a dialog"

# An export of 200,000 records into one file, closed while it runs: the close
# lands once the editor's export thread is there, at whatever stage the export
# has reached on this machine (reading, fitting, or writing its temporary).
write_small_project "$E2E_DIR/export"
awk 'BEGIN { print "Name,City"; for (i = 1; i <= 200000; i++) print "Person " i ",Town " i }' \
  >"$E2E_DIR/export/people.csv"
mkdir -p "$E2E_DIR/exported"
PATH="$E2E_DIR/no-programs" start_corvane "$E2E_DIR/export/job.corv.json"
wait_window
export_to_typed_path "$E2E_DIR/exported/merged.pdf"
exporting() {
  grep -qx corvane-export /proc/"$CORVANE_PID"/task/*/comm 2>/dev/null
}
eventually exporting || fail "no export began after the typed path"
close_cleanly "during an export"
leftover=$(find "$E2E_DIR/exported" -name '*.tmp')
[ -z "$leftover" ] || fail "the export closed under way left $leftover"
if [ -e "$E2E_DIR/exported/merged.pdf" ]; then
  qpdf --check "$E2E_DIR/exported/merged.pdf" >/dev/null 2>&1 || fail "the export left a PDF that is not whole"
fi
no_temporary_leftovers "during an export"

# A proof closed while it runs: held at its open of the placeholder data it
# wrote, it cannot have ended before the close.
write_small_project "$E2E_DIR/proof"
python3 - "$E2E_DIR/proof/job.corv.json" <<'PY' || fail "could not write the proof project"
import json, sys
path = sys.argv[1]
project = json.load(open(path))
del project["data"]
json.dump(project, open(path, "w"))
PY
[ -n "$HOLD_OPEN" ] || fail "hold-open not given"
HOLD_OPEN_MATCH="/corvane-preview/tokens-" HOLD_OPEN_HELD="$E2E_DIR/proof-held" \
  HOLD_OPEN_RELEASE="$E2E_DIR/proof-release" LD_PRELOAD="$HOLD_OPEN" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" start_corvane "$E2E_DIR/proof/job.corv.json"
wait_window
eventually test -e "$E2E_DIR/proof-held" || fail "no proof reached its data"
close_cleanly "during a proof"
touch "$E2E_DIR/proof-release"
no_temporary_leftovers "during a proof"
proof_files=$(find "$E2E_DIR/tmp/corvane-preview" -name "tokens-$CORVANE_PID-*")
[ -n "$proof_files" ] || fail "the proof closed under way left none of its files to sweep"

# The next start sweeps the preview files the last one left.
proof_pid=$CORVANE_PID
start_corvane
wait_window
close_cleanly "after the proof"
left=$(find "$E2E_DIR/tmp/corvane-preview" -name "*-$proof_pid-*")
[ -z "$left" ] || fail "preview files left after the next start: $left"
echo "hostile inputs: ok"
