// Renders a project file the way the editor's export does and reports what
// the job made and how long it took.
//
//   corvane-bench PROJECT [--out PDF] [--repeat N] [--strict] [--cancel-at STAGE]
//
// --out replaces the project's output path; --repeat renders N times;
// --strict fails a job that kept warnings; --cancel-at refuses the first
// progress report of a stage ("measuring", "images", "drawing", "assembling",
// "writing").
// Any error is printed alone on standard error, with exit status 1.
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/job/job.hpp"

namespace {

using namespace corvane;

struct Arguments {
  Path project;
  std::optional<Path> out;
  std::uint64_t repeat = 1;
  bool strict = false;
  std::string cancel_at;
};

constexpr std::string_view usage =
    "usage: corvane-bench PROJECT [--out PDF] [--repeat N] [--strict] [--cancel-at STAGE]\n";

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--out" && has_value) {
      args.out = argv[++i];
    } else if (arg == "--repeat" && has_value) {
      char* end = nullptr;
      args.repeat = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0' || args.repeat == 0) return std::nullopt;
    } else if (arg == "--strict") {
      args.strict = true;
    } else if (arg == "--cancel-at" && has_value) {
      args.cancel_at = argv[++i];
    } else if (args.project.empty() && !arg.starts_with("--")) {
      args.project = std::string(arg);
    } else {
      return std::nullopt;
    }
  }
  if (args.project.empty()) return std::nullopt;
  return args;
}

// Counts the reports, and refuses the first one of the stage asked for.
ProgressFn progress_for(const Arguments& args, std::uint64_t& reports) {
  return [&args, &reports](std::string_view stage, std::uint64_t, std::uint64_t) {
    ++reports;
    return stage != args.cancel_at;
  };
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
  const std::optional<Arguments> args = parse(argc, argv);
  if (!args) {
    std::fputs(usage.data(), stderr);
    return 1;
  }
  Result<Project> project = model::open_project(args->project);
  if (!project) {
    std::fprintf(stderr, "%s\n", project.error().text().c_str());
    return 1;
  }
  if (args->out) project->output.path = *args->out;

  std::uint64_t reports = 0;
  RenderOptions options;
  options.progress = progress_for(*args, reports);
  options.strict = args->strict;
  for (std::uint64_t run = 1; run <= args->repeat; ++run) {
    const auto start = std::chrono::steady_clock::now();
    Result<RenderReport> report = job::render(*project, options);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!report) {
      std::fprintf(stderr, "%s\n", report.error().text().c_str());
      return 1;
    }
    if (run == 1) print_report(*report);
    std::printf("run %llu: %.3f s, %.0f records/s, %llu progress reports\n", (unsigned long long)run, seconds.count(),
                double(report->records) / seconds.count(), (unsigned long long)reports);
    reports = 0;
  }
  return 0;
}
