// Font atlases built on the worker: the frame that asks for a new face or
// size is not held up, the nearest built font draws until the new atlas is
// swapped in between frames, and nothing of the old atlas is used after.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "editor_support.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using platform::Fonts;
using platform::FontData;

FontData read_font(const char* path) {
  std::ifstream file(path, std::ios::binary);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(file),
                                                           std::istreambuf_iterator<char>());
  return FontData{bytes, 0};
}

constexpr auto patience = 20s;

// Swaps in what the worker built; false when it was not done in time.
bool land(Fonts& fonts, ImFontAtlas*& slot) {
  if (!fonts.wait_built(patience)) return false;
  return fonts.update(slot);
}

TEST(FontAtlas, ANewSizeStandsInWithTheNearestUntilItsAtlasLands) {
  Fonts fonts;
  ImFontAtlas* slot = nullptr;
  fonts.get(platform::proportional, 13);
  fonts.get(platform::proportional, 30);
  fonts.build_now(slot);
  EXPECT_EQ(fonts.get(platform::proportional, 30)->FontSize, 13) << "only the default font is waited for";
  EXPECT_TRUE(fonts.building()) << "the rest is built on the worker at once";
  ASSERT_TRUE(land(fonts, slot));
  ImFontAtlas* first = slot;
  ASSERT_EQ(first, fonts.atlas());

  ImFont* asked = fonts.get(platform::proportional, 26);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->FontSize, 30) << "the nearest built size draws meanwhile";
  EXPECT_FALSE(fonts.update(slot)) << "the build only starts";
  EXPECT_TRUE(fonts.building());
  EXPECT_EQ(slot, first) << "the drawing atlas stays until the new one is done";
  EXPECT_EQ(fonts.get(platform::proportional, 26), asked);

  ASSERT_TRUE(land(fonts, slot));
  EXPECT_NE(slot, first);
  EXPECT_EQ(slot, fonts.atlas());
  EXPECT_EQ(fonts.generation(), 3);
  for (const float size : {13.0f, 26.0f, 30.0f}) {
    ImFont* font = fonts.get(platform::proportional, size);
    EXPECT_EQ(font->FontSize, size);
    EXPECT_EQ(font->ContainerAtlas, slot) << "every font comes from the swapped-in atlas";
  }
  EXPECT_FALSE(fonts.dirty());
  EXPECT_FALSE(fonts.update(slot)) << "nothing new was asked for";
  EXPECT_FALSE(fonts.building());
  fonts.detach(slot);
  EXPECT_EQ(slot, nullptr) << "the slot gets back what it held before the first build";
}

