// The colour editor's conversions and requests, the font picker's search and
// the font-list worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor_support.hpp"
#include "gui/app/colour_editor.hpp"
#include "gui/app/colour_requests.hpp"
#include "gui/app/font_list.hpp"
#include "gui/app/font_search.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Points XDG_DATA_HOME at a test's own folder so the swatch library it
// writes is its own, and puts the old value back afterwards.
class DataHome {
public:
  // Remembers the variable's current value only when it is set, then overwrites it; the `1` makes
  // `setenv` replace any existing value.
  explicit DataHome(const std::string& folder) {
    // An unset variable leaves `old_` empty, so the destructor unsets it again instead of setting
    // it to an empty string.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  // Puts the environment back as the constructor found it: the saved value if there was one,
  // otherwise no variable at all.
  ~DataHome() {
    if (old_) {
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  // Copying is deleted because each copy's destructor would restore the variable, and a copy could
  // restore it while another `DataHome` still expects its folder.
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

private:
  // Empty means the variable was unset before the constructor ran.
  std::optional<std::string> old_;
};

// Colour conversions run in floating point, so channels are compared within this margin rather
// than exactly.
constexpr double tolerance = 1e-12;

// Compares the model first and then each channel of that model within `tolerance`. `ASSERT_EQ`
// returns from this function on a model mismatch.
void expect_colour(const Color& actual, const Color& expected) {
  ASSERT_EQ(actual.kind.index(), expected.kind.index());
  std::visit(
      [&](const auto& a) {
        using Kind = std::decay_t<decltype(a)>;
        // The index check above ensures that `expected` holds `Kind` here, so `std::get` finds it.
        const Kind& e = std::get<Kind>(expected.kind);
        // Grey compares its single channel. Any other kind falls to the last branch and is
        // compared as the four channels c, m, y and k.
        if constexpr (std::is_same_v<Kind, Color::Gray>) {
          EXPECT_NEAR(a.g, e.g, tolerance);
        } else if constexpr (std::is_same_v<Kind, Color::Rgb>) {
          EXPECT_NEAR(a.r, e.r, tolerance);
          EXPECT_NEAR(a.g, e.g, tolerance);
          EXPECT_NEAR(a.b, e.b, tolerance);
        } else {
          EXPECT_NEAR(a.c, e.c, tolerance);
          EXPECT_NEAR(a.m, e.m, tolerance);
          EXPECT_NEAR(a.y, e.y, tolerance);
          EXPECT_NEAR(a.k, e.k, tolerance);
        }
      },
      actual.kind);
}

// Shorthands that build a `Color` holding one model, so the tables below stay readable.
Color rgb(double r, double g, double b) { return Color{Color::Rgb{r, g, b}}; }
Color cmyk(double c, double m, double y, double k) { return Color{Color::Cmyk{c, m, y, k}}; }
Color grey(double g) { return Color{Color::Gray{g}}; }

// Each case converts `from` into the model `to`. For example, pure red rgb(1, 0, 0) becomes
// cmyk(0, 1, 1, 0), and cyan at 0.2 becomes rgb(0.8, 1, 1), with red reduced to 1 - 0.2. A colour
// already in the target model comes back unchanged.
TEST(ColourEditor, ModelChoiceConverts) {
  struct Case {
    Color from;
    ColorSpace to;
    Color expected;
  };
  const Case cases[] = {
      {rgb(0, 0, 0), ColorSpace::Cmyk, cmyk(0, 0, 0, 1)},
      {rgb(1, 0, 0), ColorSpace::Cmyk, cmyk(0, 1, 1, 0)},
      {grey(0.5), ColorSpace::Cmyk, cmyk(0, 0, 0, 0.5)},
      {cmyk(0, 0, 0, 1), ColorSpace::Gray, grey(0)},
      {rgb(1, 0.5, 0.25), ColorSpace::Rgb, rgb(1, 0.5, 0.25)},
      {cmyk(0.2, 0, 0, 0), ColorSpace::Rgb, rgb(0.8, 1, 1)},
  };
  for (const Case& c : cases) expect_colour(app::in_model(c.from, c.to), c.expected);
}

// Compared exactly rather than within `tolerance`: white must convert to exactly 1.0.
TEST(ColourEditor, WhiteIsExactlyGreyOne) {
  const Color white = app::in_model(rgb(1, 1, 1), ColorSpace::Gray);
  EXPECT_EQ(std::get<Color::Gray>(white.kind).g, 1.0);
}

// Channels are shown on a scale: 0.5 of 255 is 127.5, which rounds to 128. Entered numbers are
// clamped to 0..1, so 300 gives 1 and -5 gives 0. Black is shown as a percentage of (1 - grey):
// grey 0.25 shows 75, and black 40 gives grey 0.6. Black 140 clamps to grey 0.
TEST(ColourEditor, ShownNumbers) {
  EXPECT_EQ(app::shown_channel(0.5, 255), 128);  // 127.5 rounds up
  EXPECT_EQ(app::channel_from_shown(300, 255), 1);
  EXPECT_EQ(app::channel_from_shown(-5, 100), 0);
  EXPECT_EQ(app::shown_black(0.25), 75);
  EXPECT_EQ(app::shown_black(0), 100);
  EXPECT_DOUBLE_EQ(app::grey_from_black(40), 0.6);
  EXPECT_EQ(app::grey_from_black(140), 0);
}

// Channels above 1 clamp to 255 and channels below 0 clamp to 0. Grey 1 gives three 255 bytes. The
// CMYK red does not give 255, 0, 0.
TEST(ColourEditor, EightBitRgbClampsAndRounds) {
  using Bytes = std::array<std::uint8_t, 3>;
  EXPECT_EQ(app::rgb_bytes(rgb(0.5, 1.5, -0.2)), (Bytes{128, 255, 0}));
  EXPECT_EQ(app::rgb_bytes(grey(1)), (Bytes{255, 255, 255}));
  EXPECT_EQ(app::rgb_bytes(cmyk(0, 1, 1, 0)), (Bytes{237, 39, 45}));  // as printed: through the press profile
}

// The sampled bytes are converted into the model the editor is in. For example, white in CMYK is
// no ink at all, cmyk(0, 0, 0, 0).
TEST(ColourEditor, PickedByEyeKeepsTheModel) {
  expect_colour(app::picked_colour({255, 255, 255}, ColorSpace::Cmyk), cmyk(0, 0, 0, 0));
  expect_colour(app::picked_colour({0, 0, 0}, ColorSpace::Gray), grey(0));
  expect_colour(app::picked_colour({255, 0, 0}, ColorSpace::Rgb), rgb(1, 0, 0));
}

// The hover text is the swatch's name, then a separator, then the model's name ("CMYK" or "Grey").
TEST(ColourEditor, ChipHoverNamesTheModel) {
  EXPECT_EQ(app::chip_hover(Swatch{cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"}), "C0 M100 Y100 K0 \xC2\xB7 CMYK");
  EXPECT_EQ(app::chip_hover(Swatch{grey(0), "K100"}), "K100 \xC2\xB7 Grey");
}

// Each flag set below outranks the ones set before it. The order is pick, then export, then
// import, then remove, then save. A report with nothing set yields no request.
TEST(ColourEditor, ReportBecomesOneRequestByPrecedence) {
  const Eyedropper target{PickTarget::SpanColour, 3};
  ColourEditorReport report;
  EXPECT_FALSE(app::request_from(report, target));

  report.pick = true;
  auto request = app::request_from(report, target);
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<ColourRequest::Pick>(request->kind).eyedropper, target);

  report.export_file = true;
  EXPECT_TRUE(std::holds_alternative<ColourRequest::Export>(app::request_from(report, target)->kind));
  report.import = true;
  EXPECT_TRUE(std::holds_alternative<ColourRequest::Import>(app::request_from(report, target)->kind));
  report.remove = 2;
  EXPECT_EQ(std::get<ColourRequest::Remove>(app::request_from(report, target)->kind).index, 2u);
  report.save = grey(0.5);
  EXPECT_EQ(std::get<ColourRequest::Save>(app::request_from(report, target)->kind).color, grey(0.5));
}

// Members are built in declaration order. The temporary folder exists before `DataHome` points the
// variable at it, and both come before `Editor`, so the editor reads and writes swatches there.
// They are destroyed in reverse order.
struct ColourRequests : ::testing::Test {
  TempDir dir;
  DataHome home{dir.path.string()};
  Editor editor;

  // Runs a request directly against the fixture's app and host, outside of any frame.
  void request(ColourRequest r) { app::carry_out_colour_request(editor.app, editor.host, r); }
  // Expects the library file to exist first, then reads back what was written to disk.
  std::vector<Swatch> library_on_disk() {
    const auto path = swatches::library_path();
    EXPECT_TRUE(path && fs::exists(*path));
    return swatches::load_library();
  }
};

// Grey 0.00005 counts as the same colour as grey 0, so the second save adds nothing. A black in
// the RGB model is a different swatch.
TEST_F(ColourRequests, SavingTheSameColourTwiceAddsOneSwatch) {
  editor.app.swatches.clear();
  request({ColourRequest::Save{grey(0)}});
  EXPECT_EQ(editor.app.status, "saved K100");
  request({ColourRequest::Save{grey(0.00005)}});
  EXPECT_EQ(editor.app.status, "that colour is already saved");
  ASSERT_EQ(editor.app.swatches.size(), 1u);
  EXPECT_EQ(library_on_disk(), editor.app.swatches);

  // The same black in another model is another swatch.
  request({ColourRequest::Save{rgb(0, 0, 0)}});
  EXPECT_EQ(editor.app.status, "saved #000000");
  EXPECT_EQ(editor.app.swatches.size(), 2u);
  EXPECT_EQ(library_on_disk().size(), 2u);
}

// Index 5 is past the end of a one-swatch list: nothing is removed, but the library is still
// written and still matches the app.
TEST_F(ColourRequests, RemovingSavesTheLibraryEvenForAStaleIndex) {
  editor.app.swatches = {Swatch{grey(0), "K100"}, Swatch{rgb(1, 0, 0), "#FF0000"}};
  request({ColourRequest::Remove{0}});
  ASSERT_EQ(editor.app.swatches.size(), 1u);
  EXPECT_EQ(library_on_disk(), editor.app.swatches);

  request({ColourRequest::Remove{5}});
  EXPECT_EQ(editor.app.swatches.size(), 1u);
  EXPECT_EQ(library_on_disk(), editor.app.swatches);
}

// Asking for a different target switches the eyedropper to it. Asking again for the armed target
// disarms it and clears the status.
TEST_F(ColourRequests, EyedropperArmsDisarmsAndSwitchesTarget) {
  const Eyedropper block{PickTarget::BlockColour, 0};
  const Eyedropper span{PickTarget::SpanColour, 0};
  request({ColourRequest::Pick{block}});
  EXPECT_EQ(editor.app.eyedropper, block);
  EXPECT_EQ(editor.app.status, "click the canvas to pick a colour");
  request({ColourRequest::Pick{span}});
  EXPECT_EQ(editor.app.eyedropper, span);
  request({ColourRequest::Pick{span}});
  EXPECT_FALSE(editor.app.eyedropper);
  EXPECT_EQ(editor.app.status, "");
}

// `colour_request` is consumed by the frame: it is carried out and then reset to empty.
TEST_F(ColourRequests, ARequestLeftInTheAppIsCarriedOutInTheSameFrame) {
  editor.app.swatches.clear();
  editor.app.colour_request = ColourRequest{ColourRequest::Save{cmyk(0, 1, 1, 0)}};
  editor.frame();
  EXPECT_FALSE(editor.app.colour_request);
  ASSERT_EQ(editor.app.swatches.size(), 1u);
  EXPECT_EQ(editor.app.status, "saved C0 M100 Y100 K0");
}

// The "+" button saves the selected block's colour as a new swatch. Applying a chip is one
// undoable step, and the eyedropper button toggles on and off.
TEST_F(ColourRequests, BlockTabPlusSavesTheBlockColourAndChipsReplaceIt) {
  editor.app.swatches = {Swatch{cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"}};
  editor.app.selection = 0;
  editor.app.doc.project.blocks[0].color = rgb(0, 0, 1);
  editor.frames();
  ASSERT_TRUE(editor.click("block-colour/+"));
  ASSERT_EQ(editor.app.swatches.size(), 2u);
  EXPECT_EQ(editor.app.swatches[1].color, rgb(0, 0, 1));
  EXPECT_EQ(editor.app.status, "saved #0000FF");

  const std::size_t steps = editor.app.doc.undo_stack.size();
  ASSERT_TRUE(editor.click("block-colour/chip 0"));
  EXPECT_EQ(editor.app.doc.project.blocks[0].color, cmyk(0, 1, 1, 0));
  EXPECT_EQ(editor.app.doc.undo_stack.size(), steps + 1);

  ASSERT_TRUE(editor.click("block-colour/eyedropper"));
  EXPECT_EQ(editor.app.eyedropper, (Eyedropper{PickTarget::BlockColour, 0}));
  ASSERT_TRUE(editor.click("block-colour/eyedropper"));
  EXPECT_FALSE(editor.app.eyedropper);
}

// The library a user built in earlier runs is there when the editor starts:
// its swatches are the block colour's chips, in the file's order.
TEST(EditorStart, TheSwatchLibraryInTheDataFolderIsShown) {
  // `DataHome` must come before `Editor`, since the editor loads the library when it is
  // constructed.
  TempDir dir;
  DataHome home{dir.path.string()};
  const std::vector<Swatch> library = {Swatch{cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"}, Swatch{rgb(0, 0, 1), "#0000FF"},
                                       Swatch{grey(0.5), "K50"}};
  // The library is read from the "corvane/swatches.ase" file under the data folder.
  fs::create_directories(dir.path / "corvane");
  ASSERT_TRUE(swatches::write_ase(dir / "corvane/swatches.ase", library).ok());

  Editor editor;
  EXPECT_EQ(editor.app.swatches, library);
  editor.app.selection = 0;
  editor.frames();
  for (std::size_t i = 0; i < library.size(); ++i) {
    EXPECT_TRUE(editor.host.items().find("block-colour/chip " + std::to_string(i))) << i;
  }
  // There is exactly one chip per swatch, so no chip exists at index `library.size()`.
  EXPECT_FALSE(editor.host.items().find("block-colour/chip " + std::to_string(library.size())));
  ASSERT_TRUE(editor.click("block-colour/chip 1"));
  EXPECT_EQ(editor.app.doc.project.blocks[0].color, rgb(0, 0, 1));
}

// Opening the picker clears any earlier query. The "(block font)" entry appears only once the font
// list has arrived. Choosing it with no text range set leaves the text unchanged, sets a status
// message and closes the picker.
TEST(FontPicker, AChoiceWithoutARangeAsksForText) {
  Editor editor;
  editor.app.selection = 0;
  editor.app.text_selection.reset();
  editor.app.font_query = "left from before";
  editor.frames();
  ASSERT_TRUE(editor.click("face"));
  EXPECT_EQ(editor.app.font_query, "");
  ASSERT_TRUE(editor.frames_until("the font picker's \"(block font)\"", [&] {
    editor.frame();
    return editor.host.items().find("font-picker/(block font)").has_value();
  }));
  ASSERT_TRUE(editor.app.font_families);
  const std::string text = editor.app.doc.project.blocks[0].text;
  ASSERT_TRUE(editor.click("font-picker/(block font)"));
  EXPECT_EQ(editor.app.status, "select some text first");
  EXPECT_EQ(editor.app.doc.project.blocks[0].text, text);
  EXPECT_FALSE(editor.host.items().find("font-picker/(block font)"));
}

// The search key lowercases and drops spaces, hyphens and low lines. A blank or whitespace-only
// query lists every family, in order. Upper-case non-ASCII letters match too.
TEST(FontSearch, KeyIgnoresCaseSpacesHyphensAndLowLines) {
  const std::vector<std::string> families = {"Arial", "Helvetica Neue", "DejaVu Sans", "Ünïcode Sans"};
  struct Case {
    std::string_view query;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"helveticaneue", {"Helvetica Neue"}},
      {"Helvetica-Neue", {"Helvetica Neue"}},
      {"HELVETICA_NEUE", {"Helvetica Neue"}},
      {"   ", families},
      {"", families},
      {"sans", {"DejaVu Sans", "Ünïcode Sans"}},
      {"ÜNÏ", {"Ünïcode Sans"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::filter_fonts(families, c.query), c.listed) << c.query;
  EXPECT_EQ(app::font_search_key("Helvetica Neue-Bold_X"), "helveticaneueboldx");
}

// When every family is shown the text reads "N fonts", even for a whitespace query. Otherwise it
// reads "shown of total", as in "0 of 12".
TEST(FontSearch, CountText) {
  EXPECT_EQ(app::font_count_text(4, 4, " \t"), "4 fonts");
  EXPECT_EQ(app::font_count_text(0, 0, ""), "0 fonts");
  EXPECT_EQ(app::font_count_text(0, 12, "zzz"), "0 of 12");
}

// The worker is called on this thread. Its list is therefore in the channel when it returns, and
// one `try_receive` gets it. System folders are turned off, so only the copied file is found.
TEST(FontList, WorkerSendsTheFamiliesOfItsFolders) {
  TempDir dir;
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.path / "DejaVuSans.ttf");
  FontDb fonts;
  fonts.system_dirs = false;
  fonts.dirs = {dir.path};
  auto [sender, receiver] = platform::make_channel<std::vector<std::string>>();
  app::font_list_worker(std::move(sender), std::move(fonts));
  auto polled = receiver.try_receive();
  const auto* families = std::get_if<std::vector<std::string>>(&polled);
  ASSERT_TRUE(families);
  EXPECT_EQ(*families, std::vector<std::string>{"DejaVu Sans"});
}

// Taking the list resets the receiver. Spawning again while a list is present starts nothing. A
// rescan drops the list, starts a new worker and clears `derived_revision`.
TEST(FontList, ListingArrivesAndARescanStartsAnother) {
  Editor editor;
  App& app = editor.app;
  app.font_families.reset();
  app.font_list_rx.reset();
  app::spawn_font_list(app);
  ASSERT_TRUE(app.font_list_rx);

  (void)eventually("the font list", [&] {
    app::take_font_list(app);
    return app.font_families.has_value();
  });
  ASSERT_TRUE(app.font_families);
  EXPECT_FALSE(app.font_list_rx);
  EXPECT_TRUE(std::is_sorted(app.font_families->begin(), app.font_families->end()));

  app::spawn_font_list(app);  // a list is there: nothing starts
  EXPECT_FALSE(app.font_list_rx);

  // Sets `derived_revision` here so the test can show that the rescan clears it.
  app.derived_revision = app.doc.revision;
  app.rescan_fonts();
  EXPECT_FALSE(app.font_families);
  EXPECT_TRUE(app.font_list_rx);
  EXPECT_FALSE(app.derived_revision);
}

}  // namespace
}  // namespace corvane
