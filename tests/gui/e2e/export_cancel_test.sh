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
# Where "Cancel" lies in the running Export window, on the screen: sets
# cancel_x and cancel_y to the middle of the run of a control's fill (at rest
# or hovered) down a column just inside the window's left edge, which the
# title bar's row gives. False while no such window shows.
cancel_found() {
  window_origin
  screenshot "$E2E_DIR/cancel.png"
  local bar_top row edge run
  bar_top=$(convert "$E2E_DIR/cancel.png" -crop "1x400+$((left + 720))+$((top + 250))" +repage txt:- |
    grep -E "$TITLE_BARS" | head -n 1 | cut -d, -f2 | cut -d: -f1)
  [ -n "$bar_top" ] || return 1
  row=$((top + 250 + bar_top + 9))
  edge=$(convert "$E2E_DIR/cancel.png" -crop "1440x1+$left+$row" +repage txt:- | grep -E "$TITLE_BARS" |
    head -n 1 | cut -d, -f1)
  [ -n "$edge" ] || return 1
  cancel_x=$((left + edge + 16))
  # The first run of at least 8 rows of the fill: the button, whose label
  # starts further in.
  run=$(convert "$E2E_DIR/cancel.png" -crop "1x200+$cancel_x+$row" +repage txt:- | grep -E "#(3A3A3C|454547) " |
    cut -d, -f2 | cut -d: -f1 |
    awk 'NR > 1 && $1 == last + 1 { n++ } NR == 1 || $1 != last + 1 { first = $1; n = 1 } { last = $1 } n == 8 { print first; exit }')
  [ -n "$run" ] || return 1
  cancel_y=$((row + run + 4))
}
cancel_reported() {
  local width
  width=$(floating_window_width)
  [ "$width" -gt 0 ] && [ "$width" -lt 250 ]
}

# One click on Cancel, found on the screen: clicks sent down the column where it
# may lie would go on after it, and one that landed as the window turned to
# "cancelled" would hit "Close" there, in the frame before the window shrank.
eventually cancel_found || fail "no Cancel in the running Export window"
timeout "$PATIENCE" xdotool mousemove "$cancel_x" "$cancel_y" click 1 || fail "xdotool click"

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
