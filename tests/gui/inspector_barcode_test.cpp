// The Barcode tab driven through clicks in the headless editor.
#include <gtest/gtest.h>

#include "gui/app/barcode_model.hpp"
#include "editor_support.hpp"

namespace corvane {
namespace {

// Each test starts with block 0 selected and the Barcode tab open; SetUp runs frames() so the
// tab's items are laid out before the first click looks one up.
struct BarcodeTab : ::testing::Test {
  Editor editor;
  void SetUp() override {
    editor.app.selection = 0;
    editor.app.inspector_tab = InspectorTab::Barcode;
    editor.frames();
  }
  const Block& block() const { return editor.app.doc.project.blocks.at(0); }
  // Counts entries on the undo stack; tests compare it before and after an action to see how many
  // commits that action made.
  std::size_t steps() const { return editor.app.doc.undo_stack.size(); }
  // Looks the label up among the items drawn in the latest frame, so a test runs frames() after a
  // change before asking what is shown.
  bool shown(std::string_view label) const { return editor.host.items().find(label).has_value(); }
};

TEST_F(BarcodeTab, TickingStartsFromTheDefaultsEveryTime) {
  // The block starts without a barcode, so the first click on "barcode" ticks the box and creates
  // one.
  ASSERT_FALSE(block().barcode);
  ASSERT_TRUE(editor.click("barcode"));
  ASSERT_TRUE(block().barcode);
  EXPECT_EQ(*block().barcode, app::fresh_barcode());
  // The settings are changed through a commit rather than the tab, so a re-tick that brought them
  // back would be seen in the last check.
  editor.app.commit([](Project& p) {
    p.blocks[0].barcode = Barcode{Symbology::Ean8, 9, EcLevel::High, false};
  });
  ASSERT_TRUE(editor.click("barcode"));
  EXPECT_FALSE(block().barcode);
  ASSERT_TRUE(editor.click("barcode"));
  EXPECT_EQ(block().barcode, app::fresh_barcode()) << "not the settings it had before";
}

// Picking QR while the barcode is already QR leaves the project equal to the copy but still
// records one undo step.
TEST_F(BarcodeTab, ChoosingTheCurrentKindAgainIsOneUndoStep) {
  ASSERT_TRUE(editor.click("barcode"));
  const Project before = editor.app.doc.project;
  const std::size_t steps_before = steps();
  ASSERT_TRUE(editor.click("kind"));
  ASSERT_TRUE(editor.click("kind/QR"));
  EXPECT_EQ(steps(), steps_before + 1);
  EXPECT_EQ(editor.app.doc.project, before);
}

TEST_F(BarcodeTab, OneDimensionalKindsTradeRecoveryForThePrintedPayload) {
  ASSERT_TRUE(editor.click("barcode"));
  // A frame is run after the tick so the rows drawn belong to a QR barcode, whose recovery row
  // shows and whose payload checkbox does not.
  editor.frames();
  EXPECT_TRUE(shown("ec/M"));
  EXPECT_FALSE(shown("print the payload"));
  // High is chosen before the switch to show that a one-dimensional kind hides the level without
  // resetting it.
  ASSERT_TRUE(editor.click("ec/H"));
  ASSERT_TRUE(editor.click("kind"));
  ASSERT_TRUE(editor.click("kind/Code 128"));
  editor.frames();
  EXPECT_FALSE(shown("ec/M"));
  EXPECT_TRUE(shown("print the payload"));
  EXPECT_EQ(block().barcode->symbology, Symbology::Code128);
  EXPECT_EQ(block().barcode->ec_level, EcLevel::High) << "the stored level stays";
  // The checkbox starts ticked for the new barcode, so one click clears human_readable.
  ASSERT_TRUE(editor.click("print the payload"));
  EXPECT_FALSE(block().barcode->human_readable);
}

TEST_F(BarcodeTab, QuietZoneFromTheFileIsBroughtIntoRangeAsOneStep) {
  editor.app.commit([](Project& p) { p.blocks[0].barcode = Barcode{Symbology::Qr, 50, EcLevel::Medium, true}; });
  // Counted after the load's own commit, so the one extra step is the frame's correction of 50
  // down to 30.
  const std::size_t before = steps();
  editor.frames();
  EXPECT_EQ(block().barcode->quiet_zone, 30);
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(BarcodeTab, EncoderMessageShowsOnlyForTheShownRecordWithThePreviewOn) {
  Warnings warnings;
  // One record: Code holds 12345 and Empty holds nothing, so a QR built from {{Empty}} has no
  // payload.
  auto data = data::load_bytes("Code,Empty\n12345,\n", "data.csv", DataConfig{}, warnings);
  ASSERT_TRUE(data);
  editor.app.dataset = std::move(*data);
  editor.app.commit([](Project& p) {
    p.blocks[0].text = "{{Empty}}";
    p.blocks[0].barcode = app::fresh_barcode();
  });
  editor.frames();
  EXPECT_TRUE(shown("barcode/problem")) << "QR has nothing to encode";

  editor.app.data_preview = false;
  editor.frames();
  EXPECT_FALSE(shown("barcode/problem"));

  editor.app.data_preview = true;
  // The data has a single record, index 0, so record 1 names none and no problem can be shown.
  editor.app.record = 1;
  editor.frames();
  EXPECT_FALSE(shown("barcode/problem")) << "no such record";

  editor.app.record = 0;
  // With {{Code}} the QR encodes 12345, so no problem appears until the kind becomes EAN-13, which
  // five digits do not fill.
  editor.app.commit([](Project& p) { p.blocks[0].text = "{{Code}}"; });
  editor.frames();
  EXPECT_FALSE(shown("barcode/problem"));
  ASSERT_TRUE(editor.click("kind"));
  ASSERT_TRUE(editor.click("kind/EAN-13"));
  EXPECT_TRUE(shown("barcode/problem")) << "five digits are no EAN-13";
}

}  // namespace
}  // namespace corvane
