# Ctrl+E on a project with a small data file asks for the output path (typed,
# with no dialog program on PATH) and exports a PDF of as many pages as the
# records fill sheets.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/small_project.sh"
e2e_init "$@"
command -v pdfinfo >/dev/null || fail "pdfinfo is not installed (scripts/deps)"

write_small_project "$E2E_DIR/project"
mkdir -p "$E2E_DIR/bin" "$E2E_DIR/exported"
start_display
PATH="$E2E_DIR/bin" start_corvane "$E2E_DIR/project/job.corv.json"
wait_window

export_to_typed_path "$E2E_DIR/exported/merged.pdf"

pages() {
  pdfinfo "$E2E_DIR/exported/merged.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }'
}
two_pages() {
  [ "$(pages)" = 2 ]
}
eventually two_pages || fail "no two-page PDF at the typed path (pages: $(pages))"
[ ! -e "$E2E_DIR/project/out.pdf" ] || fail "the project's own output path was written"

# Exporting does not edit the document: a close goes through without a prompt.
send_close
wait_exit
[ "$CORVANE_STATUS" -eq 0 ] || fail "closing ended with status $CORVANE_STATUS"
echo "export: ok"
