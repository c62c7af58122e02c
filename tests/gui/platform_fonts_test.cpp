/*
 * Checks Fonts, which keeps font data by name, families as ordered chains of those names, and the
 * (family, size) pairs asked for through get. get answers at once with the nearest font already
 * built and marks a missing pair as wanted, which dirty() reports. build_now builds into an atlas
 * on the spot. update starts a build on a worker; called again once wait_built succeeds, it swaps
 * the result in and raises generation(). The chain tests use DejaVu Sans read from the system font
 * folder.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "editor_support.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/textures.hpp"

namespace corvane::platform {
namespace {

FontData read_font(const char* path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file; face index 0 is the file's first face.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(file),
                                                           std::istreambuf_iterator<char>());
  return FontData{bytes, 0};
}

const FontData& dejavu() {
  // Read once for the whole test program; every FontData copy shares the same bytes.
  static const FontData data = read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return data;
}

// A fallback glyph does not count, and a null font has no glyphs.
bool has_glyph(ImFont* font, char16_t c) { return font && font->FindGlyphNoFallback(c) != nullptr; }

TEST(Fonts, StartsWithTheBuiltInFontInBothFamilies) {
  Fonts fonts;
  EXPECT_TRUE(fonts.has_data(builtin));
  ASSERT_NE(fonts.family(proportional), nullptr);
  EXPECT_EQ(*fonts.family(proportional), std::vector<std::string>{"builtin"});
  EXPECT_EQ(*fonts.family(monospace), std::vector<std::string>{"builtin"});
  EXPECT_EQ(fonts.family("serif"), nullptr);
}

TEST(Fonts, RefusesDataThatHoldsNoFace) {
  Fonts fonts;
  auto junk = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  EXPECT_FALSE(fonts.add_data("junk", FontData{junk, 0}));
  EXPECT_FALSE(fonts.has_data("junk"));
  // The test relies on the file holding fewer than six faces.
  EXPECT_FALSE(fonts.add_data("past the last face", FontData{dejavu().bytes, 5}));
  EXPECT_TRUE(fonts.add_data("dejavu", dejavu()));
  EXPECT_TRUE(fonts.has_data("dejavu"));
}

// Gives every texture an id of its own; nothing draws them.
class IdTextures final : public Textures {
public:
  TextureInfo set(std::string_view, int width, int height, const std::uint8_t*) override {
    // Ids count up from 1, so every atlas texture gets a distinct non-null id.
    return {reinterpret_cast<void*>(++last_), width, height};
  }
  TextureInfo get(std::string_view) const override { return {}; }
  void remove(std::string_view) override {}

private:
  std::uintptr_t last_ = 0;
};

// Builds what was asked for on a worker and takes it in, as the host does
// between frames.
void build(Fonts& fonts, ImFontAtlas*& slot) {
  IdTextures textures;
  // The first update starts the worker build. The second, after wait_built, takes it in, and
  // generation() must rise between them.
  fonts.update(slot, textures);
  ASSERT_TRUE(fonts.wait_built(patience));
  const int before = fonts.generation();
  fonts.update(slot, textures);
  ASSERT_GT(fonts.generation(), before);
}

TEST(Fonts, SizesAskedForAreBuiltAtTheNextBuild) {
  Fonts fonts;
  ImFontAtlas* atlas = nullptr;
  EXPECT_EQ(fonts.get(proportional, 13), nullptr) << "nothing built yet";
  EXPECT_TRUE(fonts.dirty());
  fonts.build_now(atlas);
  EXPECT_FALSE(fonts.dirty());
  ImFont* thirteen = fonts.get(proportional, 13);
  ASSERT_NE(thirteen, nullptr);
  EXPECT_EQ(thirteen->FontSize, 13);
  EXPECT_EQ(atlas->Fonts[0], thirteen) << "the first pair asked for is the default";

  // Until a build, size 20 is served by the nearest built size, and an unbuilt monospace pair by
  // the proportional family; both pairs are now wanted.
  EXPECT_EQ(fonts.get(proportional, 20), thirteen) << "the nearest built size stands in";
  EXPECT_EQ(fonts.get(monospace, 9), thirteen) << "the proportional family stands in";
  EXPECT_TRUE(fonts.dirty());
  build(fonts, atlas);
  EXPECT_EQ(fonts.get(proportional, 20)->FontSize, 20);
  EXPECT_EQ(fonts.get(monospace, 9)->FontSize, 9);
  EXPECT_EQ(fonts.get(proportional, 13)->FontSize, 13);
  EXPECT_FALSE(fonts.dirty()) << "built pairs ask for nothing";

  // The toolkit aborts on sizes that are not positive.
  fonts.get(proportional, 0);
  fonts.get(proportional, -4);
  build(fonts, atlas);
  // The size 0 asked for above was built as size 1.
  EXPECT_EQ(fonts.get(proportional, 0)->FontSize, 1);
  fonts.detach(atlas);
}

TEST(Fonts, FamiliesAreFallbackChains) {
  Fonts fonts;
  ASSERT_TRUE(fonts.add_data("dejavu", dejavu()));
  // "not loaded" names no data, so the chain goes on to DejaVu. In "merged", each glyph comes from
  // the first face that has it.
  fonts.set_family("ui", {"not loaded", "dejavu"});
  fonts.set_family("merged", {"builtin", "dejavu"});
  ImFontAtlas* atlas = nullptr;
  fonts.get("ui", 13);
  fonts.get("merged", 13);
  fonts.get(proportional, 13);
  fonts.get("never named", 13);
  fonts.build_now(atlas);
  build(fonts, atlas);

  // 'A' and a few signs outside Latin-1, which both chains must reach through DejaVu.
  const char16_t wanted[] = {u'A', u'\u2212', u'\u2014', u'\u2026', u'\u2022', u'\u2192', u'\u2318', u'\u25B6'};
  for (const char16_t c : wanted) {
    EXPECT_TRUE(has_glyph(fonts.get("ui", 13), c)) << "U+" << std::hex << int(c);
    EXPECT_TRUE(has_glyph(fonts.get("merged", 13), c)) << "U+" << std::hex << int(c);
  }
  EXPECT_FALSE(has_glyph(fonts.get(proportional, 13), u'\u2318')) << "the built-in font is Latin-1 only";
  EXPECT_FALSE(has_glyph(fonts.get("never named", 13), u'\u2318')) << "an unknown family is the proportional one";
  EXPECT_TRUE(has_glyph(fonts.get("never named", 13), u'A'));

  // The earlier face wins: the built-in font's 'A' is narrower than DejaVu's.
  EXPECT_LT(fonts.get("merged", 13)->FindGlyph(u'A')->AdvanceX, fonts.get("ui", 13)->FindGlyph(u'A')->AdvanceX);

  fonts.set_family("ui", {"dejavu"});
  EXPECT_TRUE(fonts.dirty()) << "a changed chain is rebuilt";
  fonts.detach(atlas);
}

}  // namespace
}  // namespace corvane::platform
