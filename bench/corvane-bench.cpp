// Renders a project file the way the editor's export does and reports what
// the job made and how long it took.
//
//   corvane-bench PROJECT [--out PDF] [--repeat N] [--threads N] [--strict] [--cancel-at STAGE[@FILE]]
//                 [--timeline]
//
// --out replaces the project's output path; --repeat renders N times;
// --threads sets the job's threads, from 1 to 1024 (0, the default: one per
// processor the process may use, as its affinity and CPU quota allow); any
// other count is refused in words naming --threads;
// --strict fails a job that kept warnings; --cancel-at refuses the first
// progress report of a stage ("reading", "measuring", "images", "drawing",
// "assembling", "writing", or "written" for the report that ends a file) made
// while output file FILE (from 1; default 1) is under way; any other stage is
// refused with the usage. Given more than once, the last --cancel-at or
// --threads holds, FILE and all. A report the job makes again, the same as
// the one before it, is neither refused as the first of its stage nor
// counted as the end of another file.
// Every run prints the threads the job started for its passes, and the
// longest wait between two progress reports, which is how long a cancel can
// take to be heard, with the reports on either side of it; a cancelled run
// prints how long the job took to return after the refusal. --timeline
// prints every report with its time from the job's start, to find where the
// waits are.
// Any error is printed alone on standard error, with exit status 1.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/format.hpp"
#include "core/job/job.hpp"
#include "core/job/workers.hpp"

namespace {

using namespace corvane;

using Clock = std::chrono::steady_clock;

struct Arguments {
  Path project;
  std::optional<Path> out;
  std::uint64_t repeat = 1;
  unsigned threads = 0;
  bool strict = false;
  std::string cancel_at;
  std::uint64_t cancel_file = 1;
  bool timeline = false;
};

// More would be no help on any machine this runs on, and would only spend
// memory on stacks and on each thread's copy of what a pass keeps per thread.
constexpr unsigned most_threads = 1024;

constexpr std::string_view usage =
    "usage: corvane-bench PROJECT [--out PDF] [--repeat N] [--threads N] [--strict] [--cancel-at STAGE[@FILE]]\n"
    "                     [--timeline]\n"
    "--threads: 1 to 1024, or 0 (the default) for one per processor the process may use\n"
    "STAGE: reading, measuring, images, drawing, assembling, writing or written\n";

constexpr std::string_view stages[] = {"reading", "measuring", "images", "drawing", "assembling", "writing", "written"};

// Digits alone, nothing before or after them (no sign, no space), making a
// number from `least` to `most`: strtoul would take "-1" as the largest
// number there is, and an overflow as that number too.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t least, std::uint64_t most) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < least || number > most) return std::nullopt;
  return number;
}

// "STAGE" or "STAGE@FILE" with FILE from 1, in place of any given before.
bool parse_cancel(std::string_view text, Arguments& args) {
  const std::size_t at = text.find('@');
  args.cancel_at = std::string(text.substr(0, at));
  args.cancel_file = 1;
  if (std::find(std::begin(stages), std::end(stages), args.cancel_at) == std::end(stages)) return false;
  if (at == std::string_view::npos) return true;
  const std::optional<std::uint64_t> file =
      whole_number(text.substr(at + 1), 1, std::numeric_limits<std::uint64_t>::max());
  if (file) args.cancel_file = *file;
  return file.has_value();
}

// What refuses the arguments, printed alone: the usage, or words on a value.
struct Refusal {
  std::string text;
};

std::variant<Arguments, Refusal> parse(int argc, char** argv) {
  const Refusal refused_with_usage{std::string(usage)};
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--out" && has_value) {
      args.out = argv[++i];
    } else if (arg == "--repeat" && has_value) {
      const std::optional<std::uint64_t> repeat =
          whole_number(argv[++i], 1, std::numeric_limits<std::uint64_t>::max());
      if (!repeat) return refused_with_usage;
      args.repeat = *repeat;
    } else if (arg == "--threads" && has_value) {
      const std::string_view value = argv[++i];
      const std::optional<std::uint64_t> threads = whole_number(value, 0, most_threads);
      if (!threads) {
        return Refusal{"--threads takes a whole number from 0 to " + std::to_string(most_threads) + ", not " +
                       fmt::quoted(value) + "\n"};
      }
      args.threads = unsigned(*threads);
    } else if (arg == "--strict") {
      args.strict = true;
    } else if (arg == "--timeline") {
      args.timeline = true;
    } else if (arg == "--cancel-at" && has_value) {
      if (!parse_cancel(argv[++i], args)) return refused_with_usage;
    } else if (args.project.empty() && !arg.starts_with("--")) {
      args.project = std::string(arg);
    } else {
      return refused_with_usage;
    }
  }
  if (args.project.empty()) return refused_with_usage;
  return args;
}

// What the progress callback saw during one run.
struct Watch {
  std::uint64_t reports = 0;
  std::uint64_t files_done = 0;
  Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  std::string last_report = "the job's start";  // described, or "the job's start"
  std::chrono::duration<double> longest_gap{};
  std::string gap_after;   // the report that began the longest gap
  std::string gap_before;  // the report that ended it
  std::optional<Clock::time_point> refused;
  std::string refused_report;  // with the number of its file

