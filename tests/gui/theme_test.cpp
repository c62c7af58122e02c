/*
 * Tests the theme module against a headless Dear ImGui host: palettes applied to the style, the
 * text style table, colour fading, upper-cased headings, cut-down shown text, the segmented
 * control and length fields in display units. The Theme fixture hands the host's fonts to the
 * theme and runs one empty frame before each test. Its teardown detaches them and puts the dark
 * palette back, so no test inherits another's style. Drawing tests wrap their body in a fixed
 * full-screen window with in_window, run frames, click items by label through the host, then
 * inspect the last frame's draw data with drew and drew_from.
 */
#include "gui/theme.hpp"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "gui/app/length_field.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"

namespace corvane {
namespace {

using platform::HeadlessHost;

// Turns 0–255 channels into the 0–1 floats the style holds; 128, for example, becomes about 0.502.
ImVec4 vec4(Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// Exact equality with no tolerance, so a palette colour must land in the style bit for bit.
bool same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Snapshot of every style colour slot, so whole palettes can be compared after a round trip.
std::array<ImVec4, ImGuiCol_COUNT> colours() {
  std::array<ImVec4, ImGuiCol_COUNT> out;
  for (int i = 0; i < ImGuiCol_COUNT; ++i) out[i] = ImGui::GetStyle().Colors[i];
  return out;
}

// Everything in one full-screen window, as a panel would draw it.
template <class Body>
HeadlessHost::FrameFn in_window(Body body) {
  // Position and size are fixed on every frame and the window has no title bar, so items sit in
  // the same place from frame to frame and clicks found by label land where they were noted.
  return [body](platform::Host&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
  };
}

// Whether a solid shape of this colour was drawn in the last frame (the
// anti-aliased fringes have the colour at alpha 0).
bool drew(Rgba colour) {
  // A vertex matches only with exactly these channels and this alpha, so the alpha-0 fringes of a
  // shape never count as a solid draw.
  const ImU32 wanted = IM_COL32(colour.r, colour.g, colour.b, colour.a);
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col == wanted) return true;
    }
  }
  return false;
}

// Whether the last frame drew anything from the texture `id`.
bool drew_from(ImTextureID id) {
  // Commands that bind the texture but draw no elements are not counted.
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawCmd& command : data->CmdLists[l]->CmdBuffer) {
      if (command.TextureId == id && command.ElemCount > 0) return true;
    }
  }
  return false;
}

class Theme : public ::testing::Test {
protected:
  void SetUp() override {
    theme::use_fonts(&host.fonts());
    host.frame([](platform::Host&) {});  // the context current, the fonts built
  }
  // The pointer to this host's fonts is dropped here because the host member is destroyed after
  // this runs.
  void TearDown() override {
    theme::use_fonts(nullptr);
    theme::apply(Palette::make(true));
  }

  HeadlessHost host;
};

