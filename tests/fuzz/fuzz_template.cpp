// Any bytes as a template PDF: reading it, embedding its pages, clearing and
// pruning it must end in a writable document or an error, within bounded
// memory and time.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/pdf/serialize.hpp"
#include "core/template.hpp"

namespace {

// Enough pages to reach every kind of page a small input can hold, few enough
// that a file of thousands of tiny pages stays quick.
constexpr std::uint64_t max_pages = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  Result<pdf::Document> doc = template_::from_bytes("fuzz.pdf", std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  const std::uint64_t pages = template_::page_count(*doc);
  Warnings warnings;
  std::vector<pdf::ObjectId> forms;
  for (std::uint64_t i = 0; i < pages && i < max_pages; ++i) {
    const Rotation rotate = Rotation(i % 4);
    Result<EmbeddedTemplate> page = template_::embed_page_with(*doc, "fuzz.pdf", i, {}, rotate, warnings);
    if (!page) continue;
    if (!doc->get(page->form) || !(page->width > 0) || !(page->height > 0)) __builtin_trap();
    forms.push_back(page->form);
  }
  template_::clear_pages(*doc);
  template_::prune(*doc, forms);
  if (template_::page_count(*doc) != 0) __builtin_trap();
  if (!pdf::to_bytes(*doc)) __builtin_trap();
  return 0;
}
