# The swatch library under $XDG_DATA_HOME/corvane/swatches.ase: a valid one
# is read at start and left as it was when the editor closes; a hostile one
# (cut short, counts and lengths far past its end, garbage) neither stops nor
# upsets the editor, and is never rewritten.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

LIBRARY="$E2E_DIR/data/corvane/swatches.ase"
mkdir -p "$(dirname "$LIBRARY")"

# Writes the library of case $1 to $2, laid out as the editor writes it:
# "ASEF", version 1.0, a 32-bit count, then colour entries (type 1, body
# length, name length in UTF-16 units with the terminator, the name, the
# model, float components, type "normal"), all big-endian.
make_library() {
  python3 - "$1" "$2" <<'PY' || fail "could not write the library for $1"
import struct, sys

def entry(name, model, values):
    units = name.encode("utf-16-be") + b"\0\0"
    body = struct.pack(">H", len(units) // 2) + units + model.encode("ascii")
    body += b"".join(struct.pack(">f", v) for v in values) + struct.pack(">H", 2)
    return struct.pack(">HI", 1, len(body)) + body

def library(entries, count=None):
    count = len(entries) if count is None else count
    return b"ASEF" + struct.pack(">HHI", 1, 0, count) + b"".join(entries)

grey = entry("K100", "Gray", [0.0])
assert len(library([grey])) == 40
valid = library([grey, entry("Bleu ciel \u00e9 \U0001F3A8", "RGB ", [0.1, 0.6, 0.9]),
                 entry("Rouge", "CMYK", [0.0, 1.0, 1.0, 0.0])])
header_of_grey = struct.pack(">HI", 1, 22)

cases = {
    "valid": valid,
    "truncated": valid[:len(valid) - 7],
    "huge-count": library([grey], count=0xFFFFFFFF),
    "huge-block": library([struct.pack(">HI", 1, 0xFFFFFFF0) + grey[6:]]),
    "huge-name": library([header_of_grey + struct.pack(">H", 0xFFFF) + grey[8:]]),
    "garbage": bytes((i * 131 + 7) % 256 for i in range(4096)),
    "signature-only": b"ASEF",
    "empty": b"",
}
with open(sys.argv[2], "wb") as out:
    out.write(cases[sys.argv[1]])
PY
}

# Starts the editor on the library in place, lets it draw its first frame
# (the library is read before it), closes it and checks it ended quietly with
# the library byte for byte as before.
run_with_library() {
  local name=$1
  cp "$LIBRARY" "$E2E_DIR/before.ase" || fail "$name: no copy of the library"
  : >"$E2E_DIR/stdout"
  : >"$E2E_DIR/stderr"
  start_corvane
  wait_window
  wait_first_frame
  still_running || fail "$name: the editor ended on its own"
  send_close
  wait_exit
  [ "$CORVANE_STATUS" -eq 0 ] || fail "$name: closing ended with status $CORVANE_STATUS"
  [ ! -s "$E2E_DIR/stdout" ] || fail "$name: it wrote to standard output: $(head -c 400 "$E2E_DIR/stdout")"
  [ ! -s "$E2E_DIR/stderr" ] || fail "$name: it wrote to standard error"
  cmp -s "$E2E_DIR/before.ase" "$LIBRARY" || fail "$name: the library changed"
  CORVANE_PID=""
  WINDOW=""
}

start_display

# The same library across two runs: the second start reads what the first
# one left.
make_library valid "$LIBRARY"
run_with_library "first run"
run_with_library "restart"

for hostile in truncated huge-count huge-block huge-name garbage signature-only empty; do
  make_library "$hostile" "$LIBRARY"
  run_with_library "$hostile"
done
echo "swatches: ok"
