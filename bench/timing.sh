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

# Prints "seconds cpu_seconds peak_kb" of one run of a command, the processor time being user and
# system time together; its output is discarded. The wall time is taken by the shell: /usr/bin/time
# gives hundredths only, too coarse for a run of a tenth.
time_cpu_once() {
  local report start end kb user sys
  report=$(mktemp)
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$report" >&2; rm -f "$report"; return 1; }
  end=$EPOCHREALTIME
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  user=$(sed -n 's/.*User time (seconds): //p' "$report")
  sys=$(sed -n 's/.*System time (seconds): //p' "$report")
  rm -f "$report"
  echo "$(awk "BEGIN { printf \"%.3f %.2f\", $end - $start, $user + $sys }") $kb"
}

# Prints "seconds peak_kb" of one run of a command; its output is discarded.
time_once() {
  local timed s cpu kb
  timed=$(time_cpu_once "$@") || return 1
  read -r s cpu kb <<<"$timed"
  echo "$s $kb"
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

# The median of numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
