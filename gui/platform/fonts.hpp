// The font registry: font data by name, families as fallback chains of font
// data, and the toolkit fonts built from them at the sizes asked for.
//
// Building a font atlas takes a tenth of a second or more, so only the first
// atlas is built on the GUI thread (before the first frame). A size or face
// asked for later is built, with everything the drawing atlas holds, into a
// new atlas on a worker thread while the current one keeps drawing; the host
// swaps the new atlas in between two frames and uploads its texture. Until
// then the nearest font already built stands in.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "gui/platform/host.hpp"

struct ImFont;
struct ImFontAtlas;

namespace corvane::platform {

// The toolkit's own families, and the name of its built-in font's data.
inline constexpr std::string_view proportional = "proportional";
inline constexpr std::string_view monospace = "monospace";
inline constexpr std::string_view builtin = "builtin";

struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // empty: the toolkit's built-in font
  int face_index = 0;
};

class Fonts {
public:
  // Starts with the toolkit's built-in font as the only data ("builtin") and
  // the two families "proportional" and "monospace" made of it.
  Fonts();
  // Waits for a build still running: it cannot be stopped half-way.
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Adds or replaces font data; false, and nothing added, when the bytes do
  // not hold a face at `face_index`.
  bool add_data(std::string name, FontData data);
  bool has_data(std::string_view name) const;
  // Names the chain of a family; names without data are skipped when built.
  void set_family(std::string name, std::vector<std::string> chain);
  // The chain of a family, or null.
  const std::vector<std::string>* family(std::string_view name) const;
  const std::map<std::string, std::vector<std::string>, std::less<>>& families() const { return families_; }
  // The family whose nearest built size draws `family` while none of its own
  // sizes is built ("proportional" unless named here).
  void set_stand_in(std::string family, std::string stand_in);

  // The built font of a family at a size in points. A pair not built yet is
  // noted for the next build and the nearest built font of the family, else
  // of its stand-in family, else the atlas's first font, stands in until then
  // (null before the first build). The first pair asked for becomes the
  // atlas's first font, the toolkit's default. An unknown family is built from
  // "proportional". Fonts live until the next swap: ask again each frame,
  // keep no pointer.
  ImFont* get(std::string_view family, float size);

  // The host's side, on the GUI thread, with the toolkit's atlas pointer
  // (`ImGuiIO::Fonts`) as `slot`.
  // Wakes the loop when a build on the worker is done.
  void set_waker(Waker waker) { waker_ = std::move(waker); }
  // Builds the first pair asked for (the default font) into `slot` at once,
  // before the first frame, and everything else on the worker.
  void build_now(ImFontAtlas*& slot);
  // Between frames: swaps a finished build into `slot` (true: the host
  // uploads its texture; the old atlas and its fonts are gone), and starts a
  // build when pairs were asked for that no atlas holds or is building.
  bool update(ImFontAtlas*& slot);
  // Gives `slot` back the atlas it held before the first build, so that the
  // toolkit can destroy its context; waits for a running build.
  void detach(ImFontAtlas*& slot);
  // Whether the next `update` has anything to swap in or start; a build
  // still running is not counted (its end wakes the loop).
  bool dirty() const;
  // Whether a build runs on the worker.
  bool building() const { return job_ != nullptr; }
  // Waits until the running build, if any, is done (`update` still has to
  // swap it in); false when it was not done in time.
  bool wait_built(std::chrono::milliseconds timeout) const;
  // The atlas the toolkit draws with (null before the first build) and how
  // many atlases were swapped in so far.
  ImFontAtlas* atlas() const { return atlas_.get(); }
  int generation() const { return generation_; }

  struct Key {
    std::string family;
    float size;
  };
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return std::pair<std::string_view, float>(a.family, a.size) < std::pair<std::string_view, float>(b.family, b.size);
    }
  };
  // One family at one size and the font data of its chain, earlier faces first.
  struct Face {
    Key key;
    std::vector<FontData> chain;
  };
  struct Built {
    std::unique_ptr<ImFontAtlas> atlas;
    std::map<Key, ImFont*, KeyLess> fonts;
  };
  struct Job;

private:
  struct KeyView {
    std::string_view family;
    float size;
  };
  ImFont* stand_in(std::string_view family, float size) const;
  std::string_view resolved(std::string_view family) const;
  bool in_use_as_family(std::string_view name) const;
  bool in_use(std::string_view data_name) const;
  ImFont* nearest(std::string_view family, float size) const;
  void ask_for_default();
  std::vector<Face> plan() const;
  void take(Built built, ImFontAtlas*& slot);
  void start_build();
  void finish_job();

  std::map<std::string, FontData, std::less<>> data_;
  std::map<std::string, std::vector<std::string>, std::less<>> families_;
  std::map<std::string, std::string, std::less<>> stand_ins_;
  // The pairs the drawing atlas holds, and every pair asked for in order.
  std::map<Key, ImFont*, KeyLess> built_;
  std::vector<Key> wanted_;
  std::size_t wanted_in_build_ = 0;  // how many of `wanted_` the atlas or the running build holds
  bool changed_ = true;              // data or chains changed since the last build started
  std::unique_ptr<ImFontAtlas> atlas_;
  ImFontAtlas* toolkit_own_ = nullptr;  // what the slot held before the first build
  int generation_ = 0;
  Waker waker_;
  std::shared_ptr<Job> job_;
  std::thread worker_;
};

// Builds an atlas of `faces` with the FreeType builder, reading the faces'
// bytes and writing only the new atlas, so any thread may run it. One thing
// outside is touched: the toolkit's allocator (thread-safe malloc) counts its
// allocations in the current context's `MetricsActiveAllocations`, a plain
// int nothing here reads, so a count may be lost; the context must outlive
// the build, which is why the hosts detach the registry before destroying
// it. The builder's own failure (an atlas too large, say) gives the built-in
// font at every size, which keeps the editor usable.
Fonts::Built build_atlas(const std::vector<Fonts::Face>& faces);

// Sizes are kept within 1..max_font_size; draw larger text by scaling.
inline constexpr float max_font_size = 128;

// The glyph ranges every face is built with: Basic Latin through Geometric
// Shapes (Latin-1, Latin Extended-A/B, Greek, Cyrillic, General Punctuation,
// Currency, Arrows, Mathematical Operators, Miscellaneous Technical, Geometric
// Shapes), zero-terminated pairs.
const std::uint16_t* glyph_ranges();

}  // namespace corvane::platform
