// Any text as block text: parsed, rendered with and without a record, every
// transform applied, and analysed for the editors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data.hpp"
#include "core/text.hpp"

namespace {

// One record with an empty "a", a blank "b" and a filled "name", so that rendering meets each kind
// of field value; the index maps each header to its column in the row.
corvane::Dataset one_record() {
  corvane::Dataset dataset;
  dataset.headers = {"a", "b", "name"};
  dataset.index = {{"a", 0}, {"b", 1}, {"name", 2}};
  dataset.rows.push_back({"", "  ", "Ann"});
  dataset.records = {0};
  return dataset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  // Built once per process, not per input; the RecordSource below points at it.
  static const Dataset dataset = one_record();
  const std::string_view source(reinterpret_cast<const char*>(data), size);

  const Template parsed = text::parse(source);
  for (bool suppress : {false, true}) {
    // An empty RecordSource renders as with no record.
    for (RecordSource record : {RecordSource{&dataset, 0}, RecordSource{}}) {
      for (const Line& line : parsed.render(record, suppress)) {
        for (TextTransform t : {TextTransform::Upper, TextTransform::Lower, TextTransform::Title,
                                TextTransform::Trim, TextTransform::CollapseWhitespace}) {
          // Every transform must keep the line's piece count.
          if (line.transformed(t).pieces.size() != line.pieces.size()) std::abort();
        }
      }
    }
  }
  (void)parsed.fields();
  (void)parsed.effective_styles();

  const auto spans = text::analyze(source);
  // Analysis must yield one span for each parsed segment.
  if (spans.size() != parsed.segments.size()) std::abort();
  // With an end of 12, this queries an empty selection at 4 and the range from 3 to 12.
  const std::size_t end = spans.empty() ? 0 : spans.back().end;
  (void)text::style_of_selection(spans, end / 3, end / 3);
  (void)text::style_of_selection(spans, end / 4, end);
  return 0;
}