// A face just registered is drawn in its stand-in family's nearest size, not
// in the atlas's first font, until its own atlas lands.
TEST(FontAtlas, ANewFaceStandsInWithItsStandInFamily) {
  Fonts fonts;
  ImFontAtlas* slot = nullptr;
  ASSERT_TRUE(fonts.add_data("bold-face", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
  fonts.set_family("preview-bold", {"bold-face", "builtin"});
  fonts.get(platform::proportional, 13);
  fonts.get("preview-bold", 12);
  fonts.get("preview-bold", 32);
  fonts.build_now(slot);
  ASSERT_TRUE(land(fonts, slot));
  ImFont* fallback_small = fonts.get("preview-bold", 12);
  ImFont* fallback_large = fonts.get("preview-bold", 32);

  ASSERT_TRUE(fonts.add_data("face-0", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")));
  fonts.set_family("face-0", {"face-0", "builtin"});
  fonts.set_stand_in("face-0", "preview-bold");
  EXPECT_FALSE(fonts.dirty()) << "a face nothing draws yet needs no atlas";
  EXPECT_EQ(fonts.get("face-0", 30), fallback_large);
  EXPECT_EQ(fonts.get("face-0", 10), fallback_small);
  fonts.update(slot);
  ASSERT_TRUE(land(fonts, slot));
  ImFont* own = fonts.get("face-0", 30);
  EXPECT_EQ(own->FontSize, 30);
  EXPECT_EQ(own->ContainerAtlas, slot);
  EXPECT_NE(own->FindGlyph(u'W')->AdvanceX, fonts.get("preview-bold", 30)->FindGlyph(u'W')->AdvanceX)
      << "the serif face itself, not the bold one";
  fonts.detach(slot);
}

// What is asked for while a build runs goes into the next one.
TEST(FontAtlas, PairsAskedForDuringABuildAreBuiltNext) {
  Fonts fonts;
  ImFontAtlas* slot = nullptr;
  fonts.build_now(slot);
  fonts.get(platform::proportional, 20);
  fonts.update(slot);
  ASSERT_TRUE(fonts.building());
  fonts.get(platform::proportional, 40);
  ASSERT_TRUE(land(fonts, slot));
  EXPECT_EQ(fonts.get(platform::proportional, 20)->FontSize, 20);
  EXPECT_NE(fonts.get(platform::proportional, 40)->FontSize, 40);
  EXPECT_TRUE(fonts.building()) << "the second build started as the first was swapped in";
  ASSERT_TRUE(land(fonts, slot));
  EXPECT_EQ(fonts.get(platform::proportional, 40)->FontSize, 40);
  fonts.detach(slot);
}

// The headless host runs the frame as the window does: the frame that asks
// draws at once with the nearest font, a later frame after the worker landed
// draws with the exact one, and the toolkit's atlas is the swapped-in one.
TEST(FontAtlas, TheFrameThatAsksIsNotHeldUp) {
  platform::HeadlessHost host;
  Fonts& fonts = host.fonts();
  auto draw = [&](float size) {
    ImFont* drawn = nullptr;
    host.frame([&](platform::Host&) {
      drawn = fonts.get(platform::proportional, size);
      ImGui::PushFont(drawn);
      ImGui::Begin("text");
      ImGui::TextUnformatted("Hello");
      ImGui::End();
      ImGui::PopFont();
    });
    return drawn;
  };
  draw(13);
  draw(13);
  const int requests = host.repaint_requests();
  ImFont* first = draw(44);
  EXPECT_NE(first->FontSize, 44);
  ImFont* exact = nullptr;
  for (int i = 0; i < 3 && !exact; ++i) {
    ASSERT_TRUE(fonts.wait_built(patience));
    ImFont* drawn = draw(44);
    if (drawn->FontSize == 44) exact = drawn;
  }
  ASSERT_NE(exact, nullptr);
  EXPECT_GT(host.repaint_requests(), requests) << "the worker wakes the loop when it is done";
  EXPECT_EQ(exact->ContainerAtlas, ImGui::GetIO().Fonts);
  EXPECT_EQ(ImGui::GetIO().Fonts, fonts.atlas());
  EXPECT_EQ(ImGui::GetFont()->ContainerAtlas, fonts.atlas());
}

// Whether every draw command of the last frame that draws from a font atlas
// (the headless host numbers them from 2^40) draws from the live one.
bool draws_only_from_the_live_atlas() {
  const ImDrawData* data = ImGui::GetDrawData();
  const auto live = reinterpret_cast<std::uintptr_t>(ImGui::GetIO().Fonts->TexID);
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer) {
      const auto id = reinterpret_cast<std::uintptr_t>(command.TextureId);
      if (id >= (std::uintptr_t(1) << 40) && id != live) return false;
    }
  }
  return true;
}

// The whole editor through swaps: live text in a new face, the in-place
// editor turning bold and a new span size, each landing while frames go on.
// A font of a retired atlas used after its swap would draw from that
// atlas's texture, whose id no frame after the swap may show.
TEST(FontAtlas, TheEditorDrawsOnThroughSwaps) {
  Editor editor;
  Block block = canvas::new_text_block("b", Rect{10, 10, 220, 80});
  block.text = "Plain words";
  block.font.kind = FontRef::File{"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0};
  block.size_pt = 14;
  editor.app.commit([&](Project& p) { p.blocks = {block}; });
  editor.app.data_preview = false;
  editor.app.selection = 0;
  editor.frame();
  const int first_generation = editor.host.fonts().generation();
  ASSERT_TRUE(editor.settle_fonts());
  EXPECT_GT(editor.host.fonts().generation(), first_generation);
  const auto serif = editor.app.preview_fonts.registered.find({Path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), 0});
  ASSERT_NE(serif, editor.app.preview_fonts.registered.end());
  ASSERT_TRUE(editor.app.preview_fonts.ready.contains(serif->second));
  ImFont* face = editor.host.fonts().get(serif->second, 32);
  EXPECT_EQ(face->FontSize, 32);
  EXPECT_TRUE(draws_only_from_the_live_atlas());

  InlineSession session{0};
  session.caret = 11;
  editor.app.inline_edit = session;
  editor.app.commit([](Project& p) { p.blocks[0].text = "[b]Plain[/b] [size=37]words[/size]"; });
  const int before = editor.host.fonts().generation();
  editor.frame();
  ASSERT_TRUE(editor.settle_fonts());
  EXPECT_GT(editor.host.fonts().generation(), before);
  EXPECT_TRUE(draws_only_from_the_live_atlas());
  editor.host.type(U"xyz");
  editor.frames();
  ASSERT_TRUE(editor.settle_fonts());
  EXPECT_TRUE(draws_only_from_the_live_atlas());
  EXPECT_NE(editor.app.doc.project.blocks[0].text.find("xyz"), std::string::npos);
}

}  // namespace
}  // namespace corvane
