/*
 * Tests of the picture module along the path a block's picture takes: a rule picks a name from a
 * column value, the name is found as a file in a folder, and the file is loaded as a JPEG or a
 * PNG. The rule tests call image::matches, compare_values, compile and name_for on values given
 * inline. The file tests run in a fresh temporary folder that TempDir makes and removes. The
 * loading tests build JPEGs byte by byte (segment, frame, scan, jpeg) or through libjpeg and
 * libpng, and load_message checks that loading from memory, opening the file and looking at its
 * shape all give one outcome.
 */
#include "core/image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/image_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;
using testing::encode_png;
using testing::PngSpec;
using testing::set_size;
using C = Comparison;

// ---- Choosing a name ----

TEST(ImageMatches, TextTestsTrimAndFoldCaseUnlessAsked) {
  struct Case {
    Comparison test;
    std::string_view value;
    bool match_case;
    bool passes;
  };
  const Case cases[] = {
      {{C::Equals{"gold"}}, "Gold", false, true},
      {{C::Equals{"gold"}}, "Gold", true, false},
      {{C::Equals{"Gold"}}, " gold ", false, true},
      {{C::Equals{" Gold\t"}}, "\u00A0Gold", true, true},
      {{C::Equals{"stra\u00DFe"}}, "STRA\u00DFE", false, true},
      {{C::Equals{"\u0130"}}, "i\u0307", false, true},  // full case mapping: İ lower-cases to two characters
      {{C::NotEquals{"gold"}}, "GOLD", false, false},
      {{C::NotEquals{"gold"}}, "GOLD", true, true},
      {{C::Contains{"OL"}}, "gold", false, true},
      {{C::Contains{"OL"}}, "gold", true, false},
      {{C::Contains{""}}, "anything", true, true},
      {{C::Contains{"  "}}, "", false, true},
      {{C::StartsWith{"go"}}, "Gold", false, true},
      {{C::StartsWith{"old"}}, "Gold", false, false},
      {{C::StartsWith{""}}, "x", true, true},
      {{C::EndsWith{"LD"}}, "gold ", false, true},
      {{C::EndsWith{"LD"}}, "gold", true, false},
      {{C::EndsWith{""}}, "", true, true},
      {{C::IsEmpty{}}, " \t", false, true},
      {{C::IsEmpty{}}, "x", false, false},
      {{C::IsNotEmpty{}}, "\u3000", false, false},
      {{C::IsNotEmpty{}}, "0", false, true},
  };
  // The label in the message names the comparison of a failing row, since the rows carry no names.
  for (const auto& c : cases) {
    EXPECT_EQ(image::matches(c.test, c.value, c.match_case), c.passes)
        << c.test.label() << " value=" << c.value << " match_case=" << c.match_case;
  }
}

// Above, Below and Between compare as numbers when both sides read as numbers and as texts
// otherwise. Between{"10", "1"} takes its bounds in either order and includes both ends. "nan"
// passes Between{"1", "9"} but fails Above{"1"}: compare_values calls nan equivalent to any
// number, which satisfies "at least 1" and "at most 9" but not "greater than 1".
TEST(ImageMatches, OrderTestsCompareNumbersOrTexts) {
  struct Case {
    Comparison test;
    std::string_view value;
    bool passes;
  };
  const Case cases[] = {
      {{C::Above{"900"}}, "1,500", true},
      {{C::Below{"abd"}}, "abc", true},
      {{C::Above{" 9 "}}, "12", true},
      {{C::Below{"9"}}, "12a", true},
      {{C::Above{"B"}}, "a", false},
      {{C::Between{"10", "1"}}, "5", true},
      {{C::Between{"10", "1"}}, "1", true},
      {{C::Between{"10", "1"}}, "10", true},
      {{C::Between{"1", "10"}}, "11", false},
      {{C::Between{"1", "10"}}, "0.5", false},
      {{C::Between{"1", "9"}}, "nan", true},
      {{C::Above{"1"}}, "nan", false},
      {{C::Below{"1"}}, "NaN", false},
      {{C::Between{"a", "c"}}, "B", true},
      // One bound as numbers (5 above 2), the other as texts ("5" below "x").
      {{C::Between{"2", "x"}}, "5", true},
  };
  // The order rows all fold case; the texts "a" and "B" then compare as "a" and "b".
  for (const auto& c : cases) {
    EXPECT_EQ(image::matches(c.test, c.value, false), c.passes) << c.test.label() << " value=" << c.value;
  }
}

// A pattern searches anywhere in the trimmed value rather than matching all of it. "^a" finds "
// apple" once the spaces are trimmed, while " a" misses " a" because only the value is trimmed. A
// pattern that does not compile, "(", fails even on the text "(".
TEST(ImageMatches, PatternsSearchAnywhereWithTheCaseFlag) {
  struct Case {
    std::string_view pattern;
    std::string_view value;
    bool match_case;
    bool passes;
  };
  const Case cases[] = {
      {"^A", "apple", false, true},   {"^A", "apple", true, false}, {"^a", "  apple", true, true},
      {"pl", "apple", true, true},    {"", "anything", true, true}, {"", "", false, true},
      {"(", "(", false, false},       {"x$", "x ", true, true},     {"\\d+", "no 42", true, true},
      {" a", " a", true, false},  // the value is trimmed, the pattern is not
  };
  // One cache serves every row. Each row runs with and without it, so a cached result must agree
  // with a fresh compile, keyed by both pattern and case flag.
  image::PatternCache cache;
  for (const auto& c : cases) {
    const Comparison test{C::Matches{std::string(c.pattern)}};
    EXPECT_EQ(image::matches(test, c.value, c.match_case), c.passes) << c.pattern << " on " << c.value;
    EXPECT_EQ(image::matches(test, c.value, c.match_case, &cache), c.passes) << c.pattern << " cached";
  }
}

TEST(ImageCompareValues, NumbersWhenBothReadAsNumbersElseTexts) {
  using O = std::weak_ordering;
  struct Case {
    std::string_view value;
    std::string_view operand;
    bool match_case;
    O order;
  };
  const Case cases[] = {
      {"12", "9", false, O::greater},
      {"12a", "9", false, O::less},
      {"1,500", "900", false, O::greater},
      {",1,,5,", "15", false, O::equivalent},
      {"+1.5e1", "15", false, O::equivalent},
      {".5", "5.", false, O::less},
      {"1e400", "1e308", false, O::greater},
      {"-1e400", "-inf", false, O::equivalent},
      {"1e-400", "0", false, O::equivalent},
      {"Infinity", "1e308", false, O::greater},
      {"-INF", "-1e308", false, O::less},
      {"nan", "1", false, O::equivalent},
      {"1", "NaN", false, O::equivalent},
      {"  7  ", "7", false, O::equivalent},
      {"7", " 7", false, O::greater},  // the operand is not trimmed: " 7" is a text
      {"1 000", "999", false, O::less},
      {"0x10", "2", false, O::less},
      {".", "0", false, O::less},
      {"1e", "1", false, O::greater},
      {"1.5.2", "1.6", false, O::less},
      {"abc", "abd", false, O::less},
      {"ab", "abc", false, O::less},
      {"B", "a", false, O::greater},
      {"B", "a", true, O::less},
      {"\u00C9", "\u00E9", false, O::equivalent},
      {"\u00C9", "\u00E9", true, O::less},
      {"\u00E9", "z", true, O::greater},  // bytes of the UTF-8 form, not code units
  };
  // Comparisons are weak orderings, so equal numbers written differently, such as "+1.5e1" and
  // "15", come back equivalent.
  for (const auto& c : cases) {
    EXPECT_EQ(image::compare_values(c.value, c.operand, c.match_case), c.order)
        << c.value << " vs " << c.operand << " match_case=" << c.match_case;
  }
}

