/*
 * Checks the swatch library: encode_ase and parse_ase carry colours and names through the .ase
 * bytes, and hand-built files cover entries and damage the encoder never writes. The helpers
 * put16, put32, header, block and entry assemble those files big-endian, as a 12-byte header
 * followed by blocks of type, length and body, and parsed turns any parse failure into a test
 * failure. Labels, same_colour and holds are checked on rounding, clamping and tolerance. The
 * SwatchLibrary fixture points HOME and XDG_DATA_HOME at a temporary folder to test where the
 * library lives, how saving sets an unreadable file aside and how failures read.
 */
#include "gui/swatches.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/files.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Build a Color in the gray, RGB or CMYK model.
Color gray(double g) { return Color{Color::Gray{g}}; }
Color rgb(double r, double g, double b) { return Color{Color::Rgb{r, g, b}}; }
Color cmyk(double c, double m, double y, double k) { return Color{Color::Cmyk{c, m, y, k}}; }

// Hand-made .ase files, for the entries the editor never writes.
void put16(Bytes& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, std::uint16_t(v >> 16));
  put16(out, std::uint16_t(v));
}
// A float goes out as its 32-bit pattern through the same writer.
void put_float(Bytes& out, float v) { put32(out, std::bit_cast<std::uint32_t>(v)); }

// The 12-byte file start: four signature letters, four more fixed bytes, then the 32-bit block
// count.
Bytes header(std::uint32_t count) {
  Bytes out{'A', 'S', 'E', 'F', 0, 1, 0, 0};
  put32(out, count);
  return out;
}

