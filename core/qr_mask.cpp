#include "core/qr_mask.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>

namespace corvane::qr {

namespace {

// The weights of the four penalty rules: runs of one colour, 2 × 2 blocks,
// finder-like patterns, and the balance of dark and light.
constexpr long weight_run = 3;
constexpr long weight_block = 3;
constexpr long weight_finder = 40;
constexpr long weight_balance = 10;

struct Map {
  int size = 0;
  std::vector<std::uint8_t> cells;

  void mark(int x0, int y0, int width, int height) {
    for (int y = std::max(y0, 0); y < std::min(y0 + height, size); ++y)
      for (int x = std::max(x0, 0); x < std::min(x0 + width, size); ++x) cells[std::size_t(y * size + x)] = 1;
  }
};

// Centres of the alignment patterns along one axis.
std::vector<int> alignment_centres(int version) {
  if (version == 1) return {};
  const int count = version / 7 + 2;
  const int size = 17 + 4 * version;
  const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> centres(static_cast<std::size_t>(count));
  centres[0] = 6;
  for (int i = count - 1, at = size - 7; i >= 1; --i, at -= step) centres[std::size_t(i)] = at;
  return centres;
}

// The modules that no mask touches: finders with their separators, timing
// lines, alignment patterns, format and version information.
std::vector<std::uint8_t> function_modules(int version) {
  const int n = 17 + 4 * version;
  Map map{n, std::vector<std::uint8_t>(std::size_t(n * n), 0)};
  map.mark(6, 0, 1, n);
  map.mark(0, 6, n, 1);
  map.mark(0, 0, 9, 9);  // a finder, and the format bits beside it
  map.mark(n - 8, 0, 8, 9);
  map.mark(0, n - 8, 9, 8);
  if (version >= 7) {
    map.mark(n - 11, 0, 3, 6);
    map.mark(0, n - 11, 6, 3);
  }
  const std::vector<int> centres = alignment_centres(version);
  const std::size_t last = centres.size() - 1;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    for (std::size_t j = 0; j < centres.size(); ++j) {
      const bool on_finder = (i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0);
      if (!on_finder) map.mark(centres[i] - 2, centres[j] - 2, 5, 5);
    }
  }
  return std::move(map.cells);
}

int level_bits(EcLevel level) {
  switch (level) {
    case EcLevel::Low: return 1;
    case EcLevel::Medium: return 0;
    case EcLevel::Quartile: return 3;
    case EcLevel::High: return 2;
  }
  return 0;
}

// The 15 format bits: level and mask with their BCH check bits, XOR-masked.
int format_bits(EcLevel level, int mask) {
  const int data = level_bits(level) << 3 | mask;
  int remainder = data;
  for (int i = 0; i < 10; ++i) remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
  return (data << 10 | remainder) ^ 0x5412;
}

void draw_format_bits(Grid& grid, EcLevel level, int mask) {
  const int n = grid.size;
  const int bits = format_bits(level, mask);
  const auto set = [&](int x, int y, int bit) { grid.dark[std::size_t(y * n + x)] = std::uint8_t((bits >> bit) & 1); };
  for (int i = 0; i <= 5; ++i) set(8, i, i);
  set(8, 7, 6);
  set(8, 8, 7);
  set(7, 8, 8);
  for (int i = 9; i < 15; ++i) set(14 - i, 8, i);
  for (int i = 0; i < 8; ++i) set(n - 1 - i, 8, i);
  for (int i = 8; i < 15; ++i) set(8, n - 15 + i, i);
  grid.dark[std::size_t((n - 8) * n + 8)] = 1;
}

template <class Flips>
void flip_data(Grid& grid, const std::vector<std::uint8_t>& function, Flips flips) {
  const int n = grid.size;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::size_t i = std::size_t(y * n + x);
      if (!function[i] && flips(x, y)) grid.dark[i] ^= 1;
    }
  }
}

