// The Data tab: the separator and encoding texts, the record navigator, field
// placeholders put at the character caret, and its commits driven through
// the headless host.
#include <gtest/gtest.h>

#include <fstream>

#include "editor_support.hpp"
#include "gui/app/sidebar_model.hpp"

namespace corvane {
namespace {

TEST(DataTabModel, SeparatorAndEncodingTexts) {
  // Delimiters without a name of their own show as the character itself, as the colon and é rows
  // do; an absent one reads as "detect".
  const std::pair<std::optional<char32_t>, std::string_view> separators[] = {
      {std::nullopt, "detect"}, {U',', "comma"}, {U';', "semicolon"}, {U'\t', "tab"},
      {U'|', "pipe"},           {U':', ":"},     {U'\u00e9', "\u00e9"},
  };
  for (const auto& [delimiter, text] : separators) EXPECT_EQ(app::separator_text(delimiter), text);

  const std::pair<std::optional<Encoding>, std::string_view> encodings[] = {
      {std::nullopt, "detect"},
      {Encoding::Utf8, "utf8"},
      {Encoding::Utf16le, "utf16le"},
      {Encoding::Utf16be, "utf16be"},
      {Encoding::Windows1252, "windows1252"},
  };
  for (const auto& [encoding, text] : encodings) EXPECT_EQ(app::encoding_text(encoding), text);

  // The summary joins rows, columns and the encoding name with middle dots.
  EXPECT_EQ(app::data_summary(12, 3, "UTF-8"), "12 rows \u00b7 3 columns \u00b7 UTF-8");
}

TEST(DataTabModel, RecordNavigatorStaysOnTheList) {
  // previous_record stops at index 0 rather than wrapping below it.
  EXPECT_EQ(app::previous_record(0), 0u);
  EXPECT_EQ(app::previous_record(4), 3u);
  EXPECT_EQ(app::next_record(0, 0), 0u);  // an empty list never advances
  // next_record takes the record and the count; at the last of 2 records it stays at 1 instead of
  // wrapping, and with 0 records it stays at 0.
  EXPECT_EQ(app::next_record(1, 2), 1u);
  EXPECT_EQ(app::next_record(0, 2), 1u);
  // record_for_shown turns the navigator's 1-based number into an index, holding 0 at 0.
  EXPECT_EQ(app::record_for_shown(1), 0u);
  EXPECT_EQ(app::record_for_shown(0), 0u);
  EXPECT_EQ(app::record_for_shown(5), 4u);
}

TEST(DataTabModel, PlaceholderGoesAtTheCharacterCaret) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> caret;
    std::string_view column;
    std::string_view result;
    std::optional<std::size_t> caret_after;
  };
  // The caret counts characters, not bytes, and moves past the placeholder: Grü is 3 characters
  // and {{City}} is 8, so it ends at 11. A caret past the end appends yet still moves by the
  // placeholder's length, 9 + 5 = 14; no caret appends and stays absent.
  const Case cases[] = {
      {"Grüße", 3, "City", "Grü{{City}}ße", 11},
      {"日本語", 1, "Name", "日{{Name}}本語", 9},
      {"ab", 0, "N", "{{N}}ab", 5},
      {"ab", 2, "N", "ab{{N}}", 7},
      {"ab", 9, "N", "ab{{N}}", 14},  // past the end: appended
      {"ab", std::nullopt, "N", "ab{{N}}", std::nullopt},
      {"", 0, "Straße", "{{Straße}}", 10},
      {"a\xff" "b", 2, "N", "a\xff{{N}}b", 7},  // a malformed byte is one character
  };
  for (const Case& c : cases) {
    const auto inserted = app::insert_placeholder(c.text, c.caret, c.column);
    EXPECT_EQ(inserted.text, c.result) << c.text;
    EXPECT_EQ(inserted.caret, c.caret_after) << c.text;
  }
}

// Opens an editor on a saved project whose data file is the given CSV and whose first block reads
// Grüße, showing the Data tab after the opening frames.
struct DataTab {
  TempDir dir;
  std::unique_ptr<Editor> editor;

  // adjust is a plain function pointer, so only lambdas without captures can change the project
  // before it is saved.
  explicit DataTab(std::string_view csv, void (*adjust)(Project&) = nullptr) {
    const std::string data = dir / "people.csv";
    std::ofstream(data, std::ios::binary) << csv;
    Project project = app::starter_project();
    project.data.csv_path = data;
    project.blocks.at(0).text = "Grüße";
    if (adjust) adjust(project);
    const std::string file = dir / "job.corv.json";
    EXPECT_TRUE(model::save_project(project, file));
    editor = std::make_unique<Editor>(file);
    app().sidebar_tab = SidebarTab::Data;
    editor->frames();
  }
  App& app() { return editor->app; }
};

