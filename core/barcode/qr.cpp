#include "core/barcode/qr.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <span>

namespace corvane::qr {

namespace {

constexpr int max_version = 40;
constexpr int max_size = 17 + 4 * max_version;

// ---- The standard's tables, by level (L, M, Q, H) and version ----

constexpr std::int8_t ecc_per_block[4][max_version + 1] = {
    {0, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {0, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};

constexpr std::int8_t block_count[4][max_version + 1] = {
    {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {0, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {0, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

std::size_t level_index(EcLevel level) { return static_cast<std::size_t>(level); }

// The format information's two bits for a level.
int level_bits(EcLevel level) {
  switch (level) {
    case EcLevel::Low: return 1;
    case EcLevel::Medium: return 0;
    case EcLevel::Quartile: return 3;
    case EcLevel::High: return 2;
  }
  return 0;
}

// The modules left for codewords once the function patterns are drawn.
int raw_data_modules(int version) {
  int modules = (16 * version + 128) * version + 64;
  if (version >= 2) {
    const int alignments = version / 7 + 2;
    modules -= (25 * alignments - 10) * alignments - 55;
    if (version >= 7) modules -= 36;
  }
  return modules;
}

int data_codewords(int version, EcLevel level) {
  const std::size_t l = level_index(level);
  const auto v = static_cast<std::size_t>(version);
  return raw_data_modules(version) / 8 - ecc_per_block[l][v] * block_count[l][v];
}

// ---- Codewords ----

class BitWriter {
public:
  void put(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) put_bit((value >> i) & 1);
  }
  void put_bit(bool bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() = std::uint8_t(bytes_.back() | (0x80 >> (bits_ % 8)));
    ++bits_;
  }
  std::size_t size() const { return bits_; }
  std::vector<std::uint8_t> bytes() && { return std::move(bytes_); }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

// The segments with their headers, the terminator and the pad bytes that
// fill the version's data capacity.
std::vector<std::uint8_t> data_stream(const std::vector<qrcodegen::QrSegment>& segments, int version,
                                      std::size_t capacity_bits) {
  BitWriter out;
  for (const qrcodegen::QrSegment& segment : segments) {
    out.put(std::uint32_t(segment.getMode().getModeBits()), 4);
    out.put(std::uint32_t(segment.getNumChars()), segment.getMode().numCharCountBits(version));
    for (const bool bit : segment.getData()) out.put_bit(bit);
  }
  out.put(0, int(std::min<std::size_t>(4, capacity_bits - out.size())));
  out.put(0, int((8 - out.size() % 8) % 8));
  for (std::uint32_t pad = 0xEC; out.size() < capacity_bits; pad ^= 0xEC ^ 0x11) out.put(pad, 8);
  return std::move(out).bytes();
}

// GF(256) with the QR polynomial x^8 + x^4 + x^3 + x^2 + 1, by logarithms.
struct Field {
  std::array<std::uint8_t, 256> exp{};
  std::array<std::uint8_t, 256> log{};
};

constexpr Field field = [] {
  Field f;
  int x = 1;
  for (int i = 0; i < 255; ++i) {
    f.exp[std::size_t(i)] = std::uint8_t(x);
    f.log[std::size_t(x)] = std::uint8_t(i);
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return f;
}();

std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return field.exp[(field.log[a] + field.log[b]) % 255];
}

// The generator polynomial of `degree` error correction codewords, highest
// power first, its leading 1 left out.
std::vector<std::uint8_t> generator(int degree) {
  std::vector<std::uint8_t> g(std::size_t(degree), 0);
  g.back() = 1;
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (std::size_t j = 0; j < g.size(); ++j) {
      g[j] = multiply(g[j], root);
      if (j + 1 < g.size()) g[j] ^= g[j + 1];
    }
    root = multiply(root, 2);
  }
  return g;
}

std::vector<std::uint8_t> remainder(std::span<const std::uint8_t> data, const std::vector<std::uint8_t>& generator) {
  std::vector<std::uint8_t> r(generator.size(), 0);
  for (const std::uint8_t byte : data) {
    const std::uint8_t factor = byte ^ r.front();
    std::copy(r.begin() + 1, r.end(), r.begin());
    r.back() = 0;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] ^= multiply(generator[i], factor);
  }
  return r;
}

// The data split into blocks, each followed by its error correction, and all
// interleaved: the data of every block byte by byte, then their corrections.
// The short blocks come first and hold one data byte fewer.
std::vector<std::uint8_t> interleaved(const std::vector<std::uint8_t>& data, int version, EcLevel level) {
  const std::size_t l = level_index(level);
  const auto v = static_cast<std::size_t>(version);
  const std::size_t blocks = std::size_t(block_count[l][v]);
  const std::size_t ecc = std::size_t(ecc_per_block[l][v]);
  const std::size_t raw = std::size_t(raw_data_modules(version) / 8);
  const std::size_t short_blocks = blocks - raw % blocks;
  const std::size_t short_data = raw / blocks - ecc;
  const std::vector<std::uint8_t> g = generator(int(ecc));
  std::vector<std::span<const std::uint8_t>> parts;
  std::vector<std::vector<std::uint8_t>> corrections;
  for (std::size_t j = 0, at = 0; j < blocks; ++j) {
    const std::size_t length = short_data + (j < short_blocks ? 0 : 1);
    parts.push_back(std::span(data).subspan(at, length));
    corrections.push_back(remainder(parts.back(), g));
    at += length;
  }
  std::vector<std::uint8_t> out;
  out.reserve(raw);
  for (std::size_t i = 0; i <= short_data; ++i)
    for (const auto& part : parts)
      if (i < part.size()) out.push_back(part[i]);
  for (std::size_t i = 0; i < ecc; ++i)
    for (const auto& correction : corrections) out.push_back(correction[i]);
  return out;
}

// ---- Module grids ----

// The set bits of a word. std::popcount calls into libgcc where the target
// does not promise the instruction, at several times the cost.
int ones(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return int((x * 0x0101010101010101) >> 56);
}

// One row or column of modules in W words, bit i for module i; bits past the
// symbol's side stay 0. Symbols up to version 9 fit one word, up to 25 two.
template <std::size_t W>
struct Bits {
  std::array<std::uint64_t, W> words{};

  bool get(int i) const { return (words[std::size_t(i >> 6)] >> (i & 63)) & 1; }
  // Without a branch on the module's colour, which is the symbol's data.
  void set(int i, bool dark) {
    const std::uint64_t bit = std::uint64_t(1) << (i & 63);
    std::uint64_t& word = words[std::size_t(i >> 6)];
    word = (word & ~bit) | (-std::uint64_t(dark) & bit);
  }
  int count() const {
    int c = 0;
    for (const std::uint64_t word : words) c += word == 0 ? 0 : ones(word);
    return c;
  }
  template <class Op>
  Bits combine(const Bits& o, Op op) const {
    Bits out;
    for (std::size_t w = 0; w < W; ++w) out.words[w] = op(words[w], o.words[w]);
    return out;
  }
  Bits operator^(const Bits& o) const { return combine(o, [](auto a, auto b) { return a ^ b; }); }
  Bits operator&(const Bits& o) const { return combine(o, [](auto a, auto b) { return a & b; }); }
  Bits operator|(const Bits& o) const { return combine(o, [](auto a, auto b) { return a | b; }); }
  Bits operator~() const {
    Bits out;
    for (std::size_t w = 0; w < W; ++w) out.words[w] = ~words[w];
    return out;
  }
  // Module i + 1 at bit i.
  Bits next() const {
    Bits out;
    for (std::size_t w = 0; w < W; ++w) out.words[w] = words[w] >> 1 | (w + 1 < W ? words[w + 1] << 63 : 0);
    return out;
  }
  // Module i - 1 at bit i, light before the first.
  Bits previous() const {
    Bits out;
    for (std::size_t w = 0; w < W; ++w) out.words[w] = words[w] << 1 | (w > 0 ? words[w - 1] >> 63 : 0);
    return out;
  }
  // The first W words of a wider line.
  template <std::size_t V>
  static Bits prefix(const Bits<V>& wide) {
    Bits out;
    std::copy_n(wide.words.begin(), W, out.words.begin());
    return out;
  }
};

constexpr std::size_t widest = 3;
using Line = Bits<widest>;

// The first n bits set.
template <std::size_t W>
Bits<W> first_bits(int n) {
  Bits<W> line;
  for (std::size_t w = 0; w < W; ++w) {
    const int left = n - int(w) * 64;
    line.words[w] = left >= 64 ? ~std::uint64_t(0) : left <= 0 ? 0 : (std::uint64_t(1) << left) - 1;
  }
  return line;
}

// A symbol's modules by rows and, for scoring, by columns as well.
template <std::size_t W>
struct Grid {
  int size = 0;
  std::vector<Bits<W>> rows;
  std::vector<Bits<W>> columns;

  explicit Grid(int n) : size(n), rows(std::size_t(n)), columns(std::size_t(n)) {}
  bool get(int x, int y) const { return rows[std::size_t(y)].get(x); }
  void set(int x, int y, bool dark) {
    rows[std::size_t(y)].set(x, dark);
    columns[std::size_t(x)].set(y, dark);
  }
  template <std::size_t V>
  static Grid prefix(const Grid<V>& wide) {
    Grid out(wide.size);
    for (std::size_t i = 0; i < std::size_t(wide.size); ++i) {
      out.rows[i] = Bits<W>::prefix(wide.rows[i]);
      out.columns[i] = Bits<W>::prefix(wide.columns[i]);
    }
    return out;
  }
};

// ---- Function patterns ----

struct Drawing {
  Grid<widest> modules;
  Grid<widest> function;  // set where a function pattern lies, which no codeword or mask touches

  explicit Drawing(int n) : modules(n), function(n) {}
  void put(int x, int y, bool dark) {
    modules.set(x, y, dark);
    function.set(x, y, true);
  }
};

void draw_finder(Drawing& d, int cx, int cy) {
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const int x = cx + dx;
      const int y = cy + dy;
      if (x < 0 || x >= d.modules.size || y < 0 || y >= d.modules.size) continue;
      const int ring = std::max(std::abs(dx), std::abs(dy));
      d.put(x, y, ring != 2 && ring != 4);
    }
  }
}

void draw_alignment(Drawing& d, int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) d.put(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

// Centres of the alignment patterns along one axis.
std::vector<int> alignment_centres(int version) {
  if (version == 1) return {};
  const int count = version / 7 + 2;
  const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> centres(static_cast<std::size_t>(count));
  centres[0] = 6;
  for (int i = count - 1, at = 17 + 4 * version - 7; i >= 1; --i, at -= step) centres[std::size_t(i)] = at;
  return centres;
}

// The 15 format bits: level and mask with their BCH check bits, XOR-masked.
int format_bits(EcLevel level, int mask) {
  const int data = level_bits(level) << 3 | mask;
  int r = data;
  for (int i = 0; i < 10; ++i) r = (r << 1) ^ ((r >> 9) * 0x537);
  return (data << 10 | r) ^ 0x5412;
}

// Both copies of the format bits, and the dark module beside the second.
template <class Put>
void format_modules(int n, EcLevel level, int mask, Put put) {
  const int bits = format_bits(level, mask);
  const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
  for (int i = 0; i <= 5; ++i) put(8, i, bit(i));
  put(8, 7, bit(6));
  put(8, 8, bit(7));
  put(7, 8, bit(8));
  for (int i = 9; i < 15; ++i) put(14 - i, 8, bit(i));
  for (int i = 0; i < 8; ++i) put(n - 1 - i, 8, bit(i));
  for (int i = 8; i < 15; ++i) put(8, n - 15 + i, bit(i));
  put(8, n - 8, true);
}

void draw_version(Drawing& d, int version) {
  if (version < 7) return;
  int r = version;
  for (int i = 0; i < 12; ++i) r = (r << 1) ^ ((r >> 11) * 0x1F25);
  const long bits = long(version) << 12 | r;
  const int n = d.modules.size;
  for (int i = 0; i < 18; ++i) {
    const bool dark = ((bits >> i) & 1) != 0;
    d.put(n - 11 + i % 3, i / 3, dark);
    d.put(i / 3, n - 11 + i % 3, dark);
  }
}

Drawing function_patterns(int version, EcLevel level) {
  const int n = 17 + 4 * version;
  Drawing d(n);
  for (int i = 0; i < n; ++i) {
    d.put(6, i, i % 2 == 0);
    d.put(i, 6, i % 2 == 0);
  }
  draw_finder(d, 3, 3);
  draw_finder(d, n - 4, 3);
  draw_finder(d, 3, n - 4);
  const std::vector<int> centres = alignment_centres(version);
  const std::size_t last = centres.size() - 1;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    for (std::size_t j = 0; j < centres.size(); ++j) {
      const bool on_finder = (i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0);
      if (!on_finder) draw_alignment(d, centres[i], centres[j]);
    }
  }
  format_modules(n, level, 0, [&d](int x, int y, bool dark) { d.put(x, y, dark); });
  draw_version(d, version);
  return d;
}

// The codewords' bits in the zigzag of two-module columns from the bottom
// right, skipping the vertical timing line; remainder modules stay light.
void place_codewords(Drawing& d, const std::vector<std::uint8_t>& codewords) {
  const int n = d.modules.size;
  const std::size_t total = codewords.size() * 8;
  std::size_t i = 0;
  for (int right = n - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int vertical = 0; vertical < n; ++vertical) {
      const int y = upward ? n - 1 - vertical : vertical;
      for (int x = right; x >= right - 1; --x) {
        if (i >= total || d.function.get(x, y)) continue;
        d.modules.set(x, y, ((codewords[i >> 3] >> (7 - (i & 7))) & 1) != 0);
        ++i;
      }
    }
  }
}

// ---- Masks ----

bool flips(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
  }
}

// Every mask repeats every 12 modules in both directions, so 12 rows and 12
// columns of the largest symbol describe it for every version.
constexpr int mask_period = 12;

struct MaskLines {
  std::array<std::array<Line, mask_period>, 8> rows;     // bit x of row y % 12
  std::array<std::array<Line, mask_period>, 8> columns;  // bit y of column x % 12
};

const MaskLines& mask_lines() {
  static const MaskLines lines = [] {
    MaskLines m;
    for (int mask = 0; mask < 8; ++mask) {
      for (int r = 0; r < mask_period; ++r) {
        for (int i = 0; i < max_size; ++i) {
          m.rows[std::size_t(mask)][std::size_t(r)].set(i, flips(mask, i, r));
          m.columns[std::size_t(mask)][std::size_t(r)].set(i, flips(mask, r, i));
        }
      }
    }
    return m;
  }();
  return lines;
}

// The mask lines cut to W words.
template <std::size_t W>
struct Masks {
  std::array<std::array<Bits<W>, mask_period>, 8> rows;
  std::array<std::array<Bits<W>, mask_period>, 8> columns;