// A block is a 16-bit type, the body's 32-bit length, then the body.
void block(Bytes& out, std::uint16_t type, const Bytes& body) {
  put16(out, type);
  put32(out, std::uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// A colour entry's body with the name given as UTF-16 units, terminator
// included by the caller.
Bytes entry(const std::vector<std::uint16_t>& name, std::string_view model, const std::vector<float>& values) {
  // Name length in UTF-16 units, the units, the 4-byte model text, the components as floats, then
  // a closing 16-bit field of 2.
  Bytes body;
  put16(body, std::uint16_t(name.size()));
  for (const auto unit : name) put16(body, unit);
  body.insert(body.end(), model.begin(), model.end());
  for (const float v : values) put_float(body, v);
  put16(body, 2);
  return body;
}

// A group body whose name is G and its zero unit, hence the length 2.
Bytes group_start() {
  Bytes body;
  put16(body, 2);
  put16(body, 'G');
  put16(body, 0);
  return body;
}

// Any parse failure fails the test, and an empty list is returned so the caller's comparison still
// runs.
std::vector<Swatch> parsed(const Bytes& bytes) {
  auto library = swatches::parse_ase(bytes);
  EXPECT_TRUE(library.ok()) << library.error().text();
  return library ? *library : std::vector<Swatch>{};
}

TEST(SwatchFiles, EncodesTheHeaderAndEachEntryByteForByte) {
  // An empty library is the header alone with count 0, and it parses back empty.
  EXPECT_EQ(swatches::encode_ase({}), header(0));
  EXPECT_TRUE(parsed(header(0)).empty());

  Bytes expected = header(1);
  block(expected, 1, entry({'K', '1', '0', '0', 0}, "Gray", {0.0f}));
  const Bytes encoded = swatches::encode_ase({{gray(0), "K100"}});
  // 40 bytes: 12 of header, 6 of block head, and a 22-byte body of 2 for the length, 10 for K100
  // and its zero unit, 4 for the model, 4 for the float and 2 closing.
  EXPECT_EQ(encoded.size(), 40u);
  EXPECT_EQ(encoded, expected);

  // An empty name is still written as one zero unit.
  Bytes unnamed = header(1);
  block(unnamed, 1, entry({0}, "RGB ", {1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(swatches::encode_ase({{rgb(1, 0.5, 0), ""}}), unnamed);
}

TEST(SwatchFiles, ReadBackAsWrittenUpToFloatPrecisionClampingAndBlankNames) {
  struct Case {
    std::vector<Swatch> written;
    std::vector<Swatch> read;
  };
  // 0.1 does not survive as a float, so the expected value is 0.1 rounded to float and widened
  // back.
  const double tenth = double(0.1f);
  // Names come back as written, spaces and non-Latin text included; components are clamped to
  // 0..1; a blank or all-space name becomes the colour's label; a name ends at its first zero
  // character; and an invalid byte reads as U+FFFD.
  const Case cases[] = {
      {{{gray(0.25), "paper"}, {rgb(1, 0, 0.5), "red"}, {cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"}},
       {{gray(0.25), "paper"}, {rgb(1, 0, 0.5), "red"}, {cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"}}},
      {{{rgb(0.1, 0.1, 0.1), "Bleu ciel é"}}, {{rgb(tenth, tenth, tenth), "Bleu ciel é"}}},
      {{{gray(0.5), "日本 – Ω"}, {gray(1), "🎨 palette"}}, {{gray(0.5), "日本 – Ω"}, {gray(1), "🎨 palette"}}},
      {{{rgb(1.5, -0.2, 0.5), " spaced "}}, {{rgb(1, 0, 0.5), " spaced "}}},
      {{{cmyk(0, 0, 0, 1), ""}, {gray(0), "  "}}, {{cmyk(0, 0, 0, 1), "C0 M0 Y0 K100"}, {gray(0), "K100"}}},
      {{{rgb(0, 0, 1), std::string("cut\0here", 8)}}, {{rgb(0, 0, 1), "cut"}}},
      {{{rgb(0, 0, 1), "bad \xff byte"}}, {{rgb(0, 0, 1), "bad \uFFFD byte"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(swatches::encode_ase(c.written)), c.read) << c.written.front().name;
  }
}

TEST(SwatchFiles, OverlongNamesAreCutToWhatTheLengthFieldCounts) {
  // 70 000 characters overflow the 16-bit length; the name keeps 0xFFFE units, which with the zero
  // unit make 0xFFFF.
  const std::string name(70'000, 'a');
  const auto library = parsed(swatches::encode_ase({{gray(0), name}, {gray(1), "next"}}));
  ASSERT_EQ(library.size(), 2u);
  EXPECT_EQ(library[0].name, std::string(0xFFFE, 'a'));
  // The cut stays within the first entry, so the next one is read whole.
  EXPECT_EQ(library[1].name, "next");

  // A pair that would not fit whole is left out rather than split.
  const std::string emoji = std::string(0xFFFD, 'a') + "🎨";
  // 0xFFFD letters, the emoji's two units and the zero unit would need 0x10000, one too many, so
  // both units go.
  EXPECT_EQ(parsed(swatches::encode_ase({{gray(0), emoji}}))[0].name, std::string(0xFFFD, 'a'));
}

TEST(SwatchFiles, SkipsWhatItCannotUseAndStopsAtTheCount) {
  struct Case {
    std::string_view what;
    Bytes file;
    std::vector<Swatch> read;
  };
  // Builds a file whose count is free to disagree with the blocks that follow.
  const auto file = [](std::uint32_t count, std::initializer_list<std::pair<std::uint16_t, Bytes>> blocks) {
    Bytes out = header(count);
    for (const auto& [type, body] : blocks) block(out, type, body);
    return out;
  };
  // Well-formed neighbours, read after each damaged block to show that parsing carries on.
  const Bytes red = entry({'r', 0}, "RGB ", {1, 0, 0});
  const Bytes blue = entry({'b', 0}, "RGB ", {0, 0, 1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The count caps the blocks read, with the group's start and end counting toward its 4, and
  // running out of blocks first is no error. A damaged or unusable block costs only its own entry.
  // Components are clamped, and an empty name becomes the label: 0.5 × 255 = 127.5 rounds to 80
  // hex.
  const Case cases[] = {
      {"a group around two entries", file(4, {{0xC001, group_start()}, {1, red}, {1, blue}, {0xC002, {}}}),
       {{rgb(1, 0, 0), "r"}, {rgb(0, 0, 1), "b"}}},
      {"count above the blocks", file(5, {{1, red}, {1, blue}}), {{rgb(1, 0, 0), "r"}, {rgb(0, 0, 1), "b"}}},
      {"count below the blocks", file(1, {{1, red}, {1, blue}}), {{rgb(1, 0, 0), "r"}}},
      {"count 0 with blocks", file(0, {{1, red}}), {}},
      {"a Lab entry", file(2, {{1, entry({'L', 0}, "LAB ", {50, 0, 0})}, {1, blue}}), {{rgb(0, 0, 1), "b"}}},
      {"an unknown block type", file(2, {{0x0042, red}, {1, blue}}), {{rgb(0, 0, 1), "b"}}},
      {"a body too short for its length", file(2, {{1, {0}}, {1, blue}}), {{rgb(0, 0, 1), "b"}}},
      {"a name longer than the body", file(2, {{1, {0x40, 0, 'a', 'b'}}, {1, blue}}), {{rgb(0, 0, 1), "b"}}},
      {"too few components", file(2, {{1, entry({0}, "CMYK", {0, 0, 0})}, {1, blue}}), {{rgb(0, 0, 1), "b"}}},
      {"a NaN component", file(2, {{1, entry({0}, "Gray", {nan})}, {1, blue}}), {{rgb(0, 0, 1), "b"}}},
      {"no colour type after the components", file(1, {{1, Bytes(red.begin(), red.end() - 2)}}),
       {{rgb(1, 0, 0), "r"}}},
      {"components out of range", file(1, {{1, entry({0}, "RGB ", {1.5f, -0.2f, 0.5f})}}),
       {{rgb(1, 0, 0.5), "#FF0080"}}},
      {"an unpaired high surrogate", file(1, {{1, entry({'a', 0xD83C, 'b', 0}, "Gray", {1})}}),
       {{gray(1), "a\uFFFDb"}}},
      {"a lone low surrogate at the end", file(1, {{1, entry({'a', 0xDFA8}, "Gray", {1})}}), {{gray(1), "a\uFFFD"}}},
      {"a name without its zero unit", file(1, {{1, entry({'a', 'b'}, "Gray", {1})}}), {{gray(1), "ab"}}},
      {"a name of three spaces", file(1, {{1, entry({' ', ' ', ' ', 0}, "CMYK", {0, 1, 1, 0})}}),
       {{cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"}}},
      {"fewer than 6 bytes after the last block", [&] {
         // Five trailing bytes are one short of a block's type and length, so reading stops after
         // the red entry without an error.
         Bytes out = file(3, {{1, red}});
         out.insert(out.end(), {0, 1, 0, 0, 0});
         return out;
       }(),
       {{rgb(1, 0, 0), "r"}}},
      {"a huge count and no blocks", header(0xFFFFFFFF), {}},
  };
  for (const auto& c : cases) {
    const auto library = swatches::parse_ase(c.file);
    ASSERT_TRUE(library.ok()) << c.what << ": " << library.error().text();
    EXPECT_EQ(*library, c.read) << c.what;
  }
}

TEST(SwatchFiles, RefusesFilesThatAreNotSwatchesOrEndTooSoon) {
  struct Case {
    std::string_view what;
    Bytes file;
    std::string message;
  };
  // A valid red entry, then a block whose declared length exceeds its 14-byte body by extra.
  const auto past_end = [](std::uint32_t extra) {
    Bytes out = header(2);
    block(out, 1, entry({'r', 0}, "RGB ", {1, 0, 0}));
    const Bytes body = entry({0}, "Gray", {0});
    put16(out, 1);
    put32(out, std::uint32_t(body.size() + extra));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // The 12-byte header with count 0, so dropping its last byte leaves 11.
  const Bytes empty = header(0);
  // Anything short of the full header and signature is not a swatch file; a block reaching past
  // the end is truncated rather than skipped, even when 14 + 0xFFFFFFFF − 30 puts its length just
  // under 4 GiB.
  const Case cases[] = {
      {"empty", {}, "not an Adobe swatch file (.ase)"},
      {"11 bytes", Bytes(empty.begin(), empty.end() - 1), "not an Adobe swatch file (.ase)"},
      {"another signature", Bytes{'A', 'S', 'E', 'G', 0, 1, 0, 0, 0, 0, 0, 0}, "not an Adobe swatch file (.ase)"},
      {"a PNG", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "not an Adobe swatch file (.ase)"},
      {"a block one byte past the end", past_end(1), "truncated"},
      {"a block length of 4 GiB", past_end(0xFFFFFFFF - 30), "truncated"},
  };
  for (const auto& c : cases) {
    const auto library = swatches::parse_ase(c.file);
    ASSERT_FALSE(library.ok()) << c.what;
    EXPECT_EQ(library.error().text(), c.message) << c.what;
  }
  // With the exact length the same file gives both entries, so the failures above come from the
  // length alone.
  EXPECT_EQ(parsed(past_end(0)).size(), 2u);
}

TEST(SwatchFiles, TruncatingAnyWrittenFileNeverFailsWorseThanItsMessages) {
  // Three models and a name outside ASCII, to cut short at every byte.
  const Bytes whole = swatches::encode_ase(
      {{gray(0.2), "grey"}, {rgb(0.1, 0.2, 0.3), "Ünïcødé 🎨"}, {cmyk(0.1, 0.2, 0.3, 0.4), "cmyk"}});
  // A prefix either fails with one of the two messages or reads fewer than three swatches.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const auto library = swatches::parse_ase(std::span(whole).first(size));
    if (!library) {
      EXPECT_THAT(library.error().text(), testing::AnyOf("not an Adobe swatch file (.ase)", "truncated")) << size;
    } else {
      EXPECT_LT(library->size(), 3u) << size;
    }
  }
}

TEST(SwatchFiles, ColourLabels) {
  struct Case {
    Color color;
    std::string_view label;
  };
  // Gray shows K = (1 − g) × 100 rounded and clamped: 0.333 gives 66.7, K67. RGB is each component
  // × 255, clamped and rounded, in hex: 0.5 gives 127.5, 80; 0.0392 gives 9.996, 0A; NaN gives 00.
  // CMYK percents: 0.004 gives C0, 0.005 C1, 0.125 M13, 2 Y100, −3 K0.
  const Case cases[] = {
      {gray(0), "K100"},
      {gray(1), "K0"},
      {gray(0.333), "K67"},
      {gray(0.995), "K1"},  // 0.5 after the subtraction is a hair above it in binary
      {gray(1.5), "K0"},
      {gray(-0.2), "K100"},
      {rgb(1, 0, 0), "#FF0000"},
      {rgb(0.5, 0.5, 0.5), "#808080"},
      {rgb(1.2, -1, 0.0392), "#FF000A"},
      {rgb(std::nan(""), 0, 0), "#000000"},
      {cmyk(0, 1, 1, 0), "C0 M100 Y100 K0"},
      {cmyk(0.004, 0, 0, 1), "C0 M0 Y0 K100"},
      {cmyk(0.005, 0.125, 2, -3), "C1 M13 Y100 K0"},
  };
  for (const auto& c : cases) EXPECT_EQ(swatches::colour_label(c.color), c.label) << c.label;
}

TEST(SwatchFiles, SameColourNeedsTheSameModelAndComponentsWithinAStep) {
  struct Case {
    Color a, b;
    bool same;
  };
  // A match needs the same model and each component within about 1e-4: 0.00009 apart matches,
  // 0.0001 and 0.00011 do not, and NaN never matches, not even itself.
  const Case cases[] = {
      {gray(0.5), gray(0.5), true},
      {gray(0.5), gray(0.50009), true},
      {gray(0.5), gray(0.50011), false},
      {gray(0), gray(0.0001), false},
      {gray(0), rgb(0, 0, 0), false},
      {rgb(0, 0, 0), cmyk(0, 0, 0, 1), false},
      {rgb(0.2, 0.4, 0.6), rgb(0.20005, 0.39995, 0.6), true},
      {rgb(0.2, 0.4, 0.6), rgb(0.2, 0.4, 0.6002), false},
      {cmyk(0, 0, 0, 1), cmyk(0, 0, 0.00005, 1), true},
      {cmyk(0, 0, 0, 1), cmyk(0, 0, 0, 0.9), false},
      {gray(std::nan("")), gray(std::nan("")), false},
  };
  // Each pair is checked both ways round, so the comparison must be symmetric.
  for (const auto& c : cases) {
    EXPECT_EQ(swatches::same_colour(c.a, c.b), c.same) << swatches::colour_label(c.a);
    EXPECT_EQ(swatches::same_colour(c.b, c.a), c.same) << swatches::colour_label(c.b);
  }
  const std::vector<Swatch> library{{gray(0), "K100"}, {rgb(1, 0, 0), "red"}};
  // holds looks for an entry same_colour accepts: green off by 0.00002 still finds red, and an
  // empty library holds nothing.
  EXPECT_TRUE(swatches::holds(library, rgb(1, 0.00002, 0)));
  EXPECT_FALSE(swatches::holds(library, rgb(0, 0, 0)));
  EXPECT_FALSE(swatches::holds({}, gray(0)));
}

// The library's place comes from the environment, which each test sets and
// the fixture restores.
class SwatchLibrary : public testing::Test {
protected:
  // Saves both variables, noting which were unset, and starts an empty folder named after the
  // process id.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    dir_ = fs::temp_directory_path() / ("corvane-swatches-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Puts each variable back as it was, unsetting those that were absent, then removes the
    // folder.
    for (const auto& [name, value] : saved_) set(name.c_str(), value);
    fs::remove_all(dir_);
  }
  // nullopt unsets the variable; any other value, empty included, sets it.
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  fs::path dir_;

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#ifndef __APPLE__
// An absolute XDG_DATA_HOME wins with its trailing slash dropped; an empty or relative one falls
// back to HOME/.local/share; without an absolute HOME either there is no path.
TEST_F(SwatchLibrary, LivesUnderTheDataHomeOrHome) {
  using Env = std::optional<std::string>;
  struct Case {
    Env home, data_home;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/home/u", "/data", "/data/corvane/swatches.ase"},
      {"/home/u", "/data/", "/data/corvane/swatches.ase"},
      {"/home/u", std::nullopt, "/home/u/.local/share/corvane/swatches.ase"},
      {"/home/u/", "", "/home/u/.local/share/corvane/swatches.ase"},
      {"/home/u", "relative/data", "/home/u/.local/share/corvane/swatches.ase"},
      {std::nullopt, "/data", "/data/corvane/swatches.ase"},
      {"", std::nullopt, std::nullopt},
      {"relative", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    set("HOME", c.home);
    set("XDG_DATA_HOME", c.data_home);
    EXPECT_EQ(swatches::library_path(), c.path) << c.home.value_or("(unset)") << " " << c.data_home.value_or("(unset)");
  }
}
#endif

TEST_F(SwatchLibrary, SavesIntoNewFoldersAndLoadsBack) {
  set("HOME", std::nullopt);
  set("XDG_DATA_HOME", path("a/b"));
  // With no file yet, loading gives an empty library rather than an error.
  EXPECT_TRUE(swatches::load_library().empty());

  const std::vector<Swatch> library{{gray(0), "K100"}, {cmyk(0, 1, 1, 0), "Rouge"}};
  // The save creates a/b/corvane on the way, and the file is exactly encode_ase of the library.
  ASSERT_TRUE(swatches::save_library(library).ok());
  EXPECT_EQ(swatches::load_library(), library);
  EXPECT_EQ(*files::read_whole(path("a/b/corvane/swatches.ase")), swatches::encode_ase(library));

  // Saving an empty library still writes the file, and the folder holds nothing else.
  ASSERT_TRUE(swatches::save_library({}).ok());
  EXPECT_TRUE(swatches::load_library().empty());
  EXPECT_EQ(fs::directory_iterator(dir_ / "a/b/corvane")->path().filename(), "swatches.ase");

  // A file that does not parse loads as an empty library.
  std::ofstream(path("a/b/corvane/swatches.ase"), std::ios::binary) << "garbage";
  EXPECT_TRUE(swatches::load_library().empty());
}

// A library file that cannot be read is moved aside, under a name that says
// so, before the new library is written; a second one gets a number.
TEST_F(SwatchLibrary, UnreadableLibraryIsKeptAsideNotOverwritten) {
  set("HOME", std::nullopt);
  set("XDG_DATA_HOME", path("data"));
  const std::string library_file = path("data/corvane/swatches.ase");
  fs::create_directories(dir_ / "data/corvane");
  const std::vector<Swatch> library{{gray(0), "K100"}};
  // Each round plants an unreadable file; the first aside name is free, and the second round finds
  // it taken and adds -2.
  for (const char* aside : {"swatches.unreadable.ase", "swatches.unreadable-2.ase"}) {
    SCOPED_TRACE(aside);
    std::ofstream(library_file, std::ios::binary) << "ASEF garbage " << aside;
    const auto saved = swatches::save_library(library);
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    EXPECT_EQ(saved->set_aside, path(std::string("data/corvane/") + aside));
    // The aside keeps the old bytes, and the new library loads.
    EXPECT_EQ(*files::read_text(path(std::string("data/corvane/") + aside)), std::string("ASEF garbage ") + aside);
    EXPECT_EQ(swatches::load_library(), library);
    EXPECT_EQ(swatches::with_notice("saved K100", *saved),
              "saved K100; the old swatch library could not be read; it is kept as " + *saved->set_aside);
  }
  // A readable library is replaced as ever.
  const auto again = swatches::save_library({});
  // No aside and no notice here; the folder ends with the library and the two asides, 3 files.
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->set_aside);
  EXPECT_EQ(swatches::with_notice("saved K100", *again), "saved K100");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "data/corvane"), fs::directory_iterator()), 3);
}

TEST_F(SwatchLibrary, SaveFailuresAreTheStatusLine) {
  set("HOME", std::nullopt);
  set("XDG_DATA_HOME", std::nullopt);
  const std::vector<Swatch> library{{gray(0), "K100"}};
  EXPECT_TRUE(swatches::load_library().empty());
  // With both variables unset there is nowhere to save, and the error carries the status-line
  // prefix.
  EXPECT_EQ(swatches::save_library(library).error().text(), "could not save the swatches: nowhere to keep the swatches");

  // A data home that is a regular file fails with the OS message and its number.
  std::ofstream(path("file")) << "x";
  set("XDG_DATA_HOME", path("file"));
  EXPECT_EQ(swatches::save_library(library).error().text(),
            "could not save the swatches: Not a directory (os error 20)");

  // A folder where the library file belongs fails the same way.
  fs::create_directories(dir_ / "data/corvane/swatches.ase");
  set("XDG_DATA_HOME", path("data"));
  EXPECT_EQ(swatches::save_library(library).error().text(),
            "could not save the swatches: Is a directory (os error 21)");
}

TEST_F(SwatchLibrary, ExportWritesWholeFilesAndGivesTheSystemsReason) {
  const std::vector<Swatch> library{{rgb(0, 0.5, 1), "sky"}};
  ASSERT_TRUE(swatches::write_ase(path("out.ase"), library).ok());
  // The second write replaces the first whole.
  ASSERT_TRUE(swatches::write_ase(path("out.ase"), library).ok());
  EXPECT_EQ(*files::read_whole(path("out.ase")), swatches::encode_ase(library));

  // An export does not create a missing parent folder; the error is the system's own.
  EXPECT_EQ(swatches::write_ase(path("missing/out.ase"), library).error().text(),
            "No such file or directory (os error 2)");
  // Only out.ase remains, so the failed export left nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace corvane