// Checks both palettes in turn; FrameBg is checked against literal colours rather than a palette
// field.
TEST_F(Theme, AppliesEachPaletteAndComesBackWhole) {
  for (const bool dark : {false, true}) {
    const Palette p = Palette::make(dark);
    theme::apply(p);
    EXPECT_EQ(theme::current_dark(), dark);
    const ImGuiStyle& style = ImGui::GetStyle();
    const struct {
      ImGuiCol slot;
      Rgba colour;
    } expected[] = {
        {ImGuiCol_Text, p.text},
        {ImGuiCol_TextDisabled, p.dim_text},
        {ImGuiCol_FrameBg, dark ? Rgba{28, 28, 30} : Rgba{255, 255, 255}},
        {ImGuiCol_Button, p.control},
        {ImGuiCol_ButtonHovered, p.control_hover},
        {ImGuiCol_ButtonActive, p.control_active},
        {ImGuiCol_WindowBg, p.panel},
        {ImGuiCol_Border, p.border},
        {ImGuiCol_ScrollbarBg, p.field},
        {ImGuiCol_TextSelectedBg, Rgba{p.accent.r, p.accent.g, p.accent.b, std::uint8_t(dark ? 115 : 77)}},
    };
    for (const auto& [slot, colour] : expected) {
      EXPECT_TRUE(same(style.Colors[slot], vec4(colour))) << ImGui::GetStyleColorName(slot) << " dark " << dark;
    }
    // What the look does not set comes from the toolkit's own visuals.
    ImGuiStyle own;
    // The stock colours are built into a separate style, so the live one is untouched by the
    // comparison.
    dark ? ImGui::StyleColorsDark(&own) : ImGui::StyleColorsLight(&own);
    for (const ImGuiCol slot : {ImGuiCol_TitleBg, ImGuiCol_Tab, ImGuiCol_ResizeGrip}) {
      EXPECT_TRUE(same(style.Colors[slot], own.Colors[slot])) << ImGui::GetStyleColorName(slot) << " dark " << dark;
    }
    // These metrics are expected to be the same for both palettes.
    EXPECT_EQ(style.FrameRounding, 6);
    EXPECT_EQ(style.WindowRounding, 10);
    EXPECT_EQ(style.ItemSpacing.x, 8);
    EXPECT_EQ(style.ItemSpacing.y, 6);
    EXPECT_EQ(style.ScrollbarSize, 9);
  }

  // Light, then dark, then light again must restore every slot, so apply may leave no dark colour
  // behind in a slot the light palette does not set.
  theme::apply(Palette::make(false));
  const auto light = colours();
  theme::apply(Palette::make(true));
  // Keeps the round trip from passing merely because apply changed nothing.
  EXPECT_FALSE(same(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], light[ImGuiCol_WindowBg]));
  theme::apply(Palette::make(false));
  const auto again = colours();
  for (int i = 0; i < ImGuiCol_COUNT; ++i) EXPECT_TRUE(same(again[i], light[i])) << ImGui::GetStyleColorName(i);
}

TEST(ThemeTextStyles, HoldExactlyTheFiveStyles) {
  // Asserted first so the loop below cannot read past the end of the table.
  ASSERT_EQ(std::size(theme::text_styles), 5u);
  const struct {
    theme::TextStyle style;
    std::string_view family;
    float size;
  } expected[] = {
      {theme::TextStyle::Small, "proportional", 10},  {theme::TextStyle::Body, "proportional", 13},
      {theme::TextStyle::Button, "proportional", 13}, {theme::TextStyle::Heading, "proportional", 13},
      {theme::TextStyle::Monospace, "monospace", 12},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(theme::text_styles[i].style, expected[i].style);
    EXPECT_EQ(theme::text_styles[i].family, expected[i].family);
    EXPECT_EQ(theme::text_styles[i].size, expected[i].size);
  }
}