// A compile failure comes back as its message string. "\n(" gives "missing ): " because the
// message stops at the pattern's first newline and stays on one line.
TEST(ImageCompile, FailuresAreOneLineMessages) {
  struct Case {
    std::string_view pattern;
    std::string_view message;
  };
  const Case cases[] = {
      {"(", "missing ): ("},
      {"\n(", "missing ): "},
      {"x**", "bad repetition operator: **"},
      {"\\pL{1000}", "pattern too large - compile failed"},
  };
  for (const auto& c : cases) {
    const auto compiled = image::compile(c.pattern, false);
    ASSERT_TRUE(std::holds_alternative<std::string>(compiled)) << c.pattern;
    EXPECT_EQ(std::get<std::string>(compiled), c.message);
  }
  // Patterns that must compile with case kept: an empty pattern, a large repetition of a character
  // class, and one carrying its own case flag.
  for (std::string_view pattern : {"", "[[:alpha:]]{1000}", "(?i)gold|silver"}) {
    EXPECT_TRUE(std::holds_alternative<image::Pattern>(image::compile(pattern, true))) << pattern;
  }
}

// get hands back a reference to the stored result, so a second get with the same pattern and flag
// returns the same address. The folded and exact forms are separate entries and behave differently
// on "apple".
TEST(ImageCompile, CacheKeepsOneResultPerPatternAndCase) {
  image::PatternCache cache;
  const auto& folded = cache.get("^A", false);
  const auto& exact = cache.get("^A", true);
  EXPECT_EQ(&cache.get("^A", false), &folded);
  EXPECT_TRUE(std::get<image::Pattern>(folded).found_in("apple"));
  EXPECT_FALSE(std::get<image::Pattern>(exact).found_in("apple"));
  // A failed compile is cached as its message, like a success.
  EXPECT_EQ(std::get<std::string>(cache.get("(", true)), "missing ): (");
}

// Builds a reference in rule mode on the column "tier" unless another is given; the tests pass a
// blank column to check that it falls back to text mode.
ImageRef rule_ref(std::vector<ImageRule> rules, std::string fallback = "", std::string column = "tier") {
  ImageRef ref;
  ref.column = std::move(column);
  ref.rules = std::move(rules);
  ref.fallback = std::move(fallback);
  return ref;
}

// ImageChoice holds the index of the rule that chose, the trimmed name, and whether the fallback
// was used. A rule whose image is blank still wins with index 3 and an empty name, so "blank"
// never reaches the fallback "fb". A blank fallback gives an empty name and is not flagged as
// used.
TEST(ImageNameFor, RulesThenFallbackOrTheBlockText) {
  struct Case {
    std::string_view what;
    ImageRef ref;
    std::optional<std::string_view> value;
    std::string_view text;
    ImageChoice choice;
  };
  const std::vector<ImageRule> rules = {
      {{C::Equals{"gold"}}, " gold.png "},
      {{C::StartsWith{"g"}}, "green"},
      {{C::IsEmpty{}}, "none"},
      {{C::Equals{"blank"}}, "  "},
  };
  const Case cases[] = {
      {"text mode", ImageRef{}, "gold", "  logo ", {std::nullopt, "logo", false}},
      {"blank column is text mode", rule_ref(rules, "fb", " "), "gold", "logo", {std::nullopt, "logo", false}},
      {"first passing rule wins", rule_ref(rules), "Gold", "x", {0, "gold.png", false}},
      {"second rule", rule_ref(rules), "grey", "x", {1, "green", false}},
      {"absent value is empty", rule_ref(rules), std::nullopt, "x", {2, "none", false}},
      {"blank image chooses nothing", rule_ref(rules, "fb"), "blank", "x", {3, "", false}},
      {"fallback", rule_ref(rules, " fb "), "red", "x", {std::nullopt, "fb", true}},
      {"blank fallback", rule_ref(rules, " \t"), "red", "x", {std::nullopt, "", false}},
      {"no rules", rule_ref({}, "fb"), "gold", "x", {std::nullopt, "fb", true}},
  };
  // Each row names its case in the failure message.
  for (const auto& c : cases) EXPECT_EQ(image::name_for(c.ref, c.value, c.text), c.choice) << c.what;
}

// A rule whose pattern does not compile never passes, so "gold" goes on to rule 1. "(" passes
// neither rule, and with no fallback the choice is empty.
TEST(ImageNameFor, BadPatternNeverChoosesItsPicture) {
  const ImageRef ref = rule_ref({{{C::Matches{"("}}, "bad"}, {{C::Matches{"^g"}}, "good"}});
  image::PatternCache cache;
  EXPECT_EQ(image::name_for(ref, "gold", "", &cache), (ImageChoice{1, "good", false}));
  EXPECT_EQ(image::name_for(ref, "(", "", &cache), (ImageChoice{}));
}

// The empty middle line adds nothing, and no newline or space joins the lines.
TEST(ImageFlatten, JoinsEveryPieceWithNothingBetweenLines) {
  const std::vector<Line> lines = {{{{{}, "lo"}, {{}, "go"}}}, {}, {{{{}, "-red"}}}};
  EXPECT_EQ(image::flatten(lines), "logo-red");
}

// ---- Finding the file ----

class TempDir : public ::testing::Test {
protected:
  // mkdtemp writes the random part into the buffer in place, so the string passed in becomes the
  // folder's name.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-image-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // Removes the folder and everything in it, including the links and pipes the tests leave there.
  void TearDown() override { fs::remove_all(root_); }

  // Makes the missing parent folders, writes `bytes` (an empty file by default) and returns the
  // full path as the module takes it.
  Path write(const fs::path& relative, const Bytes& bytes = {}) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
  }

  // The temporary folder of the running test, unique to each test.
  fs::path root_;
};

using ImageResolve = TempDir;

// The rows show the name trimmed and tried as given, then with each extension: x.jpg before x.png,
// u.jpeg before u.png, y.JPG in capitals. An extension is added even to a name that has one, so
// "w.png" finds w.png.jpg. A folder standing at the bare name, as with "v", is passed over, and a
// link to a folder, "dirlink", is never taken.
TEST_F(ImageResolve, TriesTheNameThenEachExtensionInOrder) {
  const Path folder = (root_ / "pics").string();
  for (const char* file : {"logo.png", "x.jpg", "x.png", "y.JPG", "sub/z.png", "w.png.jpg", "v.png", "u.jpeg",
                           "u.png", "plain"}) {
    write(fs::path("pics") / file);
  }
  // A folder named "v" beside the file v.png, to check that the folder is skipped for the file.
  fs::create_directories(root_ / "pics" / "v");
  // A link to a file is taken under the link's own name.
  fs::create_symlink(root_ / "pics" / "logo.png", root_ / "pics" / "link");
  fs::create_symlink(root_ / "pics" / "sub", root_ / "pics" / "dirlink");
  struct Case {
    std::string_view name;
    std::optional<std::string_view> found;
  };
  const Case cases[] = {
      {" logo ", "logo.png"},      {"x", "x.jpg"},          {"y", "y.JPG"},
      {"sub/z", "sub/z.png"},      {"w.png", "w.png.jpg"},  {"v", "v.png"},
      {"u", "u.jpeg"},             {"plain", "plain"},      {"link", "link"},
      {"./x", "./x.jpg"},          {"sub//z", "sub//z.png"}, {"dirlink", std::nullopt},
      {"missing", std::nullopt},   {"", std::nullopt},      {" \t", std::nullopt},
      {"sub", std::nullopt},
  };
  // The result is the folder, a slash, and the name as written with its extension: "./x" stays
  // "./x.jpg" and "sub//z" keeps its double slash.
  for (const auto& c : cases) {
    const auto found = image::resolve(folder, c.name);
    if (c.found) {
      EXPECT_EQ(found, folder + "/" + std::string(*c.found)) << c.name;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.name;
    }
  }
  // A folder given with a trailing slash gets no second slash.
  EXPECT_EQ(image::resolve(folder + "/", "x"), folder + "/x.jpg");
}

