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
#include "gui/platform/channel.hpp"
#include "gui/platform/textures.hpp"
#include "gui/raster.hpp"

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

// The rasterised template page under the instance, made on a worker thread.
// `key` is the picture wanted; `shown` what the texture was made for, which
// may be another width bucket of the same page: it is shown scaled until the
// wanted one arrives. A failed attempt keeps its key and is not retried.
struct TemplateRaster {
  struct Key {
    std::string path;
    std::uint64_t page = 0;
    std::uint32_t width_bucket = 0;
    Rotation turn = Rotation::R0;
    bool operator==(const Key&) const = default;
    // The same picture at any width.
    bool same_page(const Key& other) const { return path == other.path && page == other.page && turn == other.turn; }
  };
  struct Pending {
    Key key;
    platform::Receiver<Result<raster::Image>> result;
    bool superseded = false;  // the template was loaded again since: not shown
  };
  std::optional<platform::TextureInfo> texture;  // "template"
  std::optional<Key> shown;
  std::optional<Key> key;
  std::optional<Pending> pending;
  bool failed = false;  // making `key` failed
};

}  // namespace corvane
