// Fitting speed: a small address block that must shrink, a long justified
// paragraph, one long word without a break opportunity in a card's field;
// and a font lookup that misses among the installed fonts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/fit.hpp"

namespace corvane {
namespace {

SharedFont dejavu() {
  static FontDb db;
  return *db.load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0);
}

Block block(double width, double height, double size, Overflow overflow, HAlign align) {
  Block b;
  b.id = "bench";
  b.rect = {0, 0, width, height};
  b.size_pt = size;
  b.align_h = align;
  b.overflow = overflow;
  return b;
}

std::vector<Line> lines_of(const std::vector<std::string>& texts) {
  std::vector<Line> lines;
  for (const std::string& text : texts) lines.push_back(Line{{Piece{{}, text, true}}});
  return lines;
}

void run_fit(benchmark::State& state, const Block& b, const std::vector<Line>& lines) {
  const Shaper shaper(dejavu(), {});
  std::vector<Warning> warnings;
  double scale = 0;
  for (auto _ : state) {
    warnings.clear();
    auto fitted = fit::fit(b, lines, shaper, warnings);
    scale = fitted->scale;
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["scale"] = scale;
}

// Four lines at 11 pt in a box that holds them at about 8 pt.
void BM_FitAddressBlockWithShrink(benchmark::State& state) {
  const auto lines = lines_of({"Dr. Margaret Hamilton-Smythe", "Department of Applied Computation",
                               "1234 Very Long Avenue Name, Suite 500", "Cambridge, MA 02139-4307"});
  run_fit(state, block(160, 48, 11, Overflow{Overflow::Shrink{6}}, HAlign::Left), lines);
}
BENCHMARK(BM_FitAddressBlockWithShrink);

void BM_FitJustifiedParagraph(benchmark::State& state) {
  const std::string sentence = "Variable data printing merges records into laid out cards, labels and badges. ";
  std::string text;
  while (text.size() < 2000) text += sentence;
  text.resize(2000);
  run_fit(state, block(300, 2000, 10, Overflow{Overflow::Visible{}}, HAlign::Justify), lines_of({text}));
}
BENCHMARK(BM_FitJustifiedParagraph);

// One unbreakable value in a card's field: cut by characters at every shrink
// step, and still too tall at the minimum.
void BM_FitLongUnbreakableWord(benchmark::State& state) {
  const std::string letters = "AVTaWoyeLYkrpF7fj";
  std::string word;
  while (word.size() < std::size_t(state.range(0))) word += letters;
  word.resize(std::size_t(state.range(0)));
  run_fit(state, block(150, 40, 9, Overflow{Overflow::Shrink{5}}, HAlign::Left), lines_of({word}));
}
BENCHMARK(BM_FitLongUnbreakableWord)->Arg(10'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// After the first miss every file's faces are known; later misses read no file.
void BM_FontLookupMiss(benchmark::State& state) {
  FontDb db;
  (void)db.load_family_styled("No Such Family", true, true);
  for (auto _ : state) benchmark::DoNotOptimize(db.load_family_styled("No Such Family", true, true));
  state.counters["files"] = double(db.font_files().size());
}
BENCHMARK(BM_FontLookupMiss);

}  // namespace
}  // namespace corvane
