// What the canvas keeps in App between frames: the pointer gesture in
// progress, the page-box drag and the template page image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/model/model.hpp"
#include "gui/canvas/geometry.hpp"
#include "gui/platform/textures.hpp"

namespace corvane {

struct CanvasGesture {
  struct Idle {};
  struct Create {
    Vec2 start;  // page points
  };
  struct Move {
    std::size_t block = 0;
    Vec2 grab;  // start point − block origin, page points
  };
  struct Resize {
    int handle = 0;  // 0..7 in handle order
    std::size_t block = 0;
  };
  struct Rotate {
    float start_angle = 0;  // screen radians about the block's corner
    std::size_t block = 0;
    double start_rotation = 0;  // degrees
  };
  struct Pan {};
  std::variant<Idle, Create, Move, Resize, Rotate, Pan> kind;

  bool idle() const { return std::holds_alternative<Idle>(kind); }
};

// A template page box being dragged on the canvas, in instance points.
struct PageBoxDrag {
  enum class Mode : std::uint8_t { Move, Resize, None };
  std::optional<Rect> rect;
  Mode mode = Mode::None;
  int handle = 0;
  Vec2 grab;  // screen points from the box's top-left corner to the press
};

// The rasterised template page under the instance. `key` is what the image
// was made for; a failed attempt keeps its key so that it is not retried every
// frame.
struct TemplateRaster {
  struct Key {
    std::string path;
    std::uint64_t page = 0;
    std::uint32_t width_bucket = 0;
    Rotation turn = Rotation::R0;
    bool operator==(const Key&) const = default;
  };
  std::optional<platform::TextureInfo> texture;
  std::optional<Key> key;
};

}  // namespace corvane
