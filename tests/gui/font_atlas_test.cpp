// Font atlases built on workers: the frame that asks for a new face or size
// is not held up, the nearest built font draws until the face's own small
// atlas lands between frames, the fonts already built keep drawing from
// theirs meanwhile, unused small atlases are dropped, and nothing of a
// dropped or replaced atlas is drawn after.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor_support.hpp"
#include "gui/canvas/blocks.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/headless.hpp"
#include "gui/platform/textures.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using platform::AtlasUse;
using platform::Fonts;
using platform::FontData;
using platform::Retention;

FontData read_font(const char* path) {
  std::ifstream file(path, std::ios::binary);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(file),
                                                           std::istreambuf_iterator<char>());
  return FontData{bytes, 0};
}

// Hands out ids and remembers which names hold a texture; nothing draws them.
class NamedTextures final : public platform::Textures {
public:
  platform::TextureInfo set(std::string_view name, int width, int height, const std::uint8_t* rgba) override {
    if (!rgba) return {};
    const platform::TextureInfo info{reinterpret_cast<void*>(++last_), width, height};
    held_.insert_or_assign(std::string(name), info);
    return info;
  }
  platform::TextureInfo get(std::string_view name) const override {
    const auto found = held_.find(std::string(name));
    return found == held_.end() ? platform::TextureInfo{} : found->second;
  }
  void remove(std::string_view name) override { held_.erase(std::string(name)); }
  std::size_t count() const { return held_.size(); }

private:
  std::map<std::string, platform::TextureInfo> held_;
  std::uintptr_t last_ = 0;
};

// Takes in what the workers built; false when they were not done in time or
// nothing landed.
bool land(Fonts& fonts, ImFontAtlas*& slot, platform::Textures& textures) {
  if (!fonts.wait_built(patience)) return false;
  const int before = fonts.generation();
  fonts.update(slot, textures);
  return fonts.generation() > before;
}

bool is_live(const Fonts& fonts, const ImFontAtlas* atlas) {
  const std::vector<const ImFontAtlas*> live = fonts.atlases();
  return std::find(live.begin(), live.end(), atlas) != live.end();
}

TEST(FontAtlas, ANewSizeStandsInWithTheNearestUntilItsOwnAtlasLands) {
  Fonts fonts;
  NamedTextures textures;
  ImFontAtlas* slot = nullptr;
  fonts.get(platform::proportional, 13);
  fonts.get(platform::proportional, 30);
  fonts.build_now(slot);
  EXPECT_EQ(fonts.get(platform::proportional, 30)->FontSize, 13) << "only the default font is waited for";
  EXPECT_TRUE(fonts.building()) << "the rest is built on the worker at once";
  ASSERT_TRUE(land(fonts, slot, textures));
  ImFontAtlas* first = slot;
  ASSERT_EQ(first, fonts.atlas());
  EXPECT_EQ(fonts.get(platform::proportional, 30)->ContainerAtlas, first)
      << "what was asked for before the first frame is in the toolkit's atlas";
  ImFont* thirteen = fonts.get(platform::proportional, 13);
  ImFont* thirty = fonts.get(platform::proportional, 30);

  ImFont* asked = fonts.get(platform::proportional, 26);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->FontSize, 30) << "the nearest built size draws meanwhile";
  EXPECT_FALSE(fonts.update(slot, textures)) << "the build only starts";
  EXPECT_TRUE(fonts.building());
  EXPECT_EQ(fonts.get(platform::proportional, 26), asked);

  ASSERT_TRUE(land(fonts, slot, textures));
  EXPECT_EQ(slot, first) << "the toolkit's atlas is not built again for a new size";
  EXPECT_EQ(fonts.generation(), 3);
  ImFont* own = fonts.get(platform::proportional, 26);
  EXPECT_EQ(own->FontSize, 26);
  EXPECT_NE(own->ContainerAtlas, first);
  EXPECT_TRUE(is_live(fonts, own->ContainerAtlas));
  EXPECT_NE(own->ContainerAtlas->TexID, nullptr) << "uploaded as a texture of its own";
  EXPECT_EQ(textures.count(), 1u);
  EXPECT_EQ(fonts.get(platform::proportional, 13), thirteen) << "the fonts built before stay as they are";
  EXPECT_EQ(fonts.get(platform::proportional, 30), thirty);
  EXPECT_FALSE(fonts.dirty());
  EXPECT_FALSE(fonts.update(slot, textures)) << "nothing new was asked for";
  EXPECT_FALSE(fonts.building());
  fonts.detach(slot);
  EXPECT_EQ(slot, nullptr) << "the slot gets back what it held before the first build";
}

