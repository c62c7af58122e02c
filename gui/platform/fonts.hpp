// The font registry: font data by name, families as fallback chains of font
// data, and the toolkit fonts built from them at the sizes asked for.
//
// Building a font atlas takes a tenth of a second or more, so only the first
// atlas is built on the GUI thread (before the first frame). Everything asked
// for before that frame is built on a worker into the toolkit's own atlas,
// which replaces the first between two frames: the interface's fonts all
// live there. A size or face asked for later is built on a worker into a
// small atlas of its own, holding only the sizes of one family asked for in
// the same frame, and uploaded as a texture of its own between two frames; a
// rebuild of the whole set would make every new face wait for all the others. Until a pair
// lands the nearest font already built stands in. Small atlases that nothing
// asked for in a while are dropped, so memory follows what is drawn.
//
// The toolkit draws glyphs from the texture on top of a draw list's stack:
// `ImGui::PushFont` puts the font's atlas there, text drawn straight into a
// draw list with a font asked for after the start needs `FontTexture`.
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

struct ImDrawList;
struct ImFont;
struct ImFontAtlas;

namespace corvane::platform {

class Textures;

// The toolkit's own families, and the name of its built-in font's data.
inline constexpr std::string_view proportional = "proportional";
inline constexpr std::string_view monospace = "monospace";
inline constexpr std::string_view builtin = "builtin";

struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // empty: the toolkit's built-in font
  int face_index = 0;
};

// How long small atlases are kept: one none of whose fonts was asked for in
// `unused_frames` frames is dropped, and beyond `most_atlases` the least
// recently asked for go first.
struct Retention {
  int unused_frames = 600;
  std::size_t most_atlases = 24;
};

// One small atlas as the retention sees it: how many pairs it still draws
// and the last frame any of them was asked for.
struct AtlasUse {
  int id = 0;
  int pairs = 0;
  int last_asked = 0;
};

// The ids of the atlases to drop at frame `now`: those no pair is drawn from
// any more, those unused for longer than the retention keeps them, and the
// least recently asked for beyond the most it keeps.
std::vector<int> atlases_to_drop(const std::vector<AtlasUse>& atlases, int now, const Retention& retention);

class Fonts {
public:
  // Starts with the toolkit's built-in font as the only data ("builtin") and
  // the two families "proportional" and "monospace" made of it.
  Fonts();
  // Waits for builds still running: they cannot be stopped half-way.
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
  void set_retention(Retention retention) { retention_ = retention; }
  // Pixels per point of the screen the fonts are shown on (1 until set).
  // Sizes stay in points; each font is built at its size times this, and
  // scaled back by it, so text measures in points but has a glyph for every
  // pixel it covers. A new scale builds every font again (the old ones draw
  // meanwhile), and builds started before it are let go.
  void set_scale(float pixels_per_point);
  float scale() const { return scale_; }

  // The built font of a family at a size in points. A pair not built yet is
  // noted for the next build and the nearest built font of the family, else
  // of its stand-in family, else the toolkit atlas's first font, stands in
  // until then (null before the first build). The first pair asked for
  // becomes the toolkit atlas's first font, the toolkit's default. An unknown
  // family is built from "proportional". Fonts live until the next `update`:
  // ask again each frame, keep no pointer.
  ImFont* get(std::string_view family, float size);

  // The host's side, on the GUI thread, with the toolkit's atlas pointer
  // (`ImGuiIO::Fonts`) as `slot`.
  // Wakes the loop when a build on the worker is done.
  void set_waker(Waker waker) { waker_ = std::move(waker); }
  // Builds the first pair asked for (the default font) into `slot` at once,
  // before the first frame, and everything else asked for so far on the
  // worker into the next toolkit atlas.
  void build_now(ImFontAtlas*& slot);
  // Between frames: takes in finished builds (true: a new toolkit atlas is
  // in `slot`, the host uploads its texture, the old one and its fonts are
  // gone; a small atlas is uploaded into `textures` here), drops the small
  // atlases the retention lets go, and starts a build of the pairs asked for
  // that no atlas holds or is building.
  bool update(ImFontAtlas*& slot, Textures& textures);
  // Gives `slot` back the atlas it held before the first build, so that the
  // toolkit can destroy its context; waits for running builds.
  void detach(ImFontAtlas*& slot);
  // Whether the next `update` has anything to take in or start; a build
  // still running is not counted (its end wakes the loop).
  bool dirty() const;
  // Whether a build runs on a worker.
  bool building() const { return !running_.empty(); }
  // Waits until every running build is done (`update` still has to take
  // them in); false when they were not done in time.
  bool wait_built(std::chrono::milliseconds timeout) const;
  // The toolkit's atlas (null before the first build), how many atlases
  // were taken in so far, and every atlas drawn from, the toolkit's first.
  ImFontAtlas* atlas() const { return atlas_.get(); }
  int generation() const { return generation_; }
  std::vector<const ImFontAtlas*> atlases() const;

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
    float scale = 1;  // pixels per point it was built at
  };
  struct Job;