// Dark accent (10,132,255) at 0.45 gets alpha 255·0.45 = 114.75 → 115, and premultiplied red
// 10·115/255 ≈ 4.5 → 5. Light accent at 0.3 gets alpha 76.5 → 77 and green 122·77/255 ≈ 36.8 → 37.
// Factor 2.0 on opaque white keeps alpha at 255.
TEST(ThemeColours, FadedBlendsAsThePremultipliedValue) {
  const struct {
    Rgba colour;
    double factor;
    Rgba straight;
    std::array<int, 4> premultiplied;
  } cases[] = {
      {Palette::make(true).accent, 0.45, {10, 132, 255, 115}, {5, 59, 115, 115}},
      {Palette::make(false).accent, 0.3, {0, 122, 255, 77}, {0, 37, 77, 77}},
      {{255, 255, 255, 255}, 2.0, {255, 255, 255, 255}, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    const Rgba straight = theme::faded(c.colour, c.factor);
    EXPECT_EQ(straight, c.straight);
    // Over any background both forms give the same colour, within rounding.
    for (const double background : {0.0, 128.0, 255.0}) {
      const double a = straight.a / 255.0;
      const std::array<double, 3> channels{double(straight.r), double(straight.g), double(straight.b)};
      for (int i = 0; i < 3; ++i) {
        // Straight alpha scales the colour by its alpha before adding the background's share.
        const double from_straight = channels[i] * a + background * (1 - a);
        // Premultiplied values are added as they are, and only the background is scaled; a
        // tolerance of 1 covers both roundings.
        const double from_premultiplied = c.premultiplied[i] + background * (1 - c.premultiplied[3] / 255.0);
        EXPECT_NEAR(from_straight, from_premultiplied, 1.0) << "channel " << i << " over " << background;
      }
    }
  }
}

TEST(ThemeHeading, UpperCasesWithFullMappings) {
  const struct {
    std::string_view text, upper;
  } cases[] = {
      {"Page boxes", "PAGE BOXES"}, {"ß", "SS"}, {"Straße", "STRASSE"}, {"ﬁle", "FILE"}, {"été", "ÉTÉ"}, {"", ""},
  };
  // Full mappings can turn one character into several, such as ß into SS and the ﬁ ligature into
  // FI; the empty string stays empty.
  for (const auto& c : cases) EXPECT_EQ(theme::heading_text(c.text), c.upper) << c.text;
}

// Characters, not bytes, are counted, and a cut never splits one.
TEST(ThemeShownText, WholeUpToTheLimitThenCutWithAnEllipsis) {
  constexpr std::size_t limit = theme::shown_characters;
  std::string accents;  // "é" as two bytes each
  for (std::size_t i = 0; i < limit; ++i) accents += "\u00e9";
  // Past the limit, limit − 1 characters are kept and U+2026 is added, so exactly limit characters
  // show. For the two-byte case that is 2·(limit − 1) bytes, a cut on a character boundary.
  const struct {
    const char* name;
    std::string text, shown;
  } cases[] = {
      {"empty", "", ""},
      {"short", "Helvetica", "Helvetica"},
      {"at the limit", std::string(limit, 'a'), std::string(limit, 'a')},
      {"one past", std::string(limit + 1, 'a'), std::string(limit - 1, 'a') + "\u2026"},
      {"far past", std::string(100'000, 'a'), std::string(limit - 1, 'a') + "\u2026"},
      {"two-byte characters at the limit", accents, accents},
      {"two-byte characters one past", accents + "\u00e9", accents.substr(0, 2 * (limit - 1)) + "\u2026"},
  };
  for (const auto& c : cases) {
    const theme::ShownText shown(c.text);
    EXPECT_EQ(shown.view(), c.shown) << c.name;
    // The iterators must give the same text as view.
    EXPECT_EQ(std::string(shown.begin(), shown.end()), c.shown) << c.name;
  }
}

TEST_F(Theme, SegmentedStoresAClickedSegmentOnce) {
  theme::apply(Palette::make(false));
  const theme::Option options[] = {{"Front", 0}, {"Back", 1}};
  // 7 matches no option, so no segment starts out chosen.
  int value = 7;
  std::vector<bool> results;
  const auto body = in_window([&] { results.push_back(theme::segmented("working-side", value, options)); });

  host.frames(body);
  // The accent is the solid colour of a chosen segment, so its absence means none is drawn as
  // chosen.
  EXPECT_FALSE(drew(Palette::make(false).accent));  // no option is 7: none chosen
  ASSERT_TRUE(host.click("working-side/Back"));
  results.clear();
  host.frames(body);
  EXPECT_EQ(value, 1);
  // Over all the frames run, exactly one returned true: the change is reported on the frame it
  // happens, not on every frame while it stays chosen.
  EXPECT_EQ(std::count(results.begin(), results.end(), true), 1);
  EXPECT_TRUE(drew(Palette::make(false).accent));

  ASSERT_TRUE(host.click("working-side/Back"));
  results.clear();
  host.frames(body);
  EXPECT_EQ(value, 1);
  // Clicking the segment already chosen stores nothing new and reports no change.
  EXPECT_EQ(std::count(results.begin(), results.end(), true), 0);

  ASSERT_TRUE(host.click("working-side/Front"));
  host.frames(body);
  EXPECT_EQ(value, 0);
}

// Nothing asked for the segments' label size before the first frame: the
// control asks for it itself, and it lands in an atlas of its own between two
// frames. From then on the labels draw from that atlas's texture and the
// frame from the interface's.
TEST_F(Theme, SegmentedLabelsDrawFromTheAtlasTheirSizeLandedIn) {
  const theme::Option options[] = {{"Front", 0}, {"Back", 1}};
  int value = 0;
  const auto body = in_window([&] { theme::segmented("working-side", value, options); });
  host.frame(body);  // asks for the label size
  host.frame(body);  // starts its build
  // Waits for the build the second frame started, for up to patience.
  ASSERT_TRUE(host.fonts().wait_built(patience));
  host.frame(body);  // takes it in and draws with it
  // The label size the control asked for is proportional at 12.
  const ImFont* label = theme::font(platform::proportional, 12);
  const ImFontAtlas* interface_atlas = host.fonts().atlas();
  ASSERT_TRUE(label && interface_atlas);
  ASSERT_NE(label->ContainerAtlas, interface_atlas) << "the label size is not in an atlas of its own";
  EXPECT_TRUE(drew_from(label->ContainerAtlas->TexID)) << "no label drawn from its atlas";
  EXPECT_TRUE(drew_from(interface_atlas->TexID)) << "no frame drawn from the interface's atlas";
}

TEST_F(Theme, SegmentedPerBlockKeepsBlocksApart) {
  const theme::Option options[] = {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}};
  VAlign first = VAlign::Top, second = VAlign::Top;
  const auto body = in_window([&] {
    // The same id and options, told apart only by the block index 0 or 1.
    theme::segmented("block-align-v", 0, first, options);
    theme::segmented("block-align-v", 1, second, options);
  });
  host.frames(body);
  ASSERT_TRUE(host.click("block-align-v/Bottom"));  // the last noted: block 1's
  host.frames(body);
  // Block 0 keeps its value, so a click on one block's segment changes no other block.
  EXPECT_EQ(first, VAlign::Top);
  EXPECT_EQ(second, VAlign::Bottom);
}

// 72 pt is 1 in, 25.4 mm or 2.54 cm, and each case is checked in both directions.
TEST(LengthUnits, ShowsAndStoresInTheDisplayUnit) {
  const struct {
    Unit unit;
    double points, shown;
  } cases[] = {
      {Unit::Pt, 72, 72}, {Unit::Mm, 72, 25.4}, {Unit::Cm, 72, 2.54}, {Unit::In, 72, 1}, {Unit::Mm, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(app::shown_length(c.points, c.unit), c.shown, 1e-12);
    EXPECT_NEAR(app::stored_length(c.shown, c.unit), c.points, 1e-12);
  }
  // 30 mm is 30·72/25.4 ≈ 85.0394 points.
  EXPECT_NEAR(app::stored_length(30, Unit::Mm), 85.0393700787, 1e-9);
}

// Types a value into a length field: a double click opens its text input.
class LengthField : public Theme {
protected:
  void type_into(const HeadlessHost::FrameFn& body, std::string_view label, std::u32string_view text) {
    // Past the double-click time of any earlier click (frames are 1/60 s).
    for (int i = 0; i < 30; ++i) host.frame(body);
    // Finds the item by the label it was noted under in the frames just run.
    const auto item = host.items().find(label);
    ASSERT_TRUE(item);
    // Two clicks in a row, with no frame between them, make the double click that opens the text
    // input.
    host.click(item->cx(), item->cy());
    host.click(item->cx(), item->cy());
    // Frames run so the input is active before text arrives; Enter then commits it.
    host.frames(body);
    host.type(text);
    host.key(GLFW_KEY_ENTER);
    host.frames(body);
  }
};

TEST_F(LengthField, TypedValuesAreStoredInPoints) {
  double points = 72;
  int changes = 0;
  const auto body = in_window([&] { changes += app::length_field(Unit::Mm, "X", points); });
  type_into(body, "X", U"30");
  // 30 typed in millimetres is stored as 30·72/25.4 ≈ 85.04 points.
  EXPECT_NEAR(points, 30 * 72 / 25.4, 1e-9);
  // changes adds each frame's result, so it only has to show that at least one frame reported the
  // edit.
  EXPECT_GE(changes, 1);
}

TEST_F(LengthField, SheetRangeIsInTheDisplayUnit) {
  // sheet_length caps the value at 2000 in the display unit: 2000 in is 144000 pt, while in points
  // the cap is 2000 pt.
  for (const auto& [unit, most] : {std::pair{Unit::In, 2000.0 * 72}, std::pair{Unit::Pt, 2000.0}}) {
    double points = 36;
    bool changed = false;
    const auto body = in_window([&] { app::length_field(unit, changed, "T", points, app::sheet_length); });
    // 5000 is past the cap in both units, so the stored value is clamped to it.
    type_into(body, "T", U"5000");
    EXPECT_NEAR(points, most, 1e-9);
    EXPECT_TRUE(changed);
  }
}

}  // namespace
}  // namespace corvane
