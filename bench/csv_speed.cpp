// Loads a generated 100 MB CSV (UTF-8, 10 columns, quoted fields) with
// data::load and with Python's csv module in the same run, and prints both
// speeds and their ratio: lines ending in CR LF with LFs in quoted fields,
// then lines and quoted line breaks that are bare CRs (a classic-Mac file),
// then CR LF lines with bare CRs in quoted fields.
// Usage: csv_speed [megabytes] (default 100).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/data.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each loader is timed this many times and only its fastest run counts; the same count is written
// into the Python script, so both sides get equal tries.
constexpr int runs = 3;

const char* const first_names[] = {"Ann", "Björn", "Chiara", "Dmitri", "Élodie", "Farid", "Grace", "Hiroshi"};
const char* const last_names[] = {"Lefèvre", "O'Neil", "Nakamura", "Smith-Jones", "van der Berg", "Kowalski"};
const char* const cities[] = {"Oslo", "Saint-Étienne", "New York, NY", "München", "Kraków", "São Paulo"};
// The doubled quotes are CSV's escape for one quote inside a quoted field, and "line one" is the
// only note that gets a line break inside its quotes.
const char* const notes[] = {"", "VIP", "said \"\"call me\"\"", "line one", "gate 4, row 12"};

// What ends a line, and the line break inside a quoted field.
struct LineEnds {
  const char* name;
  const char* line;
  const char* quoted;
};
// Each entry gives one full pass: the file is written with these endings, then loaded by both
// readers. The third keeps CR LF between rows but puts a bare CR inside quotes.
constexpr LineEnds line_ends[] = {{"CR LF", "\r\n", "\n"}, {"CR", "\r", "\r"}, {"CR in quotes", "\r\n", "\r"}};

// Ten fields, all quoted except the id. Every row makes the same number of random() calls whatever
// its line ends, so one seed gives the same rows in each variant.
std::string generate_row(std::mt19937& random, std::uint64_t id, const LineEnds& ends) {
  const auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
  const std::string first = pick(first_names);
  const std::string last = pick(last_names);
  std::string row = std::to_string(id);
  row += ",\"" + first + "\",\"" + last + "\",\"";
  row += first + "." + std::to_string(random() % 1000) + "@example.com\",\"";
  row += std::to_string(random() % 500 + 1) + " Harbour Street\",\"" + pick(cities) + "\",\"";
  row += std::to_string(10000 + random() % 90000) + "\",\"+47 ";
  row += std::to_string(10000000 + random() % 90000000) + "\",\"" + std::to_string(random() % 20) + "\",\"";
  const std::string note = pick(notes);
  // The note split across a line break makes this row take two physical lines.
  row += note == "line one" ? note + ends.quoted + "line two" : note;
  row += "\"";
  row += ends.line;
  return row;
}

void write_csv(const fs::path& path, std::uint64_t bytes, const LineEnds& ends) {
  std::ofstream out(path, std::ios::binary);
  out << "id,first,last,email,street,city,zip,phone,copies,note" << ends.line;
  // A fixed seed means every line-end variant and every invocation writes the same names and
  // numbers.
  std::mt19937 random(42);
  std::uint64_t written = 0;
  // The header is not counted and the loop stops only after a row reaches the target. A 100 MB run
  // therefore ends a little past 100,000,000 bytes.
  for (std::uint64_t id = 1; written < bytes; ++id) {
    const std::string row = generate_row(random, id, ends);
    out << row;
    written += row.size();
  }
}

// Only the load call is timed. A failed load prints its error and ends the program with status 1.
// `rows` keeps the count from the last run.
double corvane_seconds(const fs::path& path, std::size_t& rows) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    corvane::Warnings warnings;
    const auto start = Clock::now();
    const auto dataset = corvane::data::load(path.string(), corvane::DataConfig{}, warnings);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    if (!dataset.ok()) {
      std::fprintf(stderr, "load failed: %s\n", dataset.error().text().c_str());
      std::exit(1);
    }
    rows = dataset->rows.size();
  }
  return best;
}

// Best of the runs, each keeping every row as data::load does.
double python_seconds(const fs::path& folder, const fs::path& csv) {
  const fs::path script = folder / "read.py";
  std::ofstream(script) << "import csv, sys, time\n"
                           "best = None\n"
                           "for _ in range(" << runs << "):\n"
                           "    start = time.perf_counter()\n"
                           "    with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "        rows = list(csv.reader(f))\n"
                           "    took = time.perf_counter() - start\n"
                           "    best = took if best is None else min(best, took)\n"
                           "    del rows\n"
                           "print(best)\n";
  // The script and the CSV path are passed through the shell, each wrapped in single quotes.
  const std::string command = "python3 '" + script.string() + "' '" + csv.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  // -1 means python3 could not be started, exited with an error, or printed nothing. Otherwise the
  // result is the best time the script printed.
  return pclose(pipe) == 0 && read ? std::atof(line) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Counted in decimal megabytes: 100 becomes 100,000,000 bytes below.
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  // The process id in the folder name keeps runs started at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("corvane-csv-speed-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path csv = folder / "people.csv";
  for (const LineEnds& ends : line_ends) {
    // The same path is rewritten for each variant; the binary ofstream truncates it, so no CR LF
    // translation or leftover bytes get in.
    write_csv(csv, megabytes * 1000 * 1000, ends);
    // Speeds use the real file size, header and final row included, rather than the requested
    // size.
    const double size_mb = double(fs::file_size(csv)) / 1e6;

    std::size_t rows = 0;
    const double ours = corvane_seconds(csv, rows);
    std::printf("line ends:    %s\n", ends.name);
    std::printf("file:         %.1f MB, %zu rows, 10 columns\n", size_mb, rows);
    std::printf("data::load:   %.3f s  %.0f MB/s\n", ours, size_mb / ours);
    const double python = python_seconds(folder, csv);
    if (python > 0) {
      std::printf("python csv:   %.3f s  %.0f MB/s\n", python, size_mb / python);
      // Python's time over ours: 6.0 s against 1.5 s prints 4.0x.
      std::printf("ratio:        %.1fx faster than Python's csv module\n", python / ours);
    } else {
      std::printf("python csv:   could not run python3\n");
    }
  }
  // Removes the CSV and read.py together.
  fs::remove_all(folder);
  return 0;
}
