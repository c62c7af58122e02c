# Shared by the benchmark scripts: building the driver and timing a command with /usr/bin/time.

# Builds the release driver and sets $bench to it.
build_driver() {
  scripts/deps
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
  cmake --build build/release --target corvane-bench >/dev/null
  bench=$PWD/build/release/bench/corvane-bench
}

# Prints "seconds peak_kb" of one run of a command; its output is discarded.
time_once() {
  local report
  report=$(mktemp)
  /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$report" >&2; rm -f "$report"; return 1; }
  local wall kb
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  rm -f "$report"
  echo "$(awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }' <<<"$wall") $kb"
}

# Prints "seconds peak_kb" of the fastest of $runs runs.
time_best() {
  local best_s="" best_kb="" s kb
  for _ in $(seq "$runs"); do
    read -r s kb < <(time_once "$@")
    if [ -z "$best_s" ] || awk "BEGIN { exit !($s < $best_s) }"; then best_s=$s; best_kb=$kb; fi
  done
  echo "$best_s $best_kb"
}

mb() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
