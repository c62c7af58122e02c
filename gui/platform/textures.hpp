// Named textures: each name holds at most one texture, replaced, never
// accumulated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::platform {

struct TextureInfo {
  void* id = nullptr;  // the toolkit's texture id; null when the name holds none
  int width = 0;
  int height = 0;
};

class Textures {
public:
  virtual ~Textures() = default;
  // Uploads straight-alpha RGBA pixels under `name`, replacing what it held.
  virtual TextureInfo set(std::string_view name, int width, int height, const std::uint8_t* rgba) = 0;
  virtual TextureInfo get(std::string_view name) const = 0;
  virtual void remove(std::string_view name) = 0;
};

}  // namespace corvane::platform