private:
  struct KeyView {
    std::string_view family;
    float size;
  };
  // Where a pair asked for stands: its font once built, and in which atlas
  // (the toolkit's is 0, small ones count up from 1).
  struct Pair {
    ImFont* font = nullptr;
    int atlas = 0;
    int last_asked = 0;
    bool building = false;
    bool toolkit = false;  // being built into the toolkit atlas
    bool failed = false;   // its texture could not be uploaded: it stays stood in for
  };
  struct Small {
    int id = 0;
    std::string texture;
    Built built;
  };
  struct Running {
    std::shared_ptr<Job> job;
    std::thread thread;
    bool toolkit = false;  // builds the next toolkit atlas
  };
  ImFont* stand_in(std::string_view family, float size, bool toolkit_only) const;
  std::string_view resolved(std::string_view family) const;
  bool in_use_as_family(std::string_view name) const;
  bool in_use(std::string_view data_name) const;
  ImFont* nearest(std::string_view family, float size, bool toolkit_only) const;
  void ask_for_default();
  std::vector<Face> plan(const std::vector<Key>& keys) const;
  void take_toolkit(Built built, ImFontAtlas*& slot);
  void take_small(Built built, Textures& textures);
  void drop_unused(Textures& textures);
  void start_build(std::vector<Key> keys, bool toolkit);
  void start_builds();
  void finish_jobs();

  std::map<std::string, FontData, std::less<>> data_;
  std::map<std::string, std::vector<std::string>, std::less<>> families_;
  std::map<std::string, std::string, std::less<>> stand_ins_;
  std::map<Key, Pair, KeyLess> pairs_;
  std::vector<Key> pending_;  // asked for, in order, and in no atlas or build
  float scale_ = 1;
  bool changed_ = false;      // data or chains of pairs asked for changed since the last toolkit build
  std::unique_ptr<ImFontAtlas> atlas_;
  ImFontAtlas* toolkit_own_ = nullptr;  // what the slot held before the first build
  std::vector<Small> small_;
  Retention retention_;
  int frame_ = 0;  // counts updates
  int next_small_ = 1;
  int generation_ = 0;
  Waker waker_;
  std::vector<Running> running_;
};

// Binds the texture of `font`'s atlas to `draw` while it lives, for glyphs
// drawn straight into the draw list (`AddText`, `RenderChar`); nothing when
// the draw list already draws from it, or without a font.
class FontTexture {
public:
  FontTexture(ImDrawList& draw, const ImFont* font);
  ~FontTexture();
  FontTexture(const FontTexture&) = delete;
  FontTexture& operator=(const FontTexture&) = delete;

private:
  ImDrawList& draw_;
  bool pushed_ = false;
};

// Builds an atlas of `faces` at `scale` pixels per point with the FreeType builder, reading the faces'
// bytes and writing only the new atlas, so any thread may run it. One thing
// outside is touched: the toolkit's allocator (thread-safe malloc) counts its
// allocations in the current context's `MetricsActiveAllocations`, a plain
// int nothing here reads, so a count may be lost; the context must outlive
// the build, which is why the hosts detach the registry before destroying
// it. The builder's own failure (an atlas too large, say) gives the built-in
// font at every size, which keeps the editor usable.
Fonts::Built build_atlas(const std::vector<Fonts::Face>& faces, float scale = 1);

// Sizes in points are kept within 1..max_font_size; draw larger text by scaling.
inline constexpr float max_font_size = 128;

// The glyph ranges every face is built with: Basic Latin through Geometric
// Shapes (Latin-1, Latin Extended-A/B, Greek, Cyrillic, General Punctuation,
// Currency, Arrows, Mathematical Operators, Miscellaneous Technical, Geometric
// Shapes), zero-terminated pairs.
const std::uint16_t* glyph_ranges();

}  // namespace corvane::platform
