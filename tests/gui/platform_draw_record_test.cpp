// A frame is drawn again only when what it asks the renderer for changed.
#include "gui/platform/draw_record.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "gui/platform/headless.hpp"

namespace corvane::platform {
namespace {

struct Frames {
  HeadlessHost host;
  DrawRecord record;
  ImVec4 background{0.1f, 0.1f, 0.1f, 1};

  // One frame showing `text`: whether it has to be drawn.
  bool shows(const std::string& text, ImVec2 at = ImVec2(10, 10)) {
    host.frame(nullptr, [&](Host&) {
      ImGui::SetNextWindowPos(at);
      ImGui::Begin("w");
      ImGui::TextUnformatted(text.c_str());
      ImGui::End();
    });
    return record.changed(*ImGui::GetDrawData(), background);
  }
  // Whether the frame after a few showing `text` still has to be drawn: the
  // toolkit sizes a new window over its first frames.
  bool still_drawn(const std::string& text, ImVec2 at = ImVec2(10, 10)) {
    for (int i = 0; i < 4; ++i) shows(text, at);
    return shows(text, at);
  }
};

TEST(DrawRecord, OnlyAChangedFrameIsDrawn) {
  Frames frames;
  EXPECT_TRUE(frames.shows("hello")) << "the first frame";
  EXPECT_FALSE(frames.still_drawn("hello"));
  EXPECT_TRUE(frames.shows("hellO")) << "same length, another glyph";
  EXPECT_FALSE(frames.still_drawn("hellO"));
  EXPECT_TRUE(frames.shows("hellO", ImVec2(11, 10))) << "moved";
  EXPECT_FALSE(frames.still_drawn("hellO", ImVec2(11, 10)));
  frames.background.x = 0.2f;
  EXPECT_TRUE(frames.shows("hellO", ImVec2(11, 10))) << "another background";
  frames.record.forget();
  EXPECT_TRUE(frames.shows("hellO", ImVec2(11, 10))) << "forgotten: a texture changed or the window was exposed";
  EXPECT_FALSE(frames.shows("hellO", ImVec2(11, 10)));
}

}  // namespace
}  // namespace corvane::platform
