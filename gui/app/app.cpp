/*
 * Builds the first application state from the host and an optional project path, applies start-up
 * view tokens from the CV_VIEW environment variable, and offers small queries plus the zoom step.
 * create sets appearance and fonts before the theme is applied, then loads the document, falling
 * back to the starter project with an error status when opening fails. The swatch library,
 * template and data load next, and only then the view tokens, so that tokens such as select= or
 * record= act on the loaded document. The live layout is started last. Tokens are split at commas,
 * trimmed and applied in turn, so a later token overrides an earlier one that sets the same field.
 */
#include "gui/app/app.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/utf8.hpp"
#include "gui/app/interface_fonts.hpp"
#include "gui/canvas/live_layout.hpp"
#include "gui/theme.hpp"

namespace corvane {

namespace {

// Gives an empty view when the text is all blanks, otherwise the span from the first to the last
// non-blank; " 2 " becomes "2".
std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole token must parse, so "1.5x" fails because the parse stops at 'x'; unlike whole_number,
// no leading '+' is stripped, and std::from_chars rejects it.
std::optional<float> decimal(std::string_view text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "nan" and "inf" read as numbers, and no view can be at either.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

void apply_view_token(App& app, std::string_view token) {
  struct Simple {
    std::string_view token;
    void (*apply)(App&);
  };
  // Tokens without an argument, each setting one field. A token that matches none of these falls
  // through to the prefixed forms below and is ignored if none of those matches either.
  static constexpr Simple simple[] = {
      {"template", [](App& a) { a.sidebar_tab = SidebarTab::Template; }},
      {"data", [](App& a) { a.sidebar_tab = SidebarTab::Data; }},
      {"layout", [](App& a) { a.sidebar_tab = SidebarTab::Layout; }},
      {"snap", [](App& a) { a.sidebar_tab = SidebarTab::Snap; }},
      {"instance", [](App& a) { a.view = ViewMode::Instance; }},
      {"sheet", [](App& a) { a.view = ViewMode::Sheet; }},
      {"back", [](App& a) { a.side = 1; }},
      {"block", [](App& a) { a.inspector_tab = InspectorTab::Block; }},
      {"barcode", [](App& a) { a.inspector_tab = InspectorTab::Barcode; }},
      {"images", [](App& a) { a.inspector_tab = InspectorTab::Images; }},
      {"boxes", [](App& a) { a.show_page_boxes = true; }},
  };
  for (const auto& s : simple) {
    // The first exact match applies and ends the call; returning the void result of apply is
    // allowed.
    if (token == s.token) return s.apply(app);
  }
  if (token.starts_with("select=")) {
    // An unreadable number clears the selection rather than keeping it ("select=x" gives none).
    // The index is not checked against the blocks; selected_block guards against that later.
    const auto n = app::whole_number(token.substr(7));
    app.selection = n ? std::optional<std::size_t>(*n) : std::nullopt;
  } else if (token.starts_with("edit=")) {
    // Selects the block, opens an inline session on it and turns the data preview off; an
    // unreadable number changes nothing.
    if (const auto n = app::whole_number(token.substr(5))) {
      app.selection = *n;
      app.inline_edit = InlineSession{*n};
      app.data_preview = false;
    }
  } else if (token.starts_with("record=")) {
    // An unreadable record number falls back to record 0.
    app.record = app::whole_number(token.substr(7)).value_or(0);
  } else if (token.starts_with("zoom=")) {
    // The zoom is only stored and is applied when the instance fit countdown runs out. An invalid
    // value leaves it unset.
    if (const auto f = decimal(token.substr(5))) app.start_zoom = *f;
  }
}

}  // namespace

namespace app {

// A single '+' is stripped, so "+" alone becomes empty and gives none. std::from_chars rejects '-'
// for an unsigned type, and values above 2^64−1 fail as out of range.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Each pass applies the text up to the next comma. When no comma is left, substr(0, npos) takes
// the rest and the loop ends. "data, zoom=2" applies "data" and then "zoom=2". Empty pieces from
// ",," trim to nothing and match no token.
void apply_view_tokens(App& app, std::string_view tokens) {
  while (true) {
    const auto comma = tokens.find(',');
    apply_view_token(app, trim(tokens.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    tokens.remove_prefix(comma + 1);
  }
}

}  // namespace app

App App::create(platform::Host& host, const std::optional<Path>& path) {
  App app;
  app.waker = host.waker();
  // Any appearance other than Light counts as dark.
  app.dark = host.appearance() != platform::Appearance::Light;
  // The interface fonts are registered and handed to the theme before the palette is applied.
  app::register_interface_fonts(host.fonts());
  theme::use_fonts(&host.fonts());
  theme::apply(Palette::make(app.dark));

  if (!path) {
    app.doc = Doc::starter();
    app.status = "drag a rectangle on the canvas to place a text block";
  } else if (auto opened = Doc::open(*path)) {
    app.doc = std::move(*opened);
    app.status = "opened " + utf8::lossy(*path);
  } else {
    app.doc = Doc::starter();
    app.status = "error: " + opened.error().text();
  }

  app.swatches = swatches::load_library();
  app.display_unit = app.doc.project.display_unit;
  app.load_template();
  app.load_data();

  // An unset variable, or one that is not valid UTF-8, is skipped.
  if (const char* tokens = std::getenv("CV_VIEW"); tokens && utf8::valid(tokens)) app::apply_view_tokens(app, tokens);
  // The layout runs after the tokens so that it sees the view they chose.
  canvas::lay_out_ahead(app);
  return app;
}

// The project's own instance size takes precedence; otherwise the template page size is used,
// which may itself be none.
std::optional<Size> App::instance_size() const {
  if (doc.project.instance) return doc.project.instance;
  return template_page_size;
}

const Block* App::selected_block() const {
  // A stale or out-of-range selection gives null instead of indexing past the end.
  if (!selection || *selection >= doc.project.blocks.size()) return nullptr;
  return &doc.project.blocks[*selection];
}

bool App::refuses_text(std::string_view block_id, std::uint64_t bytes) {
  // The limit is inclusive: exactly max_block_text bytes are accepted.
  if (bytes <= model::max_block_text) return false;
  status = "error: " + fmt::escape_controls(model::text_too_long(block_id, bytes));
  return true;
}

// Pan and zoom belong to the active view. The anchor m is the canvas centre, or the origin when
// the canvas has no area yet.
void App::zoom_by(float factor) {
  const bool sheet = view == ViewMode::Sheet;
  Vec2& pan = sheet ? sheet_pan : instance_pan;
  float& zoom = sheet ? sheet_zoom : instance_zoom;
  const bool has_canvas = canvas_rect.width() > 0 && canvas_rect.height() > 0;
  const Vec2 m = has_canvas ? Vec2{(canvas_rect.min.x + canvas_rect.max.x) / 2, (canvas_rect.min.y + canvas_rect.max.y) / 2}
                            : Vec2{0, 0};
  const float old = zoom;
  // For example, zoom 12 with factor 2 is clamped to 16.
  const float next = std::clamp(old * factor, 0.05f, 16.0f);
  // The document point under m stays under m.
  pan.x += ((m.x - pan.x) / next - (m.x - pan.x) / old) * next;
  pan.y += ((m.y - pan.y) / next - (m.y - pan.y) / old) * next;
  zoom = next;
}

}  // namespace corvane