  void wait_ended(Clock::time_point now, const std::string& by) {
    if (now - last > longest_gap) {
      longest_gap = now - last;
      gap_after = last_report;
      gap_before = by;
    }
    last = now;
    last_report = by;
  }
};

std::string describe(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  return std::string(stage) + " " + std::to_string(done) + "/" + std::to_string(total);
}

// The report that ends a file is the one whose count is its own total; the
// reports made while the bytes go out have the size estimate as total.
bool ends_file(std::string_view stage, std::uint64_t done, std::uint64_t total) {
  return stage == "writing" && done > 0 && done == total;
}

// Counts the reports, times the gaps between them, and refuses the first one
// of the stage asked for in the file asked for.
ProgressFn progress_for(const Arguments& args, Watch& watch) {
  return [&args, &watch](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    const Clock::time_point now = Clock::now();
    ++watch.reports;
    const std::string described = describe(stage, done, total);
    const bool again = described == watch.last_report;
    watch.wait_ended(now, described);
    if (args.timeline) {
      const std::chrono::duration<double> since = now - watch.start;
      std::fprintf(stderr, "%10.3f %s\n", since.count(), described.c_str());
    }
    if (again) return !watch.refused;
    const bool last_of_file = ends_file(stage, done, total);
    const std::string_view named = last_of_file ? "written" : stage;
    const bool refuse = !watch.refused && named == args.cancel_at && watch.files_done + 1 == args.cancel_file;
    if (refuse) {
      watch.refused = now;
      watch.refused_report = describe(stage, done, total) + " in file " + std::to_string(watch.files_done + 1);
    }
    if (last_of_file) ++watch.files_done;
    return !refuse;
  };
}

// The job's end measured from the start, or from the refusal of a report.
void print_timing(const Watch& watch, Clock::time_point end) {
  std::printf("longest wait between reports: %.3f s (from %s until %s)\n", watch.longest_gap.count(),
              watch.gap_after.c_str(), watch.gap_before.c_str());
  if (watch.refused) {
    const std::chrono::duration<double> after = end - *watch.refused;
    std::printf("refused %s; the job returned %.3f s later\n", watch.refused_report.c_str(), after.count());
  }
}

void print_report(const RenderReport& report) {
  for (const std::string& output : report.outputs) std::printf("output: %s\n", output.c_str());
  std::uint64_t instances = 0;
  for (std::uint64_t count : report.instances_per_sheet) instances += count;
  std::printf("data rows: %llu, records: %llu, rows unused: %llu\n", (unsigned long long)report.data_rows,
              (unsigned long long)report.records, (unsigned long long)report.rows_unused);
  std::printf("sheets: %llu, pages: %llu, grid: %llu x %llu (%llu per sheet), instances: %llu\n",
              (unsigned long long)report.sheets, (unsigned long long)report.pages, (unsigned long long)report.columns,
              (unsigned long long)report.rows, (unsigned long long)report.per_sheet, (unsigned long long)instances);
  std::printf("warnings: %zu kept, %llu suppressed\n", report.warnings.size(), (unsigned long long)report.suppressed);
  for (const std::string& warning : report.warnings) std::printf("  %s\n", warning.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit must end the write with an error, not kill the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::variant<Arguments, Refusal> parsed = parse(argc, argv);
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
    std::fputs(refusal->text.c_str(), stderr);
    return 1;
  }
  const Arguments& args = std::get<Arguments>(parsed);
  Result<model::OpenedProject> opened = model::open_project_file(args.project);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().text().c_str());
    return 1;
  }
  Project& project = opened->project;
  if (args.out) project.output.path = *args.out;

  RenderOptions options;
  options.strict = args.strict;
  options.threads = args.threads;
  options.project_file = ProjectFile{args.project, opened->file};
  for (std::uint64_t run = 1; run <= args.repeat; ++run) {
    Watch watch;
    options.progress = progress_for(args, watch);
    const std::uint64_t threads_before = job::Workers::started_in_process();
    const Clock::time_point start = Clock::now();
    Result<RenderReport> report = job::render(project, options);
    const Clock::time_point end = Clock::now();
    const std::uint64_t threads_started = job::Workers::started_in_process() - threads_before;
    watch.wait_ended(end, "the job's end");
    print_timing(watch, end);
    if (!report) {
      std::fprintf(stderr, "%s\n", report.error().text().c_str());
      return 1;
    }
    const std::chrono::duration<double> seconds = end - start;
    if (run == 1) print_report(*report);
    std::printf("run %llu: %.3f s, %.0f records/s, %llu progress reports, %llu threads started\n",
                (unsigned long long)run, seconds.count(), double(report->records) / seconds.count(),
                (unsigned long long)watch.reports, (unsigned long long)threads_started);
    // Each run as it ends: a reader learns of it while the next is made.
    std::fflush(stdout);
  }
  return 0;
}
