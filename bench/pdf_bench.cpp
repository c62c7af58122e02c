// The hot paths of PDF output: numbers and glyph arrays of page content,
// compressing pages, serialising a document of many pages.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/pdf/content.hpp"
#include "core/pdf/page.hpp"
#include "core/pdf/serialize.hpp"

namespace {

using namespace corvane;

// The glyph id and the adjustment that the TJ array is given for it.
struct Glyph {
  std::uint16_t gid;
  double adjust;
};

// About what one business card draws: two text blocks and its crop marks.
std::string card_content() {
  std::string out;
  std::vector<Glyph> run;
  // 24 glyphs with ids 3, 10, 17, and so on; glyphs 0, 5, 10, 15 and 20 carry an adjustment of
  // -0.012 and the rest none, so the array mixes adjusted and plain glyphs.
  for (std::uint16_t i = 0; i < 24; ++i) run.push_back({std::uint16_t(i * 7 + 3), i % 5 == 0 ? -0.012 : 0});
  for (int block = 0; block < 2; ++block) {
    // Each block's text object sits inside q/Q; the second block is moved 1 pt right and 14.2 pt
    // down.
    pdf::append_ops(out, "q\n1 0 0 1 {} {} cm\nBT\n/F0 {} Tf\n", {35.43307 + block, 120.5 - block * 14.2, 9.5});
    for (int line = 0; line < 2; ++line) {
      pdf::append_ops(out, "1 0 0 1 {} {} Tm\n", {0.0, -11.4 * (line + 1)});
      pdf::append_tj_array(out, run);
      out += '\n';
    }
    out += "ET\nQ\n";
  }
  for (int mark = 0; mark < 8; ++mark) pdf::append_ops(out, "{} {} m {} {} l S\n", {28.3465, 56.6929, 12.0, 3.0});
  return out;
}

void BM_Numbers(benchmark::State& state) {
  std::string out;
  double x = 0.123456;
  for (auto _ : state) {
    out.clear();
    // The values run from 0.123456 to 1698.423456 (999 × 1.7 added), so numbers of one to four
    // integer digits are formatted.
    for (int i = 0; i < 1000; ++i) pdf::append_num(out, x + i * 1.7);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Numbers);

void BM_PageContent(benchmark::State& state) {
  for (auto _ : state) {
    std::string page;
    for (int card = 0; card < 10; ++card) page += card_content();
    benchmark::DoNotOptimize(page.data());
  }
  // One item is one card, ten to a page.
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PageContent);

// 1,000 sheets of 10 cards: pages made (and compressed), then serialised.
void BM_Document(benchmark::State& state) {
  // The page content is built once outside the loop, so only making pages and serialising are
  // timed.
  std::string page;
  for (int card = 0; card < 10; ++card) page += card_content();
  std::size_t size = 0;
  for (auto _ : state) {
    pdf::Document doc;
    pdf::Dict tree;
    tree.set("Type", pdf::name("Pages"));
    const pdf::ObjectId pages = doc.add(tree);
    // One resources object is shared by all 1,000 pages.
    const pdf::ObjectId resources = pdf::make_resources(doc, {}, {}, {});
    std::vector<pdf::ObjectId> kids;
    for (int sheet = 0; sheet < 1000; ++sheet) {
      kids.push_back(pdf::make_page(doc, pages, page, resources, 595.2756, 841.8898));
    }
    pdf::set_pages(doc, pages, kids, 595.2756, 841.8898);
    size = pdf::to_bytes(doc).value().size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = double(size);
  // 1,000 sheets of 10 cards give 10,000 items per document.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Document)->Unit(benchmark::kMillisecond);

}  // namespace
