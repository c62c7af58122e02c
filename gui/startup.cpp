/*
 * Prepares the process before the window opens: it makes the command-line project path absolute,
 * deletes stale worker files from the preview folder, sets a signal disposition and an allocator
 * limit, and fills in the window's options. The icon is drawn in code. Each pixel averages a 3 × 3
 * grid of samples. Signed distances to rounded boxes put each sample outside the tile, on the page
 * with its cells and crop marks, or on the tile's gradient with the page's shadow and border.
 */
#include "gui/startup.hpp"

#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvane::main {

namespace {

// The workers' files, and the temporaries of the PDF writer that a process
// ended mid-render left beside them.
bool is_stale_preview(std::string_view name) {
  // The "sheet-" prefix covers the sheet preview's sheet-<pid>-<n>.pdf files.
  return name.starts_with("proof-") || name.starts_with("tokens-") || name.starts_with("sheet-") ||
         (name.starts_with(".corvane-") && name.ends_with(".tmp"));
}

struct Rgb {
  double r, g, b;  // fractions of 255
};

Rgb bytes(double r, double g, double b) { return {r / 255, g / 255, b / 255}; }

Rgb towards(Rgb c, Rgb target, double f) {
  return {c.r + (target.r - c.r) * f, c.g + (target.g - c.g) * f, c.b + (target.b - c.b) * f};
}

// Signed distance to a rounded box centred at (cx, cy); negative inside.
double rounded_box(double x, double y, double cx, double cy, double hx, double hy, double r) {
  // Example with the tile's box (hx = hy = 0.48, r = 0.22) at its centre: dx = dy = −0.26, the
  // hypot term is 0, so the distance is −0.26 − 0.22 = −0.48.
  const double dx = std::abs(x - cx) - hx + r;
  const double dy = std::abs(y - cy) - hy + r;
  return std::min(std::max(dx, dy), 0.0) + std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) - r;
}

bool in(double v, double lo, double hi) { return v >= lo && v < hi; }

// The page's two columns by three rows of cells; the first holds three lines
// of text.
Rgb page_colour(double x, double y) {
  const Rgb white = bytes(255, 255, 255);
  constexpr std::array<std::array<double, 2>, 2> cols{{{0.287, 0.487}, {0.513, 0.713}}};
  constexpr std::array<std::array<double, 2>, 3> rows{{{0.202, 0.38333}, {0.40933, 0.59067}, {0.61667, 0.798}}};
  Rgb colour = white;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!in(x, cols[c][0], cols[c][1]) || !in(y, rows[r][0], rows[r][1])) continue;
      colour = bytes(217, 230, 255);
      if (c == 0 && r == 0) {
        colour = bytes(29, 99, 255);
        // Cell-local coordinates: the column is 0.2 wide and the row 0.18133 tall, so u and t each
        // run from 0 to 1 across the first cell.
        const double u = (x - 0.287) / 0.2;
        const double t = (y - 0.202) / 0.18133;
        const bool line = u > 0.12 && ((in(t, 0.18, 0.28) && u < 0.6672) || (in(t, 0.34, 0.44) && u < 0.7736) ||
                                       (in(t, 0.5, 0.6) && u < 0.538));
        if (line) colour = white;
      }
    }
  }
  // Crop marks at the grid's corners, outside its inner rectangle.
  if (!(in(x, 0.293, 0.707) && in(y, 0.208, 0.792))) {
    for (double cx : {0.287, 0.713}) {
      for (double cy : {0.202, 0.798}) {
        // Each mark is a bar 0.006 thick and 0.1 long centred on a grid corner, one horizontal and
        // one vertical.
        const bool mark = (std::abs(y - cy) < 0.003 && std::abs(x - cx) < 0.05) ||
                          (std::abs(y - cy) < 0.05 && std::abs(x - cx) < 0.003);
        if (mark) colour = bytes(107, 124, 155);
      }
    }
  }
  return colour;
}

