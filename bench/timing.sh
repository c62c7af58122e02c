# Shared by the benchmark scripts: building the driver and timing a command with /usr/bin/time.

# Builds the release driver and sets $bench to it.
build_driver() {
  scripts/deps
  local log
  log=$(mktemp)
  { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF &&
    cmake --build build/release --target corvane-bench; } >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; return 1; }
  rm -f "$log"
  bench=$PWD/build/release/bench/corvane-bench
}

# Prints "seconds peak_kb" of one run of a command; its output is discarded. The wall time is
# taken by the shell: /usr/bin/time gives hundredths only, too coarse for a run of a tenth.
time_once() {
  local report start end kb
  report=$(mktemp)
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$report" >&2; rm -f "$report"; return 1; }
  end=$EPOCHREALTIME
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  rm -f "$report"
  echo "$(awk "BEGIN { printf \"%.3f\", $end - $start }") $kb"
}

# Prints "seconds peak_kb" of the fastest of COUNT runs: time_best COUNT COMMAND...
time_best() {
  local count=$1 best_s="" best_kb="" s kb timed
  shift
  for _ in $(seq "$count"); do
    timed=$(time_once "$@") || return 1
    read -r s kb <<<"$timed"
    if [ -z "$best_s" ] || awk "BEGIN { exit !($s < $best_s) }"; then best_s=$s; best_kb=$kb; fi
  done
  echo "$best_s $best_kb"
}

mb() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
