// The template's share of a render job: reading the file once, then, for
// every output file, a copy of it with one page embedded, cleared and pruned.
#include <benchmark/benchmark.h>

#include "core/template.hpp"
#include "tests/pdf_builder.hpp"

namespace {

using namespace corvane;

// A designer's file of 100 pages, each with a 30 KB picture of its own.
const std::string& hundred_pages() {
  static const std::string bytes = testing::noisy_pages(100);
  return bytes;
}

void BM_TemplateRead(benchmark::State& state) {
  for (auto _ : state) {
    Result<pdf::Document> doc = template_::from_bytes("t.pdf", hundred_pages());
    benchmark::DoNotOptimize(doc.ok());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * hundred_pages().size()));
}
BENCHMARK(BM_TemplateRead);

// What each output file costs once the template has been read.
void BM_TemplateOutputFile(benchmark::State& state) {
  const pdf::Document parsed = template_::from_bytes("t.pdf", hundred_pages()).value();
  for (auto _ : state) {
    pdf::Document doc = parsed;
    Warnings warnings;
    const EmbeddedTemplate page = template_::embed_page_with(doc, "t.pdf", 1, {}, Rotation::R0, warnings).value();
    template_::clear_pages(doc);
    template_::prune(doc, std::span(&page.form, 1));
    benchmark::DoNotOptimize(doc.objects().size());
  }
}
BENCHMARK(BM_TemplateOutputFile);

}  // namespace
