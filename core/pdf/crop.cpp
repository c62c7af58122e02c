#include "core/pdf/crop.hpp"

#include <variant>

#include "core/format.hpp"
#include "core/pdf/parse.hpp"
#include "core/pdf/serialize.hpp"

namespace corvane::pdf {

Result<std::string> crop_page(std::string_view pdf, std::uint64_t page, const Rect& rect) {
  std::variant<Document, ReadError> read = pdf::read(pdf);
  if (const auto* failure = std::get_if<ReadError>(&read)) return Error::message(failure->text);
  Document& document = std::get<Document>(read);
  const std::vector<ObjectId> pages = page_list(document);
  if (page >= pages.size()) {
    return Error::message(fmt::format("page {} is out of range ({} pages)", {page, std::uint64_t(pages.size())}));
  }
  // The walk yields only page dictionaries, so the lookup cannot miss.
  Dict& dict = *document.get(pages[page])->as<Dict>();
  const Array box = reals({rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
  // Set on the page itself, so that boxes it inherits are overridden for it
  // alone.
  dict.set("CropBox", box);
  dict.set("MediaBox", box);
  return to_bytes(document);
}

}  // namespace corvane::pdf
