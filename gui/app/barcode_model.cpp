/*
 * Builds the default barcode settings and the payload a barcode block encodes for the shown
 * record, then asks the encoder whether that payload can be encoded. encode_problem builds on
 * barcode_payload, which uses shown_row to pick the record whose values fill the text.
 */
#include "gui/app/barcode_model.hpp"

#include "core/barcode.hpp"
#include "core/text.hpp"
#include "gui/app/shown_record.hpp"

namespace corvane::app {

// QR with a quiet zone of 4, medium error correction and human-readable text.
Barcode fresh_barcode() {
  return Barcode{.symbology = Symbology::Qr, .quiet_zone = 4.0, .ec_level = EcLevel::Medium, .human_readable = true};
}

std::optional<std::string> barcode_payload(const Block& block, const Dataset* dataset, bool data_preview,
                                           std::uint64_t record) {
  const auto row = shown_row(dataset, data_preview, record);
  if (!row) return std::nullopt;
  const auto lines = text::parse(block.text).render(RecordSource{dataset, *row}, block.suppress_empty_lines);
  std::string payload;
  // Lines are joined with '\n' and no trailing one, so lines "A" and "B" give "A\nB". Only the
  // pieces' text is kept, and styling is dropped.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) payload += '\n';
    for (const Piece& piece : lines[i].pieces) payload += piece.text;
  }
  return payload;
}

std::optional<std::string> encode_problem(const Block& block, const Dataset* dataset, bool data_preview,
                                          std::uint64_t record) {
  // A block with no barcode settings reports no problem.
  if (!block.barcode) return std::nullopt;
  const auto payload = barcode_payload(block, dataset, data_preview, record);
  if (!payload) return std::nullopt;
  const auto encoded = barcode::encode(*payload, block.barcode->symbology, block.barcode->ec_level);
  // A successful encoding reports nothing; only a failure's message is returned.
  if (encoded) return std::nullopt;
  return encoded.error().text();
}

}  // namespace corvane::app