TEST(DataTabFrames, AChipPutsThePlaceholderAtTheCaret) {
  DataTab t("Name,City\nAda,Paris\n");
  ASSERT_TRUE(t.app().dataset);
  // The caret after Grü puts the chip's placeholder between ü and ß, moving the caret to 11.
  t.app().selection = 0;
  t.app().text_cursor = 3;
  ASSERT_TRUE(t.editor->click("field/City"));
  EXPECT_EQ(t.app().doc.project.blocks[0].text, "Grü{{City}}ße");
  EXPECT_EQ(t.app().text_cursor, 11u);
  // The insert is one undo step and one revision, and undo restores the text.
  EXPECT_EQ(t.app().doc.undo_stack.size(), 1u);
  EXPECT_EQ(t.app().doc.revision, 1u);
  t.app().undo();
  EXPECT_EQ(t.app().doc.project.blocks[0].text, "Grüße");
}

TEST(DataTabFrames, AChipWithoutSelectionOnlySaysSo) {
  DataTab t("Name,City\nAda,Paris\n");
  t.app().selection.reset();
  // With no block selected the chip only sets the status; the text and revision stay.
  ASSERT_TRUE(t.editor->click("field/Name"));
  EXPECT_EQ(t.app().status, "select a block first");
  EXPECT_EQ(t.app().doc.revision, 0u);
  EXPECT_EQ(t.app().doc.project.blocks[0].text, "Grüße");
}

TEST(DataTabFrames, ASeparatorChoiceIsOneCommitThatReloads) {
  // The file uses semicolons while the project says comma, so the first load sees one column.
  DataTab t("Name;City\nAda;Paris\n", [](Project& p) { p.data.delimiter = U','; });
  ASSERT_TRUE(t.app().dataset);
  ASSERT_EQ(t.app().dataset->headers.size(), 1u);
  // The separator is a popup: one click opens it, and the next picks a choice that commits and
  // reloads.
  ASSERT_TRUE(t.editor->click("separator"));
  ASSERT_TRUE(t.editor->click("separator/semicolon"));
  EXPECT_EQ(t.app().doc.project.data.delimiter, U';');
  ASSERT_TRUE(t.app().dataset);
  EXPECT_EQ(t.app().dataset->headers, (std::vector<std::string>{"Name", "City"}));
  EXPECT_EQ(t.app().doc.undo_stack.size(), 1u);

  ASSERT_TRUE(t.editor->click("encoding"));
  ASSERT_TRUE(t.editor->click("encoding/Windows-1252"));
  EXPECT_EQ(t.app().doc.project.data.encoding, Encoding::Windows1252);
  // The project stores an Encoding while the reloaded dataset reports its own hyphenated name.
  EXPECT_EQ(t.app().dataset->encoding, "windows-1252");
  EXPECT_EQ(t.app().doc.undo_stack.size(), 2u);

  // The current choice again: no step, no reload.
  ASSERT_TRUE(t.editor->click("separator"));
  ASSERT_TRUE(t.editor->click("separator/semicolon"));
  EXPECT_EQ(t.app().doc.undo_stack.size(), 2u);
}

TEST(DataTabFrames, AReadingChangeLeavesTheRecordAndChipsForTheNextFrame) {
  DataTab t("Name\nA\n");
  ASSERT_TRUE(t.editor->click("encoding"));
  // host.click queues the press and release without running a frame, so each frame below plays one
  // of them.
  ASSERT_TRUE(t.editor->host.click("encoding/UTF-8"));
  t.editor->frame();  // the press
  t.editor->frame();  // the release commits and reloads
  EXPECT_EQ(t.app().doc.project.data.encoding, Encoding::Utf8);
  // The committing frame leaves out the navigator and the chips, which come back one frame later
  // with the new dataset.
  EXPECT_FALSE(t.editor->host.items().find("record"));
  EXPECT_FALSE(t.editor->host.items().find("field/Name"));
  t.editor->frame();
  EXPECT_TRUE(t.editor->host.items().find("record"));
  EXPECT_TRUE(t.editor->host.items().find("field/Name"));
}

TEST(DataTabFrames, TheRecordNavigatorIsEditorState) {
  DataTab t("Name\nA\nB\n");
  ASSERT_EQ(t.app().dataset->records.size(), 2u);
  // Three steps forward over two records end on the last one, index 1.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.editor->click("\u25b6"));
  EXPECT_EQ(t.app().record, 1u);
  ASSERT_TRUE(t.editor->click("\u25c0"));
  EXPECT_EQ(t.app().record, 0u);
  // The navigator and the preview toggle are editor state: the revision and modified flag stay as
  // they were.
  ASSERT_TRUE(t.editor->click("preview"));
  EXPECT_FALSE(t.app().data_preview);
  EXPECT_EQ(t.app().doc.revision, 0u);
  EXPECT_FALSE(t.app().doc.modified());
}

TEST(DataTabFrames, AFailedLoadShowsNoReload) {
  // A path to no file makes the load fail: no dataset, an error kept, and only the load button,
  // without Reload or the navigator.
  DataTab t("Name\nA\n", [](Project& p) { p.data.csv_path = *p.data.csv_path + ".missing"; });
  EXPECT_FALSE(t.app().dataset);
  EXPECT_TRUE(t.app().data_error);
  EXPECT_TRUE(t.editor->host.items().find("Load CSV\u2026"));
  EXPECT_FALSE(t.editor->host.items().find("Reload"));
  EXPECT_FALSE(t.editor->host.items().find("record"));
}

}  // namespace
}  // namespace corvane
