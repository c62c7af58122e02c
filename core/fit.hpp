// Text fitting: a block's rendered lines turned into placed glyph runs inside
// its box, shrunk, clipped and aligned as the block asks.
//
// Inside a block x runs right from its left edge and y down from its top
// edge; a line's y is its baseline. Lengths are in points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/font/font.hpp"
#include "core/model/model.hpp"
#include "core/report.hpp"
#include "core/text.hpp"

namespace corvane {

// The fonts one block may use: its own font (index 0), its fallback fonts,
// and the faces its style tags name. Font indices elsewhere point in here.
struct Shaper {
  using StyleKey = std::tuple<std::string, bool, bool>;  // family key, bold, italic

  std::vector<SharedFont> fonts;
  std::string family;                // family key of the block font's family
  std::vector<std::size_t> fallbacks;
  std::map<StyleKey, std::size_t> styles;
  std::size_t primary = 0;           // its metrics stand in for empty lines

  // The caller leaves the block font out of the fallbacks.
  Shaper(SharedFont font, std::vector<SharedFont> fallback_fonts);

  // Registers the face for a family and style; the first registered wins.
  void add(std::string_view family_name, bool bold, bool italic, SharedFont font);

  struct Found {
    std::size_t font = 0;
    Glyph glyph;
  };
  // The glyph of a character in a piece's font, else in the first fallback
  // that has it; nothing when none has it.
  std::optional<Found> find_glyph(std::size_t font, char32_t ch) const;
  // Pair kerning in a face, em.
  double kern(std::size_t font, std::uint16_t left, std::uint16_t right) const;
  // The face of the block's own family in a style.
  std::size_t own_family_font(bool bold, bool italic) const;

  // Keeps this shaper's answers in the tables of `other` when both have the
  // same faces in the same places, and so the same answers: the blocks of one
  // font then share one set of tables. Asked once every face is added. The
  // shapers then stay on one thread together; a copy of either starts with
  // empty tables of its own.
  void share_tables(const Shaper& other);

private:
  // Record after record the same characters come back, and each question to
  // a face costs a hash lookup: the answers are kept here in flat tables. They
  // change through const references, as the faces' own caches do: a shaper
  // stays on one thread.
  struct FoundEntry {
    double advance = 0;
    std::uint16_t font = 0;
    std::uint16_t gid = 0;
    enum class State : std::uint8_t { Unknown, Found, Missing } state = State::Unknown;
  };
  struct KernEntry {
    std::uint32_t pair = 0;
    bool known = false;
    double value = 0;
  };
  // Both tables start small and grow with what the text asks, so that a
  // project of many short blocks does not pay for a full table per block.
  static constexpr char32_t kept_chars = 0x800;  // Latin, Greek, Cyrillic, Hebrew, Arabic
  static constexpr std::size_t first_found_size = 128;
  static constexpr unsigned first_kern_bits = 6;  // 64 slots
  static constexpr unsigned most_kern_bits = 10;  // 1024 slots
  struct KernTable {
    std::vector<KernEntry> slots;  // by a hash of the pair; a newer pair takes the slot
    unsigned bits = 0;
    std::size_t misses = 0;  // since the table last grew
  };
  struct Tables {
    std::vector<std::vector<FoundEntry>> found;  // by piece font, then character
    std::vector<KernTable> kerns;                // by face
  };
  // Shared only through share_tables: a copy starts with empty tables of its
  // own, which fill again as it is asked.
  class TablesHandle {
  public:
    TablesHandle() : tables(std::make_shared<Tables>()) {}
    TablesHandle(const TablesHandle&) : TablesHandle() {}
    TablesHandle& operator=(const TablesHandle&) {
      tables = std::make_shared<Tables>();
      return *this;
    }
    TablesHandle(TablesHandle&&) noexcept = default;
    TablesHandle& operator=(TablesHandle&&) noexcept = default;
    std::shared_ptr<Tables> tables;
  };
  TablesHandle tables_;
  mutable std::array<std::optional<std::size_t>, 4> own_styles_;  // by bold × 2 + italic
};

struct GlyphItem {
  double adjust = 0;  // space after the glyph (kerning, justification), in em of the run's size
  std::uint16_t gid = 0;
  bool mark = false;  // a combining mark, drawn over or under the glyph before it
  float rise = 0;     // a mark's height over the baseline, in em of the run's size
};

// Consecutive glyphs of a line sharing font, size, colour, underline and origin.
struct Run {
  Color color;
  std::vector<GlyphItem> glyphs;
  std::size_t font = 0;
  double size = 0;   // scaled, points
  double x = 0;      // from the start of the line
  double width = 0;
  bool underline = false;
  bool from_field = false;
};

struct LaidLine {
  std::vector<Run> runs;
  std::string text;  // as shaped ('?' for replacements), trailing white space dropped
  double x = 0;      // alignment offset from the block's left edge
  double y = 0;      // baseline below the block's top edge
  double width = 0;  // without trailing white space, justification included
  double ascent = 0;
  double descent = 0;  // negative below the baseline
};

// A character as it was shaped, for the glyphs a job must embed.
struct ShapedGlyph {
  std::size_t font = 0;
  std::uint16_t gid = 0;
  char32_t ch = 0;
  bool operator==(const ShapedGlyph&) const = default;
};

struct Fitted {
  bool shrunk = false;
  double size = 0;  // the block's nominal size
  std::vector<SharedFont> fonts;
  std::vector<LaidLine> lines;      // top to bottom; lines dropped by clipping are absent
  std::vector<ShapedGlyph> glyphs;  // every shaped character, dropped lines and trailing spaces included
  double final_size = 0;
  double scale = 1;
  std::uint64_t clipped = 0;
  // Taller than the box and drawn past it: under the overflow policy, or
  // under shrink at the smallest size allowed.
  bool overflowed = false;
};

namespace fit {

// The Shaper's style-map key of a family name: trimmed, ASCII lower-cased,
// without ' ', '-' and '_' ('.' stays).
std::string family_key(std::string_view name);

// UAX #14 break opportunities of a text as character indices, each where a
// new line may begin, the end of the text included.
std::vector<std::size_t> break_positions(std::string_view text);

// How much of a Fitted a caller needs: everything, or only what drawing
// reads (the runs and places of the lines, their sizes and scale), without
// the glyph list, the lines' text and the faces, which cost a copy per fit.
enum class FitDetail { Full, Drawing };

// Fits a block's lines into its box. Nothing only when the overflow policy is
// error and the text does not fit. Warnings name record 0; the caller fills in
// the record.
std::optional<Fitted> fit(const Block& block, const std::vector<Line>& lines, const Shaper& shaper,
                          std::vector<Warning>& warnings, FitDetail detail = FitDetail::Full);

// Appends the glyphs `fit` would give in Fitted::glyphs, found by shaping
// alone, without laying out: all that a caller collecting the glyphs to embed
// needs when the text cannot fail to fit.
void append_shaped_glyphs(const Block& block, const std::vector<Line>& lines, const Shaper& shaper,
                          std::vector<Warning>& warnings, std::vector<ShapedGlyph>& glyphs);

}  // namespace fit

}  // namespace corvane