// Every name here is refused, including "a/../keep", which would land on keep.png inside the
// folder, and an absolute path, even with a leading space that trimming removes.
TEST_F(ImageResolve, NeverLeavesTheFolder) {
  const Path folder = (root_ / "pics").string();
  const Path outside = write("x.png");
  write("pics/keep.png");
  fs::create_directories(root_ / "pics" / "a");
  for (const std::string& name : {std::string("../x"), std::string("a/../../x"), std::string("a/../keep"),
                                  std::string(".."), std::string("a/.."), outside, " " + outside}) {
    EXPECT_EQ(image::resolve(folder, name), std::nullopt) << name;
  }
}

// not_a_picture_file says what stands where resolve found nothing. A name that reaches the thing
// directly is described as "is ...". One reached through a link or an added extension is described
// as "leads to" followed by the path reached.
TEST_F(ImageResolve, ANameThatLeadsToSomethingOtherThanAFileSaysWhatStandsThere) {
  const Path folder = (root_ / "pics").string();
  write("pics/x.png");
  fs::create_directories(root_ / "pics" / "x");
  fs::create_directories(root_ / "pics" / "album");
  // A named pipe standing at the bare name.
  ASSERT_EQ(::mkfifo((root_ / "pics" / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", root_ / "pics" / "null");
  fs::create_symlink("album", root_ / "pics" / "albumlink");
  fs::create_directories(root_ / "outside");
  // A pipe reached only by adding ".jpg" to "fifo".
  ASSERT_EQ(::mkfifo((root_ / "pics" / "fifo.jpg").c_str(), 0600), 0);
  fs::create_directories(root_ / "pics" / "dir.png");
  // A link to itself, then a pair of links pointing at each other: both are reported as loops of
  // links.
  fs::create_symlink("loop.jpg", root_ / "pics" / "loop.jpg");
  fs::create_symlink("b.jpg", root_ / "pics" / "a.jpg");
  fs::create_symlink("a.jpg", root_ / "pics" / "b.jpg");
  fs::create_symlink("gone.png", root_ / "pics" / "broken.png");
  // A link whose target runs through a regular file, so nothing can stand at its end.
  fs::create_symlink("x.png/gone", root_ / "pics" / "through_a_file");
  struct Case {
    std::string_view name;
    std::optional<std::string> not_a_file;
  };
  const Case cases[] = {
      {"album", "is a folder, not a picture file"},
      {" album ", "is a folder, not a picture file"},
      {"pipe", "is a named pipe, not a picture file"},
      {"null", "leads to /dev/null, a device, not a picture file"},
      {"albumlink", "leads to " + folder + "/album, a folder, not a picture file"},
      {"fifo", "leads to " + folder + "/fifo.jpg, a named pipe, not a picture file"},
      {"dir", "leads to " + folder + "/dir.png, a folder, not a picture file"},
      {"loop.jpg", "is a loop of links, not a picture file"},
      {"loop", "leads to " + folder + "/loop.jpg, a loop of links, not a picture file"},
      {"a.jpg", "is a loop of links, not a picture file"},
      {"broken.png", "leads to " + folder + "/gone.png, where there is nothing"},
      {"broken", "leads to " + folder + "/gone.png, where there is nothing"},
      {"through_a_file", "leads to " + folder + "/x.png/gone, where there is nothing"},
      {"missing", std::nullopt},
      {"", std::nullopt},
      {"../outside", std::nullopt},
  };
  // resolve refuses every row. The message comes only where something stands there: "missing", ""
  // and a name leaving the folder get none.
  for (const auto& c : cases) {
    EXPECT_EQ(image::resolve(folder, c.name), std::nullopt) << c.name;
    EXPECT_EQ(image::not_a_picture_file(folder, c.name), c.not_a_file) << c.name;
  }
  // A file found beside the folder of the same name is still the one chosen.
  EXPECT_EQ(image::resolve(folder, "x"), folder + "/x.png");
  // Paths are shown as the eye reads them when the folder is named through "..".
  const Path through_parent = (root_ / "outside" / ".." / "pics").string();
  // "outside/.." is dropped from the reported path, so the message names the pics folder as the
  // eye reads it.
  EXPECT_EQ(image::not_a_picture_file(through_parent, "albumlink"),
            "leads to " + folder + "/album, a folder, not a picture file");
  EXPECT_EQ(image::not_a_picture_file(through_parent, "broken.png"),
            "leads to " + folder + "/gone.png, where there is nothing");
}

// choose looks for a file only when a rule gave a name. "silver" passes no rule and has no
// fallback, and "red" is chosen but no red file exists; both give no path.
TEST_F(ImageResolve, ChooseResolvesOnlyAChosenName) {
  ImageRef ref = rule_ref({{{C::Equals{"gold"}}, "gold"}});
  ref.folder = (root_ / "pics").string();
  const Path gold = write("pics/gold.png");
  const auto chosen = image::choose(ref, "gold", "");
  EXPECT_EQ(chosen.choice, (ImageChoice{0, "gold", false}));
  EXPECT_EQ(chosen.path, gold);
  EXPECT_EQ(image::choose(ref, "silver", "").path, std::nullopt);
  ref.rules.push_back({{C::Equals{"red"}}, "red"});
  EXPECT_EQ(image::choose(ref, "red", "").path, std::nullopt);
}

// ---- Loading ----

Bytes segment(std::uint8_t marker, const Bytes& payload) {
  // The two length bytes, big-endian, count themselves as well as the payload: a 14-byte payload
  // gives 0, 16.
  Bytes out = {0xFF, marker, std::uint8_t((payload.size() + 2) >> 8), std::uint8_t(payload.size() + 2)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Frame payload: precision, height and width as big-endian pairs, the channel count, then for each
// channel its id from 1, sampling 0x11 and table 0. frame(8, 10, 20, 3) is 8, 0, 10, 0, 20, 3 and
// three such triples: 15 bytes.
Bytes frame(std::uint8_t precision, std::uint16_t height, std::uint16_t width, std::uint8_t components) {
  Bytes payload = {precision, std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8),
                   std::uint8_t(width)};
  payload.push_back(components);
  for (std::uint8_t i = 0; i < components; ++i) payload.insert(payload.end(), {std::uint8_t(i + 1), 0x11, 0});
  return payload;
}

Bytes jpeg(std::initializer_list<Bytes> parts) {
  // A JPEG starts with FF D8 and ends with FF D9 around whatever parts are given.
  Bytes out = {0xFF, 0xD8};
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// An APP0 segment as JFIF files carry; its payload bytes are used as they stand.
const Bytes jfif = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
// An APP14 segment named Adobe; with four channels the rows below expect the picture marked
// inverted.
const Bytes adobe = segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
// A scan of the first `channels` channels of the frame, and a few bytes of
// picture data after it: stuffing and a restart marker among them.
Bytes scan(std::uint8_t channels) {
  // Scan header payload: the count, each channel id from 1 with table 0, then the three bytes that
  // close the header.
  Bytes payload = {channels};
  for (std::uint8_t id = 1; id <= channels; ++id) payload.insert(payload.end(), {id, 0x00});
  payload.insert(payload.end(), {0, 63, 0});
  Bytes out = segment(0xDA, payload);
  // Picture data holding FF 00 and FF D0, which a reader must step over rather than take as a
  // marker that ends the data.
  out.insert(out.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});
  return out;
}

// A picture as a job reads it from its file: opened for embedding, and looked
// at for its shape alone.
struct FromFile {
  // `opened` is the picture ready for embedding; `shape` is what looking at it without decoding
  // gives.
  Result<image::OpenedPicture> opened;
  Result<image::PictureShape> shape;
};

// Every picture is written under one name, "pic", in the scratch folder, then opened and looked
// at.
FromFile from_file(const Bytes& bytes, testing::ScratchDir& dir) {
  testing::write_picture(dir / "pic", bytes);
  return {image::open(dir / "pic"), image::look(dir / "pic")};
}

// An outcome's text, with the scratch folder's path of the file as "pic".
template <class T>
std::string outcome(const Result<T>& result, const testing::ScratchDir& dir) {
  // A failure's text starts with the file's full path; cutting it back to "pic" lets it be
  // compared with from_bytes("pic", ...).
  if (result) return "loaded";
  std::string text = result.error().text();
  if (text.starts_with(dir / "pic")) text.replace(0, (dir / "pic").size(), "pic");
  return text;
}

// The failure of a picture held in memory, which the routes from its file
// must share: opening it, and looking at its shape wherever that fails,
// which reads less.
std::string load_message(const Bytes& bytes) {
  // The message from memory is the reference that both file routes must match.
  auto picture = image::from_bytes("pic", bytes);
  testing::ScratchDir dir;
  const FromFile file = from_file(bytes, dir);
  const std::string message = picture ? "loaded" : picture.error().text();
  EXPECT_EQ(outcome(file.opened, dir), message);
  // Looking reads less than opening and may succeed on a file that opening refuses, so its outcome
  // is compared only when it fails.
  if (!file.shape) {
    EXPECT_EQ(outcome(file.shape, dir), message);
  }
  if (!picture) {
    // Every refusal from memory is a picture-load error rather than an i/o one.
    EXPECT_TRUE(picture.error().is<Error::ImageLoad>()) << picture.error().text();
  }
  return message;
}

// The colour follows the channel count: 1 grey, 3 RGB, 4 CMYK. Only CMYK behind an Adobe segment
// is inverted, wherever the Adobe segment falls; Adobe RGB and plain CMYK are not. 16384 x 16384
// is 268,435,456 pixels, exactly the cap. Segments C4, C8 and CC, which carry a frame-like payload
// in one row, are not taken as frames.
TEST(ImageLoadJpeg, FrameHeaderGivesSizeAndColour) {
  struct Case {
    std::string_view what;
    Bytes bytes;
    PictureColor color;
    bool inverted;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"baseline", jpeg({jfif, segment(0xC0, frame(8, 10, 20, 3)), scan(3)}), PictureColor::Rgb, false, 20, 10},
      {"progressive grey", jpeg({segment(0xC2, frame(8, 65535, 1, 1)), scan(1)}), PictureColor::Gray, false, 1,
       65535},
      {"Adobe CMYK", jpeg({adobe, segment(0xC0, frame(8, 4, 4, 4)), scan(4)}), PictureColor::Cmyk, true, 4, 4},
      {"plain CMYK", jpeg({jfif, segment(0xC0, frame(8, 4, 4, 4)), scan(4)}), PictureColor::Cmyk, false, 4, 4},
      {"Adobe after frame", jpeg({segment(0xC1, frame(8, 4, 4, 4)), adobe, scan(4)}), PictureColor::Cmyk, true, 4,
       4},
      {"Adobe after frame and tables",
       jpeg({jfif, segment(0xC2, frame(8, 4, 4, 4)), segment(0xC4, {0, 0}), adobe, segment(0xDB, {0, 0}), scan(4)}),
       PictureColor::Cmyk, true, 4, 4},
      {"Adobe RGB", jpeg({adobe, segment(0xC0, frame(8, 4, 4, 3)), scan(3)}), PictureColor::Rgb, false, 4, 4},
      {"fill bytes before markers",
       jpeg({{0xFF, 0xFF}, jfif, {0xFF, 0xFF, 0xFF}, segment(0xC0, frame(8, 2, 3, 1)), scan(1)}), PictureColor::Gray,
       false, 3, 2},
      {"DHT, JPG and DAC skipped",
       jpeg({segment(0xC4, frame(8, 9, 9, 3)), segment(0xC8, frame(8, 9, 9, 3)), segment(0xCC, {0, 0}),
             {0xFF, 0x01, 0xFF, 0xD0}, segment(0xC0, frame(8, 5, 6, 1)), scan(1)}),
       PictureColor::Gray, false, 6, 5},
      {"as many pixels as a picture may have", jpeg({segment(0xC0, frame(8, 16384, 16384, 3)), scan(3)}),
       PictureColor::Rgb, false, 16384, 16384},
      {"metadata past the first blocks read",
       jpeg({jfif, segment(0xE1, Bytes(65000, 7)), segment(0xE2, Bytes(65000, 0xFF)), adobe,
             segment(0xC0, frame(8, 7, 9, 4)), scan(4)}),
       PictureColor::Cmyk, true, 9, 7},
  };
  for (const auto& c : cases) {
    // From memory, a JPEG keeps its bytes unchanged for embedding.
    auto picture = image::from_bytes("pic.jpg", c.bytes);
    ASSERT_TRUE(picture) << c.what << ": " << picture.error().text();
    EXPECT_EQ(picture->width, c.width) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    const auto* data = std::get_if<PictureData::Jpeg>(&picture->pixels.kind);
    ASSERT_NE(data, nullptr) << c.what;
    EXPECT_EQ(data->color, c.color) << c.what;
    EXPECT_EQ(data->inverted, c.inverted) << c.what;
    EXPECT_EQ(data->bytes, c.bytes) << c.what;

    // From its file: the same, with the file left open for copying.
    testing::ScratchDir dir;
    // From its file, only the size is checked: the bytes stay in the open file until they are
    // copied.
    const FromFile file = from_file(c.bytes, dir);
    ASSERT_TRUE(file.opened) << c.what << ": " << file.opened.error().text();
    EXPECT_EQ(std::make_pair(file.opened->width, file.opened->height), std::make_pair(c.width, c.height)) << c.what;
    const auto* opened = std::get_if<image::JpegFile>(&file.opened->pixels);
    ASSERT_NE(opened, nullptr) << c.what;
    EXPECT_EQ(std::make_pair(opened->color, opened->inverted), std::make_pair(c.color, c.inverted)) << c.what;
    EXPECT_EQ(opened->file.size(), c.bytes.size()) << c.what;
    // Copied from its file, never held.
    EXPECT_TRUE(file.shape.ok() && *file.shape == image::PictureShape{}) << c.what;
  }
}

// Each message is checked as a substring. The last two rows show the order width x height:
// frame(8, 16385, 16384, 1) gives "16384 x 16385", 268,451,840 pixels, one row of 16,384 over the
// cap.
TEST(ImageLoadJpeg, RefusesWhatItCannotEmbed) {
  struct Case {
    std::string_view what;
    Bytes bytes;
    std::string_view message;
  };
  // A frame segment with its last six bytes cut off, so its length runs past the end of the file.
  Bytes cut = jpeg({jfif, segment(0xC0, frame(8, 10, 20, 3))});
  cut.resize(cut.size() - 6);
  const Case cases[] = {
      {"no frame", {0xFF, 0xD8, 0xFF, 0xD9, 0x00}, "pic: no frame header: not a JPEG this can read"},
      {"only markers", jpeg({{0xFF, 0xD0, 0xFF, 0xD1}}), "pic: no frame header: not a JPEG this can read"},
      {"fill to the end", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "pic: no frame header"},
      {"12-bit", jpeg({segment(0xC1, frame(12, 8, 8, 3))}), "pic: 12-bit samples: not a JPEG this can read"},
      {"lossless 16-bit", jpeg({segment(0xC3, frame(16, 8, 8, 1))}), "pic: a lossless JPEG: PDF readers draw"},
      {"two channels", jpeg({segment(0xC0, frame(8, 8, 8, 2))}), "pic: 2 colour channels is not a picture"},
      {"zero height", jpeg({segment(0xC0, frame(8, 0, 8, 3))}), "pic: no area"},
      {"short frame", jpeg({segment(0xC0, {8, 0, 1, 0, 1})}), "pic: truncated frame header"},
      {"segment past the end", cut, "pic: truncated"},
      {"length below 2", jpeg({{0xFF, 0xE0, 0x00, 0x01}, segment(0xC0, frame(8, 1, 1, 1))}), "pic: truncated"},
      // Never decoded here, but a reader of the output would have to.
      {"the largest header", jpeg({segment(0xC0, frame(8, 65535, 65535, 3))}),
       "pic: 65535 x 65535 pixels is more than the 268435456 pixels a picture may have"},
      {"one row over the limit", jpeg({segment(0xC2, frame(8, 16385, 16384, 1))}),
       "pic: 16384 x 16385 pixels is more than the 268435456 pixels a picture may have"},
  };
  // load_message also checks that every route agrees before the text is matched.
  for (const auto& c : cases) EXPECT_THAT(load_message(c.bytes), HasSubstr(c.message)) << c.what;
}

// ---- JPEGs as libjpeg writes them, whole, cut or patched ----

using testing::encode_jpeg;
using testing::JpegScans;
using testing::segment_at;
using testing::segment_end;
using testing::with_frame_channels;

// Where the `n`th scan (from 0) starts: picture data never holds FF DA.
std::size_t scan_at(const Bytes& file, int n) {
  // The two bytes that begin a scan header.
  const Bytes marker = {0xFF, 0xDA};
  auto at = file.begin();
  // Each search after the first starts one byte past the last scan found. An `n` past the last
  // scan gives the file's size.
  for (int i = 0; i <= n; ++i) at = std::search(i == 0 ? at : at + 1, file.end(), marker.begin(), marker.end());
  return std::size_t(at - file.begin());
}

// Each helper works on its own copy, so the fixtures stay whole for the other rows.
Bytes cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

Bytes appended(Bytes file, const Bytes& tail) {
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

Bytes patched(Bytes file, std::size_t at, std::uint8_t value) {
  // at() checks the offset, so a patch outside the file throws instead of writing past it.
  file.at(at) = value;
  return file;
}

// Every layout that libjpeg writes, baseline or progressive, interleaved or channel by channel,
// must load. So must a picture with bytes appended after its end marker, which the reader finds by
// searching backwards from the file's end.
TEST(ImageLoadJpeg, EveryScanLayoutLoadsWithWhatCamerasAppend) {
  struct Case {
    std::string_view what;
    Bytes bytes;
    PictureColor color;
  };
  // The baseline RGB picture that the appended tails are added to.
  const Bytes rgb = encode_jpeg({.width = 24, .height = 16});
  // Appended past the part of the end read first, and past a search's read.
  Bytes far_tail(150'000, 0x55);
  // A lone FF among the tail's bytes, not followed by D9, so a backward search meets a false start
  // before the real end marker.
  far_tail[100] = 0xFF;
  // The end of the file is read 4,096 bytes first, then 65,536 at a time,
  // each read ending on the first byte of the one before. These tails put
  // the end-of-image marker on the first two bytes of the first read, across
  // its first byte, across the first byte of the second read, and one byte
  // before that, where the second read would start if reads did not overlap.
  const auto tail_of = [](std::size_t size) { return Bytes(size, 0x55); };
  const Case cases[] = {
      {"baseline RGB", rgb, PictureColor::Rgb},
      {"baseline grey", encode_jpeg({.width = 24, .height = 16, .components = 1}), PictureColor::Gray},
      {"progressive", encode_jpeg({.width = 24, .height = 16, .scans = JpegScans::Progressive}), PictureColor::Rgb},
      {"channel by channel", encode_jpeg({.width = 24, .height = 16, .scans = JpegScans::ChannelByChannel}),
       PictureColor::Rgb},
      {"progressive, channel by channel",
       encode_jpeg({.width = 24, .height = 16, .scans = JpegScans::ProgressiveByChannel}), PictureColor::Rgb},
      {"progressive grey, in two scans",
       encode_jpeg({.width = 24, .height = 16, .components = 1, .scans = JpegScans::ProgressiveByChannel}),
       PictureColor::Gray},
      {"a few bytes after its end", appended(rgb, {0, 0xFF, 0xD8, 7}), PictureColor::Rgb},
      {"150,000 bytes after its end", appended(rgb, far_tail), PictureColor::Rgb},
      {"4,094 bytes after its end", appended(rgb, tail_of(4'094)), PictureColor::Rgb},
      {"4,095 bytes after its end", appended(rgb, tail_of(4'095)), PictureColor::Rgb},
      {"69,630 bytes after its end", appended(rgb, tail_of(69'630)), PictureColor::Rgb},
      {"69,631 bytes after its end", appended(rgb, tail_of(69'631)), PictureColor::Rgb},
  };
  // For each row: 4,094 and 4,095 bytes fall around the first read's start, and 69,630 is 4,095
  // plus 65,535, the first byte of the second read.
  for (const auto& c : cases) {
    // encode_jpeg returns no bytes when libjpeg fails, which would leave nothing tested.
    ASSERT_FALSE(c.bytes.empty()) << c.what;
    EXPECT_EQ(load_message(c.bytes), "loaded") << c.what;
    const auto picture = image::from_bytes("pic", c.bytes);
    // load_message has already reported a failure, and the result must not be read.
    if (!picture) continue;
    EXPECT_EQ(std::make_pair(picture->width, picture->height), std::make_pair(24u, 16u)) << c.what;
    EXPECT_EQ(std::get<PictureData::Jpeg>(picture->pixels.kind).color, c.color) << c.what;
  }
}

TEST(ImageLoadJpeg, MarkersThatShowNoWholePictureAreRefused) {
  struct Case {
    std::string_view what;
    Bytes bytes;
    std::string message;
  };
  // The message for a JPEG kind that is refused because readers draw only the baseline and
  // progressive kinds.
  const auto undrawn = [](std::string_view kind) {
    return "pic: " + std::string(kind) + ": PDF readers draw only baseline and progressive ones";
  };
  const Bytes rgb = encode_jpeg({.width = 64, .height = 64});
  const Bytes grey = encode_jpeg({.width = 16, .height = 16, .components = 1});
  const Bytes by_channel = encode_jpeg({.width = 16, .height = 16, .scans = JpegScans::ChannelByChannel});
  const Bytes progressive = encode_jpeg({.width = 16, .height = 16, .scans = JpegScans::ProgressiveByChannel});
  // Replaces the frame marker's second byte in libjpeg's grey baseline file, so the same frame is
  // labelled as another kind.
  const auto with_frame_marker = [&](std::uint8_t marker) { return patched(grey, segment_at(grey, 0xC0) + 1, marker); };
  // The half-way cut must fall inside the picture data, so that it tests a missing end marker and
  // not a cut header.
  ASSERT_GT(rgb.size() / 2, segment_end(rgb, 0xDA)) << "the cut falls in the picture data";
  // In the rows, offset 9 of the frame segment is its channel count: two marker bytes, two length
  // bytes, precision, two height bytes and two width bytes come first. Offset 5 of a scan segment
  // is its first channel id. The scans' channels are gathered across all scans, so a file cut
  // after its first scan holds 1 channel of 3.
  const Case cases[] = {
      {"cut right after its frame header", cut(rgb, segment_end(rgb, 0xC0)),
       "pic: no scan: the file ends after its frame header"},
      {"its end marker right after its frame header", appended(cut(rgb, segment_end(rgb, 0xC0)), {0xFF, 0xD9}),
       "pic: no scan: the file ends after its frame header"},
      {"cut in half", cut(rgb, rgb.size() / 2), "pic: truncated: no end-of-image marker after its picture data"},
      {"cut inside its scan header", cut(rgb, segment_at(rgb, 0xDA) + 6), "pic: truncated"},
      {"a frame of three channels over grey scans", with_frame_channels(grey, 3),
       "pic: its frame declares 3 colour channels, its scans hold 1"},
      {"a frame of four channels over three", with_frame_channels(rgb, 4),
       "pic: its frame declares 4 colour channels, its scans hold 3"},
      {"its channel count alone changed", patched(grey, segment_at(grey, 0xC0) + 9, 3),
       "pic: truncated frame header"},
      {"channel by channel, cut after its first scan", appended(cut(by_channel, scan_at(by_channel, 1)), {0xFF, 0xD9}),
       "pic: its frame declares 3 colour channels, its scans hold 1"},
      {"progressive, cut after its second scan", appended(cut(progressive, scan_at(progressive, 2)), {0xFF, 0xD9}),
       "pic: its frame declares 3 colour channels, its scans hold 2"},
      {"a scan of a channel its frame lacks", patched(grey, segment_at(grey, 0xDA) + 5, 7),
       "pic: its scan holds colour channel 7, which its frame does not declare"},
      {"a later scan of a channel its frame lacks", patched(by_channel, scan_at(by_channel, 1) + 5, 9),
       "pic: its scan holds colour channel 9, which its frame does not declare"},
      {"a scan of no channels", jpeg({segment(0xC0, frame(8, 1, 1, 1)), segment(0xDA, {0, 0, 63, 0})}),
       "pic: a scan of 0 colour channels is not a picture"},
      {"a scan header too short for its channels",
       jpeg({segment(0xC0, frame(8, 1, 1, 3)), segment(0xDA, {3, 1, 0, 2})}), "pic: truncated scan header"},
      {"arithmetic-coded", encode_jpeg({.width = 16, .height = 16, .arithmetic = true}),
       undrawn("an arithmetic-coded JPEG")},
      {"arithmetic-coded progressive",
       encode_jpeg({.width = 16, .height = 16, .scans = JpegScans::Progressive, .arithmetic = true}),
       undrawn("an arithmetic-coded JPEG")},
      {"lossless", with_frame_marker(0xC3), undrawn("a lossless JPEG")},
      {"hierarchical", with_frame_marker(0xC5), undrawn("a hierarchical JPEG")},
      {"hierarchical progressive", with_frame_marker(0xC6), undrawn("a hierarchical JPEG")},
      {"hierarchical lossless", with_frame_marker(0xC7), undrawn("a hierarchical lossless JPEG")},
      {"arithmetic-coded lossless", with_frame_marker(0xCB), undrawn("an arithmetic-coded lossless JPEG")},
      {"hierarchical arithmetic-coded", with_frame_marker(0xCD), undrawn("a hierarchical arithmetic-coded JPEG")},
      {"hierarchical arithmetic-coded progressive", with_frame_marker(0xCE),
       undrawn("a hierarchical arithmetic-coded JPEG")},
      {"hierarchical arithmetic-coded lossless", with_frame_marker(0xCF),
       undrawn("a hierarchical arithmetic-coded lossless JPEG")},
      {"a hierarchy's header before a frame of its own kind",
       jpeg({segment(0xDE, frame(8, 1, 1, 1)), segment(0xC1, frame(8, 1, 1, 1)), scan(1)}),
       undrawn("a hierarchical JPEG")},
  };
  // Each message must match exactly, not as a substring.
  for (const auto& c : cases) EXPECT_EQ(load_message(c.bytes), c.message) << c.what;
}

// The samples of a PNG held in memory, which the routes from its file must
// share; its shape counts the memory they take, and for an interlaced
// picture, held whole until its last pass, its alpha bytes twice.
PictureData::Samples samples_of(const Bytes& png, std::uint32_t width, std::uint32_t height) {
  // The samples from memory are the reference for the file route.
  auto picture = image::from_bytes("pic.png", png);
  EXPECT_TRUE(picture) << picture.error().text();
  if (!picture) return {};
  EXPECT_EQ(picture->width, width);
  EXPECT_EQ(picture->height, height);
  const auto* samples = std::get_if<PictureData::Samples>(&picture->pixels.kind);
  EXPECT_NE(samples, nullptr);
  if (!samples) return {};
  testing::ScratchDir dir;
  const FromFile file = from_file(png, dir);
  EXPECT_TRUE(file.opened && std::get<PictureData::Samples>(file.opened->pixels) == *samples);
  const std::size_t alpha_bytes = samples->alpha ? samples->alpha->size() : 0;
  // Byte 28 of a PNG is its header's interlace method, after the 8-byte signature, the chunk
  // length and type, the width and height, and four one-byte fields.
  const bool interlaced = png[28] == 1;
  // The shape holds whether there is alpha, the bytes of memory taken, and the alpha bytes. A 9 x
  // 7 interlaced RGBA picture counts 189 + 63 x 2 = 315 bytes.
  const image::PictureShape shape{samples->alpha.has_value(),
                                  samples->samples.size() + alpha_bytes * (interlaced ? 2 : 1), alpha_bytes};
  EXPECT_TRUE(file.shape.ok() && *file.shape == shape);
  return *samples;
}

// Worked rows: palette alpha {128} covers entry 0 only, so entry 1 is opaque at 255. The 4-bit row
// 0x10, 0x00 holds indices 1, 0, 0: blue, red, red. 16-bit samples keep their high byte, 0x1234
// giving 0x12. The 1-bit row 0xA0, 0x40 gives 255, 0, 255, then zeros, and a 255 for the tenth
// pixel. A transparent value or colour gives alpha 0 where it matches and 255 elsewhere.
TEST(ImageLoadPng, ExpandsToEightBitGreyOrRgbWithAlpha) {
  using S = PictureData::Samples;
  const std::vector<png_color> red_blue = {{255, 0, 0}, {0, 0, 255}};
  struct Case {
    std::string_view what;
    PngSpec spec;
    S expected;
  };
  const Case cases[] = {
      {"palette with transparency",
       {.width = 2, .color_type = PNG_COLOR_TYPE_PALETTE, .rows = {0, 1}, .palette = red_blue, .palette_alpha = {128}},
       {{255, 0, 0, 0, 0, 255}, Bytes{128, 255}, PictureColor::Rgb}},
      {"4-bit palette",
       {.width = 3, .color_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = 4, .rows = {0x10, 0x00}, .palette = red_blue},
       {{0, 0, 255, 255, 0, 0, 255, 0, 0}, std::nullopt, PictureColor::Rgb}},
      {"grey with alpha",
       {.width = 2, .color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {10, 200, 20, 100}},
       {{10, 20}, Bytes{200, 100}, PictureColor::Gray}},
      {"16-bit grey",
       {.width = 2, .bit_depth = 16, .rows = {0x12, 0x34, 0xAB, 0xCD}},
       {{0x12, 0xAB}, std::nullopt, PictureColor::Gray}},
      {"1-bit grey",
       {.width = 10, .height = 2, .bit_depth = 1, .rows = {0xA0, 0x40, 0xFF, 0xC0}},
       {{255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        std::nullopt,
        PictureColor::Gray}},
      {"grey with transparent value",
       {.width = 2, .rows = {7, 9}, .transparent = png_color_16{0, 0, 0, 0, 9}},
       {{7, 9}, Bytes{255, 0}, PictureColor::Gray}},
      {"RGB with transparent colour",
       {.width = 2, .color_type = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3, 4, 5, 6},
        .transparent = png_color_16{0, 4, 5, 6, 0}},
       {{1, 2, 3, 4, 5, 6}, Bytes{255, 0}, PictureColor::Rgb}},
      {"16-bit RGBA",
       {.color_type = PNG_COLOR_TYPE_RGB_ALPHA, .bit_depth = 16, .rows = {1, 0, 2, 0, 3, 0, 0x80, 0xFF}},
       {{1, 2, 3}, Bytes{0x80}, PictureColor::Rgb}},
      {"plain RGB", {.width = 1, .color_type = PNG_COLOR_TYPE_RGB, .rows = {9, 8, 7}}, {{9, 8, 7}, std::nullopt,
                                                                                        PictureColor::Rgb}},
  };
  // encode_png takes the row bytes as the file packs them, so each row's `rows` is already packed
  // at its bit depth.
  for (const auto& c : cases) {
    EXPECT_EQ(samples_of(encode_png(c.spec), c.spec.width, c.spec.height), c.expected) << c.what;
  }
}

// An interlaced picture is split into its planes where its passes were read:
// the samples and alpha plane come out as a plain picture's.
TEST(ImageLoadPng, InterlacedGivesTheSameSamples) {
  struct Case {
    std::string_view what;
    int color_type;
    std::size_t colours;
    bool alpha;
  };
  const Case cases[] = {
      {"grey", PNG_COLOR_TYPE_GRAY, 1, false},
      {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 1, true},
      {"RGB", PNG_COLOR_TYPE_RGB, 3, false},
      {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 3, true},
  };
  for (const Case& c : cases) {
    // Bytes per pixel: the colour components plus one when the type has alpha.
    const std::size_t stride = c.colours + (c.alpha ? 1 : 0);
    PngSpec spec{.width = 9, .height = 7, .color_type = c.color_type};
    // Sample values step by 7 and wrap at 256, so neighbouring samples differ and a misplaced pass
    // shows.
    for (std::size_t i = 0; i < 9 * 7 * stride; ++i) spec.rows.push_back(std::uint8_t(i * 7));
    const auto plain = samples_of(encode_png(spec), 9, 7);
    spec.interlaced = true;
    EXPECT_EQ(samples_of(encode_png(spec), 9, 7), plain) << c.what;
    Bytes colours;
    Bytes alpha;
    // Splits the source rows by each byte's place in its pixel, giving the colour plane and the
    // alpha plane a plain load must return.
    for (std::size_t i = 0; i < spec.rows.size(); ++i) (i % stride < c.colours ? colours : alpha).push_back(spec.rows[i]);
    EXPECT_EQ(plain.samples, colours) << c.what;
    EXPECT_EQ(plain.alpha, c.alpha ? std::optional(alpha) : std::nullopt) << c.what;
  }
}

// The samples of a PNG opened from its file into `reuse`.
PictureData::Samples opened_samples(const Bytes& png, image::PlaneBuffers reuse = {}) {
  testing::ScratchDir dir;
  testing::write_picture(dir / "pic", png);
  // `reuse` hands the decoder memory left from an earlier picture to decode into.
  Result<image::OpenedPicture> opened = image::open(dir / "pic", std::move(reuse));
  EXPECT_TRUE(opened) << opened.error().text();
  if (!opened) return {};
  auto* samples = std::get_if<PictureData::Samples>(&opened->pixels);
  EXPECT_NE(samples, nullptr);
  return samples ? std::move(*samples) : PictureData::Samples{};
}

// A picture decoded into the memory of one decoded before comes out as it
// does alone, whatever that memory held and however large it was.
TEST(ImageLoadPng, DecodedIntoReusedMemoryAsAlone) {
  // An interlaced RGBA picture, so the alpha plane held through its passes also meets reused
  // memory.
  PngSpec interlaced{.width = 9, .height = 7, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .interlaced = true};
  for (std::size_t i = 0; i < 9 * 7 * 4; ++i) interlaced.rows.push_back(std::uint8_t(i * 7));
  // 20 x 10 RGBA, so the buffers handed on are larger than most pictures decoded into them
  // afterwards.
  const Bytes large_rgba = testing::solid_png(20, 10, {1, 2, 3, 4});
  struct Case {
    std::string_view what;
    Bytes before, after;
  };
  const Case cases[] = {
      {"a smaller picture with alpha", large_rgba, testing::solid_png(3, 2, {5, 6, 7, 8})},
      {"grey with alpha", large_rgba, testing::solid_png(3, 1, {7, 200})},
      {"a picture without alpha", large_rgba, testing::solid_png(2, 2, {9})},
      {"a picture with alpha after one without", testing::solid_png(2, 2, {9}), large_rgba},
      {"an interlaced picture", large_rgba, encode_png(interlaced)},
  };
  for (const Case& c : cases) {
    PictureData::Samples before = opened_samples(c.before);
    // The earlier picture's planes become the buffers to reuse; a picture without alpha hands on
    // an empty alpha buffer.
    image::PlaneBuffers reuse{std::move(before.samples), before.alpha.value_or(Bytes{})};
    // The same file opened with fresh buffers is the reference.
    EXPECT_EQ(opened_samples(c.after, std::move(reuse)), opened_samples(c.after)) << c.what;
  }
}

TEST(ImageLoadPng, BrokenFilesGiveTheDecoderMessage) {
  const Bytes good = encode_png({.width = 4, .height = 4, .rows = Bytes(16, 3)});
  // The first 50 bytes cut the file inside its image data.
  Bytes truncated(good.begin(), good.begin() + 50);
  Bytes bad_crc = good;
  // Byte 30 lies in the header chunk's checksum, which starts at byte 29.
  bad_crc[30] ^= 0xFF;
  Bytes bad_signature = good;
  bad_signature[5] = 0;
  Bytes huge = good;
  // 20000 x 20000 is 400,000,000 pixels, over the cap of 268,435,456, and is refused before any
  // data is read.
  set_size(huge, 20000, 20000);
  Bytes thin = good;
  // 1 x 1,000,000 pixels is under the cap, but the 4 x 4 picture's data cannot fill it.
  set_size(thin, 1, 1000000);
  Bytes too_little_data = good;
  set_size(too_little_data, 4000, 4000);
  Bytes zero = good;
  set_size(zero, 0, 4);
  struct Case {
    std::string_view what;
    const Bytes& bytes;
    std::string_view message;
  };
  const Case cases[] = {
      {"truncated", truncated, "pic: unexpected end of file"},
      {"bad CRC", bad_crc, "pic: IHDR: CRC error"},
      {"bad signature", bad_signature, "pic: PNG file corrupted by ASCII conversion"},
      {"over the pixel cap", huge, "pic: 20000 x 20000 pixels is more than the 268435456 pixels a picture may have"},
      {"tall and thin", thin, "pic: truncated: too little image data for 1 x 1000000 pixels"},
      {"too little data", too_little_data, "pic: truncated: too little image data for 4000 x 4000 pixels"},
      {"zero width", zero, "pic: Invalid IHDR data"},
      {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "pic: not a JPEG or a PNG"},
      {"empty", Bytes{}, "pic: not a JPEG or a PNG"},
      {"one byte of JPEG", Bytes{0xFF}, "pic: not a JPEG or a PNG"},
  };
  // Where libpng refuses a file, its own message follows the name.
  for (const auto& c : cases) EXPECT_EQ(load_message(c.bytes), c.message) << c.what;
}

TEST(ImageLoadPng, FiftyMegapixelsStillLoad) {
  // With 1-bit rows of 884 bytes, each 0x0F expands to four 0 samples then four 255s: sample 4 is
  // 255, and the fifth from the end is the last of a run of zeros.
  const std::uint32_t side = 7072;  // 50.01 million pixels
  PngSpec spec{.width = side, .height = side, .bit_depth = 1};
  spec.rows.assign(std::size_t(side / 8) * side, 0x0F);
  const Bytes png = encode_png(spec);
  auto picture = image::from_bytes("big.png", png);
  ASSERT_TRUE(picture) << picture.error().text();
  const auto& samples = std::get<PictureData::Samples>(picture->pixels.kind).samples;
  ASSERT_EQ(samples.size(), std::size_t(side) * side);
  EXPECT_EQ(samples[4], 255);
  EXPECT_EQ(samples.back(), 255);
  EXPECT_EQ(samples[samples.size() - 5], 0);
}

using ImageLoadFile = TempDir;

// A JPEG loaded from a file keeps all its bytes, a PNG is decoded, and a missing file or a folder
// gives an i/o error with the system's text.
TEST_F(ImageLoadFile, ReadsTheWholeFileOrReportsTheSystemError) {
  const Bytes bytes = jpeg({jfif, segment(0xC0, frame(8, 3, 2, 1)), scan(1)});
  auto picture = image::load(write("a.jpg", bytes));
  ASSERT_TRUE(picture) << picture.error().text();
  EXPECT_EQ(std::get<PictureData::Jpeg>(picture->pixels.kind).bytes, bytes);

  const Bytes png = encode_png({.width = 2, .rows = {1, 2}});
  auto decoded = image::load(write("b.png", png));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(std::get<PictureData::Samples>(decoded->pixels.kind).samples, (Bytes{1, 2}));

  const Path missing = (root_ / "missing.png").string();
  auto error = image::load(missing);
  ASSERT_FALSE(error);
  EXPECT_TRUE(error.error().is<Error::Io>());
  EXPECT_EQ(error.error().text(), "i/o error on " + missing + ": No such file or directory (os error 2)");

  auto folder = image::load(root_.string());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().is<Error::Io>()) << folder.error().text();
}

// The nanoseconds since 1970 of the clock the system stamps changes with,
// which moves a tick (a few milliseconds) at a time.
std::int64_t stamping_clock() {
  // The coarse clock steps once a tick, the same way a file's change time does.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The nanoseconds since 1970 of a file's last change.
std::int64_t last_change(const std::string& path) {
  struct stat info {};
  // -1 when the file cannot be read, which is below any time the clock gives.
  if (::stat(path.c_str(), &info) != 0) return -1;
  return std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

// Writes `bytes` as the file `path`, anew or in place, until its last change
// lies in the tick the stamping clock is in, or ahead of it: a write may
// have been stamped just before the clock moved on. False where the file
// system stamps with another clock, one behind this, in whose tick no write
// is found.
bool write_in_this_tick(const std::string& path, const Bytes& bytes, bool anew) {
  // Bounds a hang only: each write but the last was overtaken by a tick.
  for (int tries = 0; tries < 1000; ++tries) {
    // Removing the file first makes the write create it anew rather than rewrite it.
    if (anew) fs::remove(path);
    const std::int64_t before = stamping_clock();
    testing::write_picture(path, bytes);
    const std::int64_t changed = last_change(path);
    // A stamp before the clock was read means the file system keeps another clock behind this one.
    if (changed < before) return false;
    // A stamp at or past the clock's time read after the write means the write fell in the current
    // tick; otherwise the tick moved during the write, and it is retried.
    if (changed >= stamping_clock()) return true;
  }
  ADD_FAILURE() << "no write of " << path << " was stamped in the tick it was made in";
  return false;
}

// A picture is opened only once the stamping clock has left the tick of its
// last change: a rewrite in place from then on moves its stamp, which the
// job asks about once the picture is read, where one in that tick might
// keep it. Here each picture is opened in the tick of its last change, and
// a JPEG, whose file stays open, is written over in place at its size once
// it is opened.
TEST(ImageOpen, APictureIsOpenedOnceTheClockHasLeftTheTickOfItsLastChange) {
  // The JPEG and its copy with one bit flipped are the same size, so a rewrite keeps the size and
  // only the change stamp can show it.
  const Bytes jpeg = testing::encode_jpeg({});
  Bytes other_jpeg = jpeg;
  other_jpeg[jpeg.size() / 2] ^= 0x01;
  const Bytes png = testing::solid_png(4, 4, {0, 128, 255});
  struct Case {
    std::string_view what;
    Bytes bytes;
    bool anew;
  };
  const Case cases[] = {
      {"a JPEG just written", jpeg, true},
      {"a JPEG just written over in place", jpeg, false},
      {"a PNG just written", png, true},
      {"a PNG just written over in place", png, false},
  };
  testing::ScratchDir dir;
  const std::string path = dir / "pic";
  // The file exists before the first row, so the in-place rows have something to write over.
  testing::write_picture(path, png);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skips the test, rather than failing it, where this clock cannot stand for the file system's.
    if (!write_in_this_tick(path, c.bytes, c.anew)) GTEST_SKIP() << "the file system stamps with another clock";
    const std::int64_t changed = last_change(path);
    const Result<image::OpenedPicture> opened = image::open(path);
    const std::int64_t then = stamping_clock();
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    // open must return only after the clock has passed the stamp that write_in_this_tick put
    // within the current tick.
    EXPECT_LT(changed, then) << "opened in the tick of its last change";
    if (const auto* file = std::get_if<image::JpegFile>(&opened->pixels)) {
      // The JPEG stays open for copying, so a rewrite after opening must be seen through its open
      // file.
      testing::write_picture(path, other_jpeg);
      EXPECT_FALSE(files::unchanged(file->file)) << "written over once opened, and not seen";
    }
  }
}

// split_alpha_into appends to planes that already hold data, and takes only whole pixels from the
// bytes given. Five pixels of three components from ten bytes append 3 pixels, nine bytes, as the
// second row shows.
TEST(ImageSplitAlpha, AppendsWholePixelsOnly) {
  const Bytes decoded = {1, 2, 3, 10, 4, 5, 6, 20, 7, 8};
  // The planes are taken by copy, changed and returned, so each row starts from its own `before`.
  const auto split = [&](std::uint64_t pixels, unsigned components, bool alpha, image::Planes planes) {
    image::split_alpha_into(pixels, decoded, components, alpha, planes);
    return planes;
  };
  struct Case {
    std::uint64_t pixels;
    unsigned components;
    bool alpha;
    image::Planes before, after;
  };
  const Case cases[] = {
      {2, 3, true, {{}, Bytes{}}, {{1, 2, 3, 4, 5, 6}, Bytes{10, 20}}},
      {5, 3, false, {}, {{1, 2, 3, 10, 4, 5, 6, 20, 7}, std::nullopt}},
      {1, 1, true, {{}, Bytes{}}, {{1}, Bytes{2}}},
      {2, 3, true, {{9, 9, 9}, Bytes{99}}, {{9, 9, 9, 1, 2, 3, 4, 5, 6}, Bytes{99, 10, 20}}},
      {3, 1, false, {{9}, std::nullopt}, {{9, 1, 2, 3}, std::nullopt}},
  };
  // Samples and alpha are compared apart, so a failure shows which plane differs.
  for (const Case& c : cases) {
    const image::Planes planes = split(c.pixels, c.components, c.alpha, c.before);
    EXPECT_EQ(planes.samples, c.after.samples) << c.pixels << " pixels of " << c.components;
    EXPECT_EQ(planes.alpha, c.after.alpha) << c.pixels << " pixels of " << c.components;
  }
}

}  // namespace
}  // namespace corvane
