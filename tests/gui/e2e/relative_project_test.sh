# A project named on the command line by a path relative to the working
# directory, saved through File ▸ Save As… into another folder (typed into
# "Choose a file", with no dialog program on PATH): the saved file's paths lead
# to the files the project named, its data file, picture folder and output,
# not to folders of those names beside the new file.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

work="$E2E_DIR/work"
proj="$work/proj"
saved="$E2E_DIR/else/deep/job2.corv.json"
mkdir -p "$E2E_DIR/bin" "$proj/pics" "$E2E_DIR/else/deep"
cp "$SOURCE_DIR/examples/cards/cards.csv" "$proj/data.csv"
python3 - "$SOURCE_DIR/examples/cards/cards.corv.json" "$proj/job.corv.json" <<'PY' || fail "could not write the project"
import json, sys
job = json.load(open(sys.argv[1]))
job["blocks"][0]["image"] = {"folder": "pics"}
job["data"] = {"csv_path": "data.csv"}
job["output"]["path"] = "out.pdf"
json.dump(job, open(sys.argv[2], "w"), indent=2)
PY

start_display
cd "$work" || fail "no folder $work"
PATH="$E2E_DIR/bin" start_corvane proj/job.corv.json
wait_window
wait_first_frame

# The File menu opens with its top-left corner at the click on its button,
# over the sidebar's tabs; "Save As…" is its fourth entry.
menu_open() {
  [ "$(window_pixel 150 70)" = "$PANEL" ]
}
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 95 16 click 1 || fail "could not click File"
eventually menu_open || fail "the File menu did not open (seen: $(window_pixel 150 70))"
timeout "$PATIENCE" xdotool mousemove --window "$WINDOW" 125 86 click 1 || fail "could not click Save As…"
type_into_chooser "Save As" "$saved"
eventually test -s "$saved" || fail "no project file written at $saved"

# Each path of the saved file, taken in its folder as opening it takes it,
# leads to the file of the project first opened.
python3 - "$saved" "$proj" <<'PY' || fail "the saved project names other files: $(cat "$saved")"
import json, os, sys
saved, proj = sys.argv[1], sys.argv[2]
job = json.load(open(saved))
def leads_to(named, meant):
    whole = os.path.join(os.path.dirname(saved), named)
    if os.path.exists(whole) and os.path.samefile(whole, meant):
        return True
    print(f"{named!r} leads to {whole}, not to {meant}", file=sys.stderr)
    return False
output = job["output"]["path"]
checks = [
    leads_to(job["data"]["csv_path"], os.path.join(proj, "data.csv")),
    leads_to(job["blocks"][0]["image"]["folder"], os.path.join(proj, "pics")),
    leads_to(os.path.dirname(output) or ".", proj) and os.path.basename(output) == "out.pdf",
]
sys.exit(0 if all(checks) else 1)
PY

close_quietly
echo "relative project path: ok"