// The colour of one sample, or nothing outside the tile.
std::optional<Rgb> icon_sample(double x, double y) {
  if (rounded_box(x, y, 0.5, 0.5, 0.48, 0.48, 0.22) > 0) return std::nullopt;
  // Gradient weight from 0 at the top-left corner to 1 at the bottom-right, with y weighing more
  // than x; at (0, 0) the colour is bytes(43, 107, 255).
  const double g = std::min((1.6 * y + x) / 2.6, 1.0);
  Rgb colour = bytes(43 - 32 * g, 107 - 80 * g, 255 - 192 * g);
  const double page = rounded_box(x, y, 0.5, 0.5, 0.265, 0.35, 0.012);
  if (page <= 0) return page_colour(x, y);
  const double shadow = rounded_box(x, y, 0.512, 0.516, 0.265, 0.35, 0.012);
  if (shadow < 0.05) {
    // s is 1 inside the shifted box and falls to 0 at 0.05 outside it; squaring softens the fade,
    // which darkens by at most 45 %.
    const double s = std::clamp(1 - std::max(shadow / 0.05, 0.0), 0.0, 1.0);
    colour = towards(colour, bytes(3, 10, 28), 0.45 * s * s);
  }
  // A band less than 0.006 wide just outside the page's edge is blended 80 % toward the border
  // colour, outlining the page.
  if (page < 0.006) colour = towards(colour, bytes(201, 214, 238), 0.8);
  return colour;
}

std::uint8_t channel(double mean) { return static_cast<std::uint8_t>(std::clamp(std::round(mean * 255), 0.0, 255.0)); }

}  // namespace

Path project_argument(std::string_view argument) {
  std::error_code no_working_directory;
  const auto whole = std::filesystem::absolute(std::filesystem::path(argument), no_working_directory);
  if (no_working_directory) return Path(argument);
  return whole.string();
}

void sweep_preview_folder() {
  std::error_code error;
  const auto temp = std::filesystem::temp_directory_path(error);
  if (error) return;
  sweep_preview_folder(temp / "corvane-preview");
}

void sweep_preview_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  // A failed remove does not stop the sweep: the next increment clears or replaces its error, and
  // only an error from iterating ends the loop.
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const std::string name = entries->path().filename().string();
    if (is_stale_preview(name)) std::filesystem::remove(entries->path(), error);
  }
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

void limit_allocator_arenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
#endif
}

platform::WindowOptions window_options() {
  platform::WindowOptions options;
  options.title = "corvane";
  options.class_name = "corvane";
  options.width = 1440;
  options.height = 900;
  options.min_width = 980;
  options.min_height = 640;
  options.icon_size = icon_size;
  options.icon = window_icon;
  return options;
}

std::vector<std::uint8_t> window_icon() {
  std::vector<std::uint8_t> pixels(std::size_t{icon_size} * icon_size * 4, 0);
  for (int py = 0; py < icon_size; ++py) {
    for (int px = 0; px < icon_size; ++px) {
      Rgb sum{0, 0, 0};
      int counted = 0;
      for (int sy = 0; sy < 3; ++sy) {
        for (int sx = 0; sx < 3; ++sx) {
          // Samples sit at the centres of a 3 × 3 grid in each pixel, scaled by 768 = 3 × 256 into
          // the unit square, y down from the top.
          const double x = (3.0 * px + sx + 0.5) / 768;
          const double y = (3.0 * py + sy + 0.5) / 768;
          if (auto c = icon_sample(x, y)) {
            sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b};
            ++counted;
          }
        }
      }
      if (counted == 0) continue;
      std::uint8_t* out = &pixels[(std::size_t(py) * icon_size + px) * 4];
      // The colour is the mean of the samples on the tile only, so edge pixels keep their full
      // colour and coverage goes into alpha: 6 of 9 samples give alpha 6 / 9 × 255 = 170.
      out[0] = channel(sum.r / counted);
      out[1] = channel(sum.g / counted);
      out[2] = channel(sum.b / counted);
      out[3] = static_cast<std::uint8_t>(std::lround(counted / 9.0 * 255));
    }
  }
  return pixels;
}

}  // namespace corvane::main
