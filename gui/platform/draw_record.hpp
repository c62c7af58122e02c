// What a frame asked the renderer to draw, kept so that a frame that asks for
// exactly the same is not drawn again. With software rendering (no GPU, or a
// virtual display) drawing is nearly all of an idle window's CPU time, and
// the periodic frames of an untouched window change nothing on screen.
#pragma once

#include <cstddef>
#include <vector>

struct ImDrawData;
struct ImVec4;

namespace corvane::platform {

class DrawRecord {
public:
  // Whether `data` over `background` must be drawn: it differs from the last
  // frame asked about, or `forget` was called since (textures changed, the
  // window was exposed). Keeps `data` as the last frame either way.
  bool changed(const ImDrawData& data, const ImVec4& background);
  // The next frame is drawn whatever it holds.
  void forget() { last_.clear(); }

private:
  std::vector<std::byte> last_;
  std::vector<std::byte> next_;
};

}  // namespace corvane::platform
