# Cancel in the Export window stops a long job in batches of files: the files
# already written stay whole and no temporary file is left behind.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/small_project.sh"
e2e_init "$@"
command -v qpdf >/dev/null || fail "qpdf is not installed (scripts/deps)"

# 200,000 records at four to a sheet, 100 sheets to a file: five hundred files, far more than
# the job can write on any machine between the first file and the click on Cancel (the job
# draws on every core, so a short one could end before the click lands).
write_small_project "$E2E_DIR/project"
awk 'BEGIN { print "Name,City"; for (i = 1; i <= 200000; i++) print "Person " i ",Town " i }' \
  >"$E2E_DIR/project/people.csv"
sed -i 's|"output": {"path": "out.pdf"}|"output": {"path": "out.pdf", "batch": {"size": 100, "by": "sheets"}}|' \
  "$E2E_DIR/project/job.corv.json"
grep -q '"batch"' "$E2E_DIR/project/job.corv.json" || fail "the project has no batch"
all_files=500

mkdir -p "$E2E_DIR/bin" "$E2E_DIR/exported"
start_display
PATH="$E2E_DIR/bin" start_corvane "$E2E_DIR/project/job.corv.json"
wait_window

export_to_typed_path "$E2E_DIR/exported/merged.pdf"
began=$EPOCHSECONDS

first_file() {
  test -s "$E2E_DIR/exported/merged_001.pdf"
}
eventually first_file || fail "no first file"
# The first file took at least as long as any later one: it also waited for
# the records to be read and measured.
one_file=$((EPOCHSECONDS - began + 1))

finished_files() {
  find "$E2E_DIR/exported" -name 'merged_*.pdf' | wc -l
}

# While the job runs, the Export window holds a bar of at least 320 px; once
# the job has stopped, it says "cancelled" over "Close" and is far narrower.
running_width=$(floating_window_width)
[ "$running_width" -ge 320 ] || fail "the running Export window is $running_width px wide"
cancel_reported() {
  local width
  width=$(floating_window_width)
  [ "$width" -gt 0 ] && [ "$width" -lt 250 ]
}

# The Export window is centred on the editor's window and sizes itself to its
# body: the text, a bar of 320 px and Cancel at the left under them. Click down
# the column where Cancel lies; the text and the bar take no clicks. A click
# that lands after the window has shrunk goes to the canvas.
window_origin
cx=$((left + 720))
cy=$((top + 450))
for dy in 26 30 34 38 42; do
  cancel_reported && break
  timeout "$PATIENCE" xdotool mousemove "$((cx - 140))" "$((cy + dy))" click 1 || fail "xdotool click"
  sleep 0.2
done

eventually cancel_reported || fail "the Export window did not report the cancel (width $(floating_window_width) px)"
# The job has ended: no file may follow, however long one file takes.
count=$(finished_files)
sleep "$one_file"
[ "$(finished_files)" = "$count" ] || fail "files were written after the cancel was reported: $count, then $(finished_files)"
[ "$count" -lt "$all_files" ] || fail "the job was not cancelled: all $count files written"

for file in "$E2E_DIR/exported"/merged_*.pdf; do
  qpdf --check "$file" >/dev/null 2>&1 || fail "$(basename "$file") is not a whole PDF"
done
leftovers=$(find "$E2E_DIR/exported" "$E2E_DIR/project" -name '*.tmp' | wc -l)
[ "$leftovers" = 0 ] || fail "temporary files left: $(find "$E2E_DIR/exported" "$E2E_DIR/project" -name '*.tmp')"

send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "export cancel: ok ($count of $all_files files)"