// Applying a mask twice undoes it.
void apply_mask(Grid& grid, const std::vector<std::uint8_t>& function, int mask) {
  switch (mask) {
    case 0: return flip_data(grid, function, [](int x, int y) { return (x + y) % 2 == 0; });
    case 1: return flip_data(grid, function, [](int, int y) { return y % 2 == 0; });
    case 2: return flip_data(grid, function, [](int x, int) { return x % 3 == 0; });
    case 3: return flip_data(grid, function, [](int x, int y) { return (x + y) % 3 == 0; });
    case 4: return flip_data(grid, function, [](int x, int y) { return (x / 3 + y / 2) % 2 == 0; });
    case 5: return flip_data(grid, function, [](int x, int y) { return x * y % 2 + x * y % 3 == 0; });
    case 6: return flip_data(grid, function, [](int x, int y) { return (x * y % 2 + x * y % 3) % 2 == 0; });
    default: return flip_data(grid, function, [](int x, int y) { return ((x + y) % 2 + x * y % 3) % 2 == 0; });
  }
}

// The run lengths met along one row or column, the latest first; the light
// border around the symbol counts as one run as long as the line.
class Runs {
public:
  explicit Runs(int border) : border_(border) {}

  void push(int length) {
    if (lengths_[0] == 0) length += border_;
    std::copy_backward(lengths_.begin(), lengths_.end() - 1, lengths_.end());
    lengths_[0] = length;
  }

  // Dark-light-dark-light-dark in 1:1:3:1:1 ending at the latest light run,
  // with light four times as wide on one side and at least as wide on the
  // other: 0, 1 or 2 such patterns, one per side that has the wide light.
  int finder_patterns() const {
    const int m = lengths_[1];
    const bool core = m > 0 && lengths_[2] == m && lengths_[3] == m * 3 && lengths_[4] == m && lengths_[5] == m;
    return (core && lengths_[0] >= m * 4 && lengths_[6] >= m ? 1 : 0) +
           (core && lengths_[6] >= m * 4 && lengths_[0] >= m ? 1 : 0);
  }

private:
  int border_;
  std::array<int, 7> lengths_{};
};

// The run and finder penalties of the n modules from `first`, `step` apart.
long line_penalty(const std::uint8_t* first, std::size_t step, int n) {
  long score = 0;
  Runs runs(n);
  bool dark = false;
  int run = 0;
  for (int i = 0; i < n; ++i) {
    const bool module = first[std::size_t(i) * step] != 0;
    if (module == dark) {
      ++run;
      if (run == 5) score += weight_run;
      if (run > 5) score += 1;
      continue;
    }
    runs.push(run);
    if (!dark) score += runs.finder_patterns() * weight_finder;
    dark = module;
    run = 1;
  }
  if (dark) {
    runs.push(run);
    run = 0;
  }
  runs.push(run + n);
  return score + runs.finder_patterns() * weight_finder;
}

long penalty(const Grid& grid) {
  const int n = grid.size;
  const std::uint8_t* cells = grid.dark.data();
  long score = 0;
  for (int i = 0; i < n; ++i) {
    score += line_penalty(cells + std::size_t(i * n), 1, n);
    score += line_penalty(cells + i, std::size_t(n), n);
  }
  for (int y = 0; y + 1 < n; ++y) {
    const std::uint8_t* row = cells + std::size_t(y * n);
    const std::uint8_t* below = row + n;
    for (int x = 0; x + 1 < n; ++x) {
      if (row[x] == row[x + 1] && row[x] == below[x] && row[x] == below[x + 1]) score += weight_block;
    }
  }
  const long dark = std::count(grid.dark.begin(), grid.dark.end(), std::uint8_t(1));
  const long total = long(n) * n;
  // The smallest k with (45 - 5k)% <= dark share <= (55 + 5k)%.
  const long k = (std::labs(dark * 20 - total * 10) + total - 1) / total - 1;
  return score + k * weight_balance;
}

}  // namespace

Grid with_best_mask(const Grid& drawn, int version, EcLevel level, int* chosen) {
  const std::vector<std::uint8_t> function = function_modules(version);
  Grid plain = drawn;
  apply_mask(plain, function, 0);
  Grid best;
  Grid trial;
  long best_score = LONG_MAX;
  int best_mask = 0;
  for (int mask = 0; mask < 8; ++mask) {
    trial = plain;
    apply_mask(trial, function, mask);
    draw_format_bits(trial, level, mask);
    if (const long score = penalty(trial); score < best_score) {
      best_score = score;
      best_mask = mask;
      std::swap(best, trial);
    }
  }
  if (chosen) *chosen = best_mask;
  return best;
}

}  // namespace corvane::qr