// A face just registered is drawn in its stand-in family's nearest size, not
// in the atlas's first font, until its own atlas lands.
TEST(FontAtlas, ANewFaceStandsInWithItsStandInFamily) {
  Fonts fonts;
  NamedTextures textures;
  ImFontAtlas* slot = nullptr;
  ASSERT_TRUE(fonts.add_data("bold-face", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
  fonts.set_family("preview-bold", {"bold-face", "builtin"});
  fonts.get(platform::proportional, 13);
  fonts.get("preview-bold", 12);
  fonts.get("preview-bold", 32);
  fonts.build_now(slot);
  ASSERT_TRUE(land(fonts, slot, textures));
  ImFont* fallback_small = fonts.get("preview-bold", 12);
  ImFont* fallback_large = fonts.get("preview-bold", 32);

  ASSERT_TRUE(fonts.add_data("face-0", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")));
  fonts.set_family("face-0", {"face-0", "builtin"});
  fonts.set_stand_in("face-0", "preview-bold");
  EXPECT_FALSE(fonts.dirty()) << "a face nothing draws yet needs no atlas";
  EXPECT_EQ(fonts.get("face-0", 30), fallback_large);
  EXPECT_EQ(fonts.get("face-0", 10), fallback_small);
  fonts.update(slot, textures);
  ASSERT_TRUE(land(fonts, slot, textures));
  ImFont* own = fonts.get("face-0", 30);
  EXPECT_EQ(own->FontSize, 30);
  EXPECT_NE(own->ContainerAtlas, slot);
  EXPECT_EQ(fonts.get("face-0", 10)->ContainerAtlas, own->ContainerAtlas)
      << "the sizes asked for in one frame share one small atlas";
  EXPECT_NE(own->FindGlyph(u'W')->AdvanceX, fonts.get("preview-bold", 30)->FindGlyph(u'W')->AdvanceX)
      << "the serif face itself, not the bold one";
  fonts.detach(slot);
}

// What is asked for while a build runs goes into the next one.
TEST(FontAtlas, PairsAskedForDuringABuildAreBuiltNext) {
  Fonts fonts;
  NamedTextures textures;
  ImFontAtlas* slot = nullptr;
  fonts.build_now(slot);
  fonts.get(platform::proportional, 20);
  fonts.update(slot, textures);
  ASSERT_TRUE(fonts.building());
  fonts.get(platform::proportional, 40);
  ASSERT_TRUE(land(fonts, slot, textures));
  EXPECT_EQ(fonts.get(platform::proportional, 20)->FontSize, 20);
  EXPECT_NE(fonts.get(platform::proportional, 40)->FontSize, 40);
  EXPECT_TRUE(fonts.building()) << "the second build started as the first was taken in";
  ASSERT_TRUE(land(fonts, slot, textures));
  EXPECT_EQ(fonts.get(platform::proportional, 40)->FontSize, 40);
  fonts.detach(slot);
}

TEST(FontAtlas, AtlasesToDrop) {
  const Retention retention{.unused_frames = 10, .most_atlases = 2};
  struct Case {
    const char* what;
    std::vector<AtlasUse> atlases;
    int now;
    std::vector<int> dropped;
  };
  const Case cases[] = {
      {"none", {}, 5, {}},
      {"in use", {{1, 1, 100}, {2, 3, 95}}, 100, {}},
      {"no pair drawn from it any more", {{1, 0, 100}, {2, 1, 100}}, 100, {1}},
      {"unused for exactly the frames kept", {{1, 1, 90}}, 100, {}},
      {"unused for longer", {{1, 1, 89}, {2, 1, 99}}, 100, {1}},
      {"beyond the most kept, the least recently asked for first", {{1, 1, 98}, {2, 1, 96}, {3, 1, 99}, {4, 1, 97}},
       100, {2, 4}},
      {"unused ones count before the most kept", {{1, 1, 50}, {2, 1, 96}, {3, 1, 99}}, 100, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::atlases_to_drop(c.atlases, c.now, retention), c.dropped) << c.what;
}

// Whether a command of the last frame drew from `texture`.
bool drawn_from(ImTextureID texture) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer) {
      if (command.TextureId == texture && command.ElemCount > 0) return true;
    }
  }
  return false;
}

// Draws "Hello" in each font as the canvas does, straight into the window's
// draw list with the font's texture bound, and returns the fonts drawn.
std::vector<ImFont*> draw_hello(platform::HeadlessHost& host, const std::vector<std::pair<std::string, float>>& pairs) {
  std::vector<ImFont*> drawn;
  host.frame([&](platform::Host&) {
    ImGui::Begin("text");
    for (const auto& [family, size] : pairs) {
      ImFont* font = host.fonts().get(family, size);
      const platform::FontTexture texture(*ImGui::GetWindowDrawList(), font);
      ImGui::GetWindowDrawList()->AddText(font, size, ImGui::GetCursorScreenPos(), IM_COL32_WHITE, "Hello");
      ImGui::Dummy({10, size});
      drawn.push_back(font);
    }
    ImGui::End();
  });
  return drawn;
}

// Two faces of the document, the second registered once the first is drawn:
// the first keeps drawing in its own face from its own atlas while the
// second builds, and the second then draws from an atlas of its own.
TEST(FontAtlas, ANewFaceDrawsFromItsOwnAtlasAndTheOthersKeepDrawing) {
  platform::HeadlessHost host;
  Fonts& fonts = host.fonts();
  ASSERT_TRUE(fonts.add_data("face-0", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")));
  fonts.set_family("face-0", {"face-0", "builtin"});
  ASSERT_TRUE(fonts.add_data("face-1", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
  fonts.set_family("face-1", {"face-1", "builtin"});
  fonts.set_stand_in("face-1", "face-0");
  const std::vector<std::pair<std::string, float>> first{{"proportional", 13}, {"face-0", 32}};
  std::vector<ImFont*> drawn = draw_hello(host, first);
  for (int i = 0; i < 5 && drawn[1]->FontSize != 32; ++i) {
    ASSERT_TRUE(fonts.wait_built(patience));
    drawn = draw_hello(host, first);
  }
  ASSERT_EQ(drawn[1]->FontSize, 32);
  ImFont* serif = drawn[1];
  ImFontAtlas* toolkit = ImGui::GetIO().Fonts;
  ASSERT_NE(serif->ContainerAtlas, toolkit);
  EXPECT_TRUE(drawn_from(serif->ContainerAtlas->TexID)) << "its glyphs come from its own texture";
  EXPECT_TRUE(drawn_from(toolkit->TexID));

  const std::vector<std::pair<std::string, float>> both{{"proportional", 13}, {"face-0", 32}, {"face-1", 32}};
  drawn = draw_hello(host, both);
  EXPECT_EQ(drawn[2], serif) << "the new face stands in with the nearest of its stand-in family";
  int frames_meanwhile = 0;
  while (drawn[2] == serif && frames_meanwhile < 50) {
    EXPECT_EQ(drawn[1], serif) << "the face built before keeps drawing in its own face";
    EXPECT_TRUE(drawn_from(serif->ContainerAtlas->TexID));
    ASSERT_TRUE(fonts.wait_built(patience));
    drawn = draw_hello(host, both);
    ++frames_meanwhile;
  }
  ImFont* bold = drawn[2];
  ASSERT_EQ(bold->FontSize, 32);
  EXPECT_NE(bold->ContainerAtlas, serif->ContainerAtlas);
  EXPECT_NE(bold->ContainerAtlas, toolkit);
  EXPECT_EQ(drawn[1], serif) << "landing a face leaves the others in place";
  EXPECT_EQ(ImGui::GetIO().Fonts, toolkit) << "and the toolkit's atlas too";
  EXPECT_TRUE(drawn_from(bold->ContainerAtlas->TexID));
  EXPECT_TRUE(drawn_from(serif->ContainerAtlas->TexID));
}

// A face nothing asks for any more goes with its atlas and texture after the
// frames the retention keeps it; asked for again, it is built again.
TEST(FontAtlas, AnUnusedFaceIsDroppedWithItsAtlas) {
  platform::HeadlessHost host;
  Fonts& fonts = host.fonts();
  fonts.set_retention(Retention{.unused_frames = 3, .most_atlases = 8});
  ASSERT_TRUE(fonts.add_data("face-0", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")));
  fonts.set_family("face-0", {"face-0", "builtin"});
  std::vector<ImFont*> drawn = draw_hello(host, {{"face-0", 32}});
  for (int i = 0; i < 5 && drawn[0]->FontSize != 32; ++i) {
    ASSERT_TRUE(fonts.wait_built(patience));
    drawn = draw_hello(host, {{"face-0", 32}});
  }
  ASSERT_EQ(drawn[0]->FontSize, 32);
  const std::size_t with_face = fonts.atlases().size();
  ASSERT_GE(with_face, 2u);

  for (int i = 0; i < 3; ++i) draw_hello(host, {{"proportional", 13}});
  EXPECT_EQ(fonts.atlases().size(), with_face) << "kept for the frames the retention keeps it";
  for (int i = 0; i < 2; ++i) draw_hello(host, {{"proportional", 13}});
  EXPECT_EQ(fonts.atlases().size(), with_face - 1) << "then dropped";
  EXPECT_EQ(host.textures().get("font-atlas-1").id, nullptr) << "with its texture";

  drawn = draw_hello(host, {{"face-0", 32}});
  EXPECT_NE(drawn[0]->FontSize, 32) << "asked for again, it stands in until built again";
  for (int i = 0; i < 5 && drawn[0]->FontSize != 32; ++i) {
    ASSERT_TRUE(fonts.wait_built(patience));
    drawn = draw_hello(host, {{"face-0", 32}});
  }
  EXPECT_EQ(drawn[0]->FontSize, 32);
  EXPECT_TRUE(drawn_from(drawn[0]->ContainerAtlas->TexID));
}

// The headless host runs the frame as the window does: the frame that asks
// draws at once with the nearest font, a later frame after the worker landed
// draws with the exact one from its own atlas, whose texture the draw list
// binds, while the toolkit keeps its own atlas.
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
  EXPECT_NE(exact->ContainerAtlas, ImGui::GetIO().Fonts);
  EXPECT_TRUE(is_live(fonts, exact->ContainerAtlas));
  EXPECT_TRUE(drawn_from(exact->ContainerAtlas->TexID)) << "the window's text is drawn from the font's own texture";
  EXPECT_EQ(ImGui::GetIO().Fonts, fonts.atlas());
  EXPECT_EQ(ImGui::GetFont()->ContainerAtlas, fonts.atlas());
}

// Whether every draw command of the last frame that draws from a font atlas
// draws from a live one: the toolkit's atlases get ids from 2^40 in the
// headless host, the small ones ids of their textures, remembered in `seen`.
bool draws_only_from_live_atlases(const Fonts& fonts, std::set<ImTextureID>& seen) {
  std::set<ImTextureID> live;
  for (const ImFontAtlas* atlas : fonts.atlases()) live.insert(atlas->TexID);
  seen.insert(live.begin(), live.end());
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer) {
      const auto id = reinterpret_cast<std::uintptr_t>(command.TextureId);
      const bool font_atlas = id >= (std::uintptr_t(1) << 40) || seen.contains(command.TextureId);
      if (font_atlas && !live.contains(command.TextureId)) return false;
    }
  }
  return true;
}

// The whole editor through new atlases: live text in a new face, the
// in-place editor turning bold and a new span size, each landing while
// frames go on. A font of a dropped or replaced atlas used after it went
// would draw from a texture that no frame after may show.
TEST(FontAtlas, TheEditorDrawsOnThroughNewAtlases) {
  Editor editor;
  std::set<ImTextureID> seen;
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
  const auto serif =
      editor.app.preview_fonts.registered.find({Path("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), 0});
  ASSERT_NE(serif, editor.app.preview_fonts.registered.end());
  ASSERT_TRUE(editor.app.preview_fonts.ready.contains(serif->second));
  ImFont* face = editor.host.fonts().get(serif->second, 32);
  EXPECT_EQ(face->FontSize, 32);
  EXPECT_TRUE(draws_only_from_live_atlases(editor.host.fonts(), seen));

  InlineSession session{0};
  session.caret = 11;
  editor.app.inline_edit = session;
  editor.app.commit([](Project& p) { p.blocks[0].text = "[b]Plain[/b] [size=37]words[/size]"; });
  const int before = editor.host.fonts().generation();
  editor.frame();
  ASSERT_TRUE(editor.settle_fonts());
  EXPECT_GT(editor.host.fonts().generation(), before);
  EXPECT_TRUE(draws_only_from_live_atlases(editor.host.fonts(), seen));
  editor.host.type(U"xyz");
  editor.frames();
  ASSERT_TRUE(editor.settle_fonts());
  EXPECT_TRUE(draws_only_from_live_atlases(editor.host.fonts(), seen));
  EXPECT_NE(editor.app.doc.project.blocks[0].text.find("xyz"), std::string::npos);
}

}  // namespace
}  // namespace corvane
