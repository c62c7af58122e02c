// The Barcode tab's live check: which payload the shown record gives the
// encoder, and which message comes back.
#include "gui/app/barcode_model.hpp"

#include <gtest/gtest.h>

#include "core/barcode.hpp"

namespace corvane {
namespace {

// Parses the CSV text as if read from data.csv with default settings; a failed load fails the test
// and prints the loader's error text.
Dataset load(std::string csv) {
  Warnings warnings;
  auto loaded = data::load_bytes(std::move(csv), "data.csv", DataConfig{}, warnings);
  EXPECT_TRUE(loaded) << loaded.error().text();
  return std::move(*loaded);
}

// Starts from the app's fresh barcode settings and changes only the symbology, so each case
// differs from the editor's default in that one field; empty lines are suppressed unless the
// caller says otherwise.
Block barcode_block(std::string text, Symbology symbology, bool suppress_empty_lines = true) {
  Block block;
  block.text = std::move(text);
  block.suppress_empty_lines = suppress_empty_lines;
  block.barcode = app::fresh_barcode();
  block.barcode->symbology = symbology;
  return block;
}

TEST(BarcodeModel, FreshSettingsAreQrQuietFourMediumReadable) {
  const Barcode fresh = app::fresh_barcode();
  EXPECT_EQ(fresh.symbology, Symbology::Qr);
  EXPECT_EQ(fresh.quiet_zone, 4.0);
  EXPECT_EQ(fresh.ec_level, EcLevel::Medium);
  EXPECT_TRUE(fresh.human_readable);
}

TEST(BarcodeModel, KindListShowsTheDisplayNamesInOrder) {
  std::vector<std::string_view> labels;
  for (const Symbology s : app::symbologies) labels.push_back(barcode::name(s));
  EXPECT_EQ(labels, (std::vector<std::string_view>{"QR", "Code 128", "Code 39", "EAN-13", "EAN-8"}));
}

TEST(BarcodeModel, PayloadOnlyForAShownRecordWhoseRowExists) {
  Dataset data = load("Code,Note\n123,a\n456,\n");
  const Block block = barcode_block("{{Code}}\n{{Note}}", Symbology::Code128);
  struct Case {
    const char* name;
    const Dataset* dataset;
    bool preview;
    std::uint64_t record;
    std::optional<std::string> payload;
  };
  // The copy gets a third record, index 7, while the CSV has only two rows, so that record points
  // at no row.
  Dataset broken = data;
  broken.records.push_back(7);  // a record whose row is gone
  // Record 0 gives 123 and a on two lines. Record 1's empty Note leaves an empty second line,
  // which suppression drops. Record 2 is past the end of the plain data, and in the broken copy it
  // exists but has no row.
  const Case cases[] = {
      {"first record, both lines", &data, true, 0, "123\na"},
      {"empty line suppressed", &data, true, 1, "456"},
      {"no data", nullptr, true, 0, std::nullopt},
      {"preview off", &data, false, 0, std::nullopt},
      {"record out of range", &data, true, 2, std::nullopt},
      {"record without a row", &broken, true, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::barcode_payload(block, c.dataset, c.preview, c.record), c.payload) << c.name;
  }
  const Block kept = barcode_block("{{Code}}\n{{Note}}", Symbology::Code128, false);
  // Without suppression, record 1's empty Note line stays, so the payload ends in a newline.
  EXPECT_EQ(app::barcode_payload(kept, &data, true, 1), "456\n") << "the block keeps its empty lines";
}

TEST(BarcodeModel, EncodeProblemIsTheEncodersOwnText) {
  const Dataset data = load("Code,Empty\n12345,\n");
  struct Case {
    std::string text;
    Symbology symbology;
    std::optional<std::string> message;
  };
  // An empty field gives QR nothing to encode. The five digits of 12345 fail EAN-13's twelve-digit
  // length, and 12345x fails EAN-8's seven. Code 128 and QR accept 12345 and return no message.
  const Case cases[] = {
      {"{{Empty}}", Symbology::Qr, "QR barcode: there is nothing to encode"},
      {"{{Code}}", Symbology::Ean13, "EAN-13 barcode: the payload is the wrong length; expected 12 digits"},
      {"{{Code}}", Symbology::Code128, std::nullopt},
      {"{{Code}}", Symbology::Qr, std::nullopt},
      {"{{Code}}x", Symbology::Ean8, "EAN-8 barcode: the payload is the wrong length; expected 7 digits"},
  };
  for (const Case& c : cases) {
    const Block block = barcode_block(c.text, c.symbology);
    EXPECT_EQ(app::encode_problem(block, &data, true, 0), c.message) << c.text << " as " << int(c.symbology);
  }
}

TEST(BarcodeModel, NoCheckWithoutASymbolOrARecord) {
  // One row with an empty Code: an empty QR payload would be a problem, as shown above, so any
  // message here would have to come from the missing barcode, preview or data.
  const Dataset data = load("Code\n\n");
  Block text_block;
  text_block.text = "{{Code}}";
  // No barcode settings are set on this block.
  EXPECT_EQ(app::encode_problem(text_block, &data, true, 0), std::nullopt) << "a text block draws no symbol";
  EXPECT_EQ(app::encode_problem(barcode_block("", Symbology::Qr), &data, false, 0), std::nullopt) << "preview off";
  EXPECT_EQ(app::encode_problem(barcode_block("", Symbology::Qr), nullptr, true, 0), std::nullopt) << "no data";
}

}  // namespace
}  // namespace corvane