  Masks() {
    const MaskLines& lines = mask_lines();
    for (std::size_t m = 0; m < 8; ++m) {
      for (std::size_t r = 0; r < mask_period; ++r) {
        rows[m][r] = Bits<W>::prefix(lines.rows[m][r]);
        columns[m][r] = Bits<W>::prefix(lines.columns[m][r]);
      }
    }
  }
};

// `plain` with the mask applied to the modules that `data` marks, and the
// mask's format bits.
template <std::size_t W>
void apply_mask(Grid<W>& out, const Grid<W>& plain, const Grid<W>& data, const Masks<W>& masks, int mask,
                EcLevel level) {
  const auto& rows = masks.rows[std::size_t(mask)];
  const auto& columns = masks.columns[std::size_t(mask)];
  for (std::size_t i = 0; i < std::size_t(plain.size); ++i) {
    out.rows[i] = plain.rows[i] ^ (rows[i % mask_period] & data.rows[i]);
    out.columns[i] = plain.columns[i] ^ (columns[i % mask_period] & data.columns[i]);
  }
  format_modules(plain.size, level, mask, [&out](int x, int y, bool dark) { out.set(x, y, dark); });
}

// ---- Penalty ----

// The weights of the four penalty rules: runs of one colour, 2 × 2 blocks,
// finder-like patterns, and the balance of dark and light.
constexpr long weight_run = 3;
constexpr long weight_block = 3;
constexpr long weight_finder = 40;
constexpr long weight_balance = 10;

long run_penalty(int length) { return length >= 5 ? weight_run + (length - 5) : 0; }

// Dark-light-dark-light-dark in 1:1:3:1:1 between two light runs, with light
// four times as wide on one side and at least as wide on the other: 0, 1 or
// 2 such patterns in the seven runs from `runs`. Run lengths are the symbol's
// data, so a branch on each comparison would be a coin toss for the
// processor: only the rare middle run of three widths is tested by a branch,
// the rest without short-circuits.
int finder_patterns(const int* runs) {
  const int m = runs[5];
  if (runs[3] != m * 3 || m == 0) return 0;
  const bool core = (runs[4] == m) & (runs[2] == m) & (runs[1] == m);
  return int(core) * (int((runs[6] >= m * 4) & (runs[0] >= m)) + int((runs[0] >= m * 4) & (runs[6] >= m)));
}

// The run and finder-pattern penalties of one row or column of n modules.
// Runs alternate from a light one, empty when the first module is dark; the
// light border around the symbol widens the first light run and the last
// (a border of its own when the line ends dark). Finder patterns are looked
// for at the end of every light run.
template <std::size_t W>
long line_penalty(const Bits<W>& line, int n, const Bits<W>& side) {
  const Bits<W> changes = (line ^ line.previous()) & side;
  std::array<int, max_size + 2> runs;
  std::size_t count = 0;
  long score = 0;
  int start = 0;
  for (std::size_t w = 0; w < W; ++w) {
    for (std::uint64_t bits = changes.words[w]; bits != 0; bits &= bits - 1) {
      const int at = int(w * 64) + std::countr_zero(bits);
      score += run_penalty(at - start);
      runs[count++] = at - start;
      start = at;
    }
  }
  score += run_penalty(n - start);
  runs[count++] = n - start;
  runs[0] += n;
  // Chosen without a branch, the line's last colour being data as well.
  const bool ends_dark = count % 2 == 0;
  runs[count - 1] += ends_dark ? 0 : n;
  runs[count] = n;
  count += ends_dark ? 1 : 0;
  long finders = 0;
  for (std::size_t last = 6; last < count; last += 2) finders += finder_patterns(&runs[last - 6]);
  return score + finders * weight_finder;
}

// The penalty score of a masked symbol, or, once the sum reaches `bound`, a
// score at least that high: every rule adds a non-negative amount, so a mask
// that reaches the best score so far can no longer win. The cheap rules come
// first.
template <std::size_t W>
long penalty(const Grid<W>& grid, long bound) {
  const int n = grid.size;
  long dark = 0;
  for (const Bits<W>& row : grid.rows) dark += row.count();
  const long total = long(n) * n;
  // The smallest k with (45 - 5k)% <= dark share <= (55 + 5k)%.
  long score = ((std::labs(dark * 20 - total * 10) + total - 1) / total - 1) * weight_balance;
  // A 2 × 2 block starts at x wherever modules x and x + 1 of a row and of
  // the row below are all of one colour.
  const Bits<W> starts = first_bits<W>(n - 1);
  for (std::size_t y = 0; y + 1 < std::size_t(n); ++y) {
    const Bits<W>& a = grid.rows[y];
    const Bits<W>& b = grid.rows[y + 1];
    score += weight_block * (~((a ^ a.next()) | (a ^ b) | (b ^ b.next())) & starts).count();
  }
  const Bits<W> side = first_bits<W>(n);
  for (std::size_t i = 0; i < std::size_t(n) && score < bound; ++i) {
    score += line_penalty(grid.rows[i], n, side);
    score += line_penalty(grid.columns[i], n, side);
  }
  return score;
}

template <std::size_t W>
Symbol symbol_of(const Grid<W>& grid) {
  const std::size_t n = std::size_t(grid.size);
  Symbol out{grid.size, std::vector<bool>(n * n, false)};
  for (std::size_t y = 0; y < n; ++y) {
    for (std::size_t w = 0; w < W; ++w) {
      for (std::uint64_t bits = grid.rows[y].words[w]; bits != 0; bits &= bits - 1) {
        out.dark[y * n + w * 64 + std::size_t(std::countr_zero(bits))] = true;
      }
    }
  }
  return out;
}

// The drawn symbol under the mask with the lowest penalty, the first of
// equal scores.
template <std::size_t W>
Symbol best_masked(const Drawing& drawing, EcLevel level) {
  const int n = drawing.modules.size;
  const Grid<W> plain = Grid<W>::prefix(drawing.modules);
  Grid<W> data(n);
  const Bits<W> side = first_bits<W>(n);
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    data.rows[i] = ~Bits<W>::prefix(drawing.function.rows[i]) & side;
    data.columns[i] = ~Bits<W>::prefix(drawing.function.columns[i]) & side;
  }
  const Masks<W> masks;
  Grid<W> best(n);
  Grid<W> trial(n);
  long best_score = LONG_MAX;
  for (int mask = 0; mask < 8; ++mask) {
    apply_mask(trial, plain, data, masks, mask, level);
    if (const long score = penalty(trial, best_score); score < best_score) {
      best_score = score;
      std::swap(best, trial);
    }
  }
  return symbol_of(best);
}

}  // namespace

std::optional<Symbol> encode(const std::vector<qrcodegen::QrSegment>& segments, EcLevel level) {
  int version = 1;
  for (;; ++version) {
    if (version > max_version) return std::nullopt;
    const int used = qrcodegen::QrSegment::getTotalBits(segments, version);
    if (used != -1 && used <= data_codewords(version, level) * 8) break;
  }
  const std::size_t capacity = std::size_t(data_codewords(version, level)) * 8;
  Drawing drawing = function_patterns(version, level);
  place_codewords(drawing, interleaved(data_stream(segments, version, capacity), version, level));
  const int n = drawing.modules.size;
  if (n <= 64) return best_masked<1>(drawing, level);
  if (n <= 128) return best_masked<2>(drawing, level);
  return best_masked<3>(drawing, level);
}

}  // namespace corvane::qr
