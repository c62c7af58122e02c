/*
 * Checks the barcode module from payload to paper and back. barcode::encode turns text and a
 * symbology into Modules, either a linear run of dark flags or a square matrix read row by row;
 * barcode::place lays those modules into a rectangle as bar rectangles with an optional text
 * strip; render_block and readable_line turn a template block into a symbol and a plain text
 * block. Helpers flatten linear modules into bit or run-width strings for comparison with
 * symbology tables. QR matrices are compared with qrcodegen's own output, and placed bars are
 * rasterized so ZXing can decode them back to the payload.
 */
#include "core/barcode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <qrcodegen/qrcodegen.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using namespace std::literals;
using ::testing::HasSubstr;

// Run lengths of the modules, dark first: the bar and space widths a symbology's tables give.
std::string widths(const Modules& modules) {
  // std::get throws on a matrix, so only linear modules may be passed. Runs are written back to
  // back with no separator, which works for Code 128 because its widths are 1 to 4.
  const auto& dark = std::get<Modules::Linear>(modules.kind).dark;
  std::string out;
  std::size_t run = 0;
  for (std::size_t i = 0; i < dark.size(); ++i) {
    ++run;
    // A run ends at the last module or where the next module differs, so dark, dark, light, dark
    // yields "211".
    if (i + 1 == dark.size() || dark[i + 1] != dark[i]) {
      out += std::to_string(run);
      run = 0;
    }
  }
  return out;
}

// One character per module, '1' for dark, to compare against a symbology's published bit patterns.
std::string bits(const Modules& modules) {
  std::string out;
  for (const bool b : std::get<Modules::Linear>(modules.kind).dark) out += b ? '1' : '0';
  return out;
}

// A failed encode records a non-fatal failure and returns empty Modules, so the calling test goes
// on and fails its own comparisons. The ternary keeps error() from being called on a success.
Modules encoded(std::string_view text, Symbology symbology, EcLevel level = EcLevel::Medium) {
  auto modules = barcode::encode(text, symbology, level);
  EXPECT_TRUE(modules.ok()) << text << ": " << (modules.ok() ? "" : modules.error().text());
  return modules.ok() ? *modules : Modules{};
}

// A template block: a placeholder text, a 250 by 50 rect at 10,20, font size 11, quiet zone 4,
// Medium level and the human-readable line on. Later expectations derive their numbers from these
// values.
Block barcode_block(Symbology symbology) {
  return Block{.id = "code",
               .rect = {10, 20, 250, 50},
               .text = "{{sku}}",
               .font = FontRef{FontRef::File{"/fonts/mono.ttf", 2}},
               .size_pt = 11,
               .color = Color{Color::Cmyk{0, 0, 0, 1}},
               .align_h = HAlign::Center,
               .align_v = VAlign::Bottom,
               .rotation_deg = 90,
               .transform = std::nullopt,
               .page = std::nullopt,
               .barcode = Barcode{symbology, 4, EcLevel::Medium, true},
               .image = std::nullopt};
}

TEST(Barcode, EveryMessage) {
  struct Case {
    std::string_view text;
    Symbology symbology;
    std::string_view message;
  };
  // 1274 bytes is one more than the 1273 that version 40 holds at High.
  const std::string too_long_for_h(1274, 'a');
  std::string too_long_accents;
  // 700 two-byte characters make 1400 bytes, yet the message counts 700, so lengths are reported
  // in characters, not bytes.
  for (int i = 0; i < 700; ++i) too_long_accents += "\xC3\xA9";
  // Whitespace-only payloads, including a non-ASCII space, count as empty. Length is judged in
  // characters: eleven digits plus a two-byte letter are 12 characters, so that payload fails as
  // non-digit, not as wrong length.
  const Case cases[] = {
      {"", Symbology::Qr, "QR barcode: there is nothing to encode"},
      {" \t\xE2\x80\x83 ", Symbology::Code128, "Code 128 barcode: there is nothing to encode"},
      {"\n", Symbology::Code39, "Code 39 barcode: there is nothing to encode"},
      {"  ", Symbology::Ean13, "EAN-13 barcode: there is nothing to encode"},
      {"", Symbology::Ean8, "EAN-8 barcode: there is nothing to encode"},
      {"40063813339", Symbology::Ean13, "EAN-13 barcode: the payload is the wrong length; expected 12 digits"},
      {"40063813339312", Symbology::Ean13, "EAN-13 barcode: the payload is the wrong length; expected 12 digits"},
      {"40063813A393", Symbology::Ean13, "EAN-13 barcode: the payload must be 12 digits"},
      {"40063813339\xC3\xA9", Symbology::Ean13, "EAN-13 barcode: the payload must be 12 digits"},
      {"4006381333932", Symbology::Ean13, "EAN-13 barcode: Invalid checksum"},
      {"123456", Symbology::Ean8, "EAN-8 barcode: the payload is the wrong length; expected 7 digits"},
      {"12345671", Symbology::Ean8, "EAN-8 barcode: Invalid checksum"},
      {"1234 67", Symbology::Ean8, "EAN-8 barcode: the payload must be 7 digits"},
      {"code39", Symbology::Code39, "Code 39 barcode: the payload must be digits, capitals and -. $/+%"},
      {"A*B", Symbology::Code39, "Code 39 barcode: the payload must be digits, capitals and -. $/+%"},
      {"\xC4\x86" "12AB", Symbology::Code128, "Code 128 barcode: the payload must be printable ASCII"},
      {"\xC4\x86" "123", Symbology::Code128, "Code 128 barcode: the payload must be printable ASCII"},
      {"\xC4\x86" "1\xC6\x81" "A", Symbology::Code128, "Code 128 barcode: the payload must be printable ASCII"},
      {"caf\xC3\xA9", Symbology::Code128, "Code 128 barcode: the payload must be printable ASCII"},
      {"\xC3\x80" "abc", Symbology::Code128, "Code 128 barcode: the payload must be printable ASCII"},
      {"\xC4\x86", Symbology::Code128, "Code 128 barcode: the payload is the wrong length; expected printable ASCII"},
      {too_long_for_h, Symbology::Qr,
       "QR barcode: 1274 characters is more than a QR code can hold at this error correction level"},
      {too_long_accents, Symbology::Qr,
       "QR barcode: 700 characters is more than a QR code can hold at this error correction level"},
  };
  for (const auto& c : cases) {
    // Every case runs at High; only the QR cases depend on the level.
    auto result = barcode::encode(c.text, c.symbology, EcLevel::High);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_TRUE(result.error().is<Error::BarcodeEncode>()) << c.text;
    EXPECT_EQ(result.error().text(), c.message) << c.text;
  }
  // The Generate failure's text leaves out the detail it is given.
  EXPECT_EQ(barcode::error_text(barcode::Failure::Generate, "7 digits"), "Could not generate barcode data");
}

TEST(Barcode, Ean13ModulesWithOrWithoutCheckDigit) {
  // 95 modules: guard 101, six left digits in patterns chosen by the leading 4, centre 01010, six
  // right digits, guard 101.
  const std::string expected =
      "101"
      "0001101" "0100111" "0101111" "0111101" "0001001" "0110011"
      "01010"
      "1000010" "1000010" "1000010" "1110100" "1000010" "1100110"
      "101";
  EXPECT_EQ(bits(encoded("4006381333931", Symbology::Ean13)), expected);
  // Twelve digits with whitespace around them are trimmed, and the check digit 1 is computed,
  // giving the same bits as the full 13.
  EXPECT_EQ(bits(encoded(" 400638133393\n", Symbology::Ean13)), expected);
  // EAN-8 is 3 + 4*7 + 5 + 4*7 + 3 = 67 modules.
  EXPECT_EQ(std::get<Modules::Linear>(encoded("1234567", Symbology::Ean8).kind).dark.size(), 67u);
}

TEST(Barcode, Code39Modules) {
  const std::string asterisk = "100101101101";
  // An asterisk frames the payload at both ends, and a single light module separates each
  // character.
  EXPECT_EQ(bits(encoded("A", Symbology::Code39)), asterisk + "0" + "110101001011" + "0" + asterisk);
  // Each character is 12 modules, one light module apart, and there is no check character.
  EXPECT_EQ(bits(encoded("CODE 39-$/+%.", Symbology::Code39)).size(), 15u * 13 - 1);
}

TEST(Barcode, Code128CodeSets) {
  struct Case {
    std::string_view text;
    std::string_view widths;
  };
  // The two-byte sequences are not printed; they select a code set, as the case comments show.
  // Check values are the start value plus each value times its position, mod 103. For example, set
  // B "AB" gives 104 + 33*1 + 34*2 = 205, and 205 mod 103 = 102.
  const Case cases[] = {
      // No selector: set B. Start B, 'A', 'B', check 102, stop.
      {"AB", "211214" "111323" "131123" "411131" "2331112"},
      // Set C takes digit pairs: start C, 12, 34, check 82, stop.
      {"\xC4\x86" "1234", "211232" "112232" "131123" "121241" "2331112"},
      // A later selector switches: start A, 'A', Code B, 'b', check 19, stop.
      {"\xC3\x80" "A\xC6\x81" "b", "211412" "111323" "114131" "121421" "221132" "2331112"},
      // Selecting the set in force writes no switch.
      {"\xC6\x81" "A\xC6\x81" "B", "211214" "111323" "131123" "411131" "2331112"},
  };
  for (const auto& c : cases) EXPECT_EQ(widths(encoded(c.text, Symbology::Code128)), c.widths) << c.text;
}

TEST(Barcode, QrTakesTheSmallestVersionAtTheGivenLevel) {
  struct Case {
    std::string text;
    EcLevel level;
    std::uint64_t width;
  };
  // The width is 17 + 4 * version: 21 is version 1, 25 version 2 and 177 version 40.
  const Case cases[] = {
      {"HELLO WORLD", EcLevel::Quartile, 21},
      {"HELLO WORLD", EcLevel::High, 25},
      {std::string(1273, 'a'), EcLevel::High, 177},
      {std::string(2953, 'a'), EcLevel::Low, 177},
      {"nul\0inside"s, EcLevel::Low, 21},
  };
  for (const auto& c : cases) {
    const auto matrix = std::get<Modules::Matrix>(encoded(c.text, Symbology::Qr, c.level).kind);
    EXPECT_EQ(matrix.width, c.width) << c.text.size();
    // The matrix is square and stored row by row.
    EXPECT_EQ(matrix.dark.size(), c.width * c.width);
  }
}

// The payload's symbol as qrcodegen makes it with its own choice of mask.
std::vector<bool> encoder_symbol(const std::string& text, EcLevel level, int& version, int& mask) {
  using qrcodegen::QrCode;
  // Indexed by the EcLevel's integer value, so the enumerators must run Low, Medium, Quartile,
  // High from 0.
  const QrCode::Ecc ecc[] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE, QrCode::Ecc::HIGH};
  // Any version from 1 to 40, with mask -1 letting qrcodegen choose it. Boosting is off, so the
  // level stays the one asked for, matching what encode is given.
  const QrCode code = QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.c_str()),
                                             ecc[static_cast<int>(level)], 1, 40, -1, false);
  version = code.getVersion();
  mask = code.getMask();
  std::vector<bool> dark;
  // getModule takes x then y; looping y outside gives the same row-major order as Modules::Matrix.
  for (int y = 0; y < code.getSize(); ++y)
    for (int x = 0; x < code.getSize(); ++x) dark.push_back(code.getModule(x, y));
  return dark;
}

struct QrCase {
  std::string text;
  EcLevel level;
};

// Compares every case with qrcodegen; answers the versions and masks met.
std::pair<std::set<int>, std::set<int>> expect_encoder_symbols(const std::vector<QrCase>& cases) {
  std::set<int> versions;
  std::set<int> masks;
  for (const QrCase& c : cases) {
    const auto ours = barcode::encode(c.text, Symbology::Qr, c.level);
    // An encode error is counted and skipped, so one bad case does not stop the comparison of the
    // rest.
    if (!ours.ok()) {
      ADD_FAILURE() << ours.error().text();
      continue;
    }
    int version = 0;
    int mask = 0;
    const std::vector<bool> theirs = encoder_symbol(c.text, c.level, version, mask);
    EXPECT_EQ(std::get<Modules::Matrix>(ours->kind).dark, theirs) << c.text << " at level " << int(c.level);
    // Versions and masks come from qrcodegen's symbol; they are equal to ours only where the
    // matrices matched.
    versions.insert(version);
    masks.insert(mask);
  }
  return {versions, masks};
}

// The same order as the ecc tables, which index by level.
constexpr EcLevel every_level[] = {EcLevel::Low, EcLevel::Medium, EcLevel::Quartile, EcLevel::High};

// Numeric, alphanumeric, byte and multi-byte payloads of up to 120 bytes at
// every level, enough for every mask to win somewhere.
TEST(Barcode, QrSymbolsAreTheOnesQrcodegenMakes) {
  // Each alphabet is a list of characters, some of them several bytes long.
  const std::vector<std::string> alphabets[] = {
      {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
      {"0", "7", "A", "K", "Z", " ", "$", "%", "*", "+", "-", ".", "/", ":"},
      {"a", "q", "z", "0", "9", "@", ".", "_", "-", "/", "?", "=", "&"},
      {"\xC3\xA9", "\xC3\xB8", "\xE6\x9D\xB1", "\xF0\x9F\x98\x80", "x"},
  };
  // A fixed seed makes the 300 payloads the same on every run; whether all eight masks appear
  // depends on it.
  std::mt19937 random(18004);
  std::vector<QrCase> cases;
  for (int i = 0; i < 300; ++i) {
    const std::vector<std::string>& alphabet = alphabets[random() % std::size(alphabets)];
    std::string text = "Q";
    // Whole characters are appended until the target of 1 to 120 bytes is reached, so a multi-byte
    // character can overshoot it by up to three bytes.
    for (std::size_t length = 1 + random() % 120; text.size() < length;) text += alphabet[random() % alphabet.size()];
    text += "Q";  // white space at either end would be trimmed away
    for (EcLevel level : every_level) cases.push_back({text, level});
  }
  const auto [versions, masks] = expect_encoder_symbols(cases);
  // Masks 0 to 7 are all chosen somewhere in the 1200 cases.
  EXPECT_EQ(masks.size(), 8u);
  EXPECT_GE(versions.size(), 5u);
}

// Every version at every level, filled to the last byte and, for a few, one
// byte longer: the start of the next version, with the most padding.
TEST(Barcode, QrSymbolsOfEveryVersionAndLevel) {
  using qrcodegen::QrCode;
  const QrCode::Ecc ecc[] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE, QrCode::Ecc::HIGH};
  std::mt19937 random(40);
  std::string letters;
  // Only lowercase letters, which are outside the alphanumeric set, so each payload is a byte
  // segment and capacity is a byte count.
  for (int i = 0; i < 3000; ++i) letters += char('a' + random() % 26);
  // This pins both the minimum and maximum version to the one given and fixes mask 0. qrcodegen
  // throws data_too_long when the text does not fit.
  const auto fits = [&](std::size_t length, EcLevel level, int version) {
    try {
      QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(letters.substr(0, length).c_str()),
                             ecc[static_cast<int>(level)], version, version, 0, false);
      return true;
    } catch (const qrcodegen::data_too_long&) {
      return false;
    }
  };
  std::vector<QrCase> cases;
  for (EcLevel level : every_level) {
    // longest always fits the current version and too_long never does. Capacity only grows with
    // the version, so longest carries over. 3000 never fits, since version 40 at Low holds 2953
    // bytes.
    std::size_t longest = 1;  // fits every version so far
    for (int version = 1; version <= 40; ++version) {
      std::size_t too_long = letters.size();
      // A binary search that stops when the two bounds are adjacent, leaving longest as the
      // capacity in bytes.
      while (too_long - longest > 1) {
        const std::size_t middle = (longest + too_long) / 2;
        (fits(middle, level, version) ? longest : too_long) = middle;
      }
      cases.push_back({letters.substr(0, longest), level});
      // Versions 1, 9, 17, 25 and 33 also get one more byte, which forces the next version.
      if (version % 8 == 1) cases.push_back({letters.substr(0, longest + 1), level});
    }
  }
  const auto [versions, masks] = expect_encoder_symbols(cases);
  // Each of the 40 versions was met, so the capacity search reached every one.
  EXPECT_EQ(versions.size(), 40u);
}

// ---- Decoding ----

// The symbol drawn one pixel per point, dark on white, with a white margin.
struct Bitmap {
  // Pixel counts; each pixel stands for one point of the placed symbol.
  int width = 0;
  int height = 0;
  // 8-bit luminance, row-major, 255 for white and 0 for dark.
  std::vector<std::uint8_t> pixels;
};

Bitmap rasterize(const PlacedBarcode& placed) {
  const int margin = 20;
  Bitmap image;
  // The image reaches the symbol's right and bottom edges plus the margin on both sides, so
  // symbols placed near the origin fit.
  image.width = static_cast<int>(placed.symbol.x + placed.symbol.width) + 2 * margin;
  image.height = static_cast<int>(placed.symbol.y + placed.symbol.height) + 2 * margin;
  // Everything starts white; only bars are painted.
  image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 255);
  // Bar edges are truncated to whole pixels, which is exact only when bars fall on whole points.
  for (const Rect& bar : placed.bars)
    for (int y = static_cast<int>(bar.y); y < static_cast<int>(bar.y + bar.height); ++y)
      for (int x = static_cast<int>(bar.x); x < static_cast<int>(bar.x + bar.width); ++x)
        image.pixels[static_cast<std::size_t>((y + margin) * image.width + x + margin)] = 0;
  return image;
}

struct Decoded {
  std::string text;
  std::string ec_level;
};

Decoded decode(const PlacedBarcode& placed, ZXing::BarcodeFormat format) {
  const Bitmap image = rasterize(placed);
  const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
  // Restricting ZXing to one format keeps it from reading the symbol as another format.
  const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format));
  // A marker text that never equals an expected payload, so an unreadable symbol fails the
  // comparison.
  if (!result.isValid()) return {"<unreadable>", ""};
  return {result.text(), result.ecLevel()};
}

// Three points per module, so every edge falls on a pixel boundary.
PlacedBarcode placed_for_decoding(std::string_view text, const Barcode& settings) {
  const Modules modules = encoded(text, settings.symbology, settings.ec_level);
  // For a matrix, dark.size() is the side squared, so its square root gives the modules across.
  const double count = std::visit([](const auto& m) { return static_cast<double>(m.dark.size()); }, modules.kind);
  const bool matrix = std::holds_alternative<Modules::Matrix>(modules.kind);
  // The quiet zone is added on both sides. EAN-13 with a quiet zone of 10 gives 95 + 20 = 115
  // modules, or 345 points.
  const double across = (matrix ? std::sqrt(count) : count) + 2 * settings.quiet_zone;
  // Linear symbols get a fixed height of 60; a QR square gets a square rect.
  const Rect rect{0, 0, across * 3, matrix ? across * 3 : 60};
  return barcode::place(modules, settings, rect, HAlign::Left, VAlign::Top, 11);
}

TEST(Barcode, EverySymbolDecodes) {
  struct Case {
    Symbology symbology;
    EcLevel level;
    std::string text;
    std::string decoded;
    ZXing::BarcodeFormat format;
  };
  std::string printable = "!";  // a leading space would be trimmed
  // This yields '!' followed by all 95 characters from space to tilde.
  for (char c = ' '; c <= '~'; ++c) printable += c;
  std::string pairs;
  // The pairs "00" to "99", 200 digits, which set C packs two to a symbol character.
  for (int i = 0; i < 100; ++i) pairs += std::to_string(i / 10) + std::to_string(i % 10);
  const std::string code39_set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  // Control characters exist only in set A, so this case needs the set A selector.
  const std::string controls = "AB\x01\x02\x1B\x1F" "C";
  using F = ZXing::BarcodeFormat;
  const Case cases[] = {
      {Symbology::Code128, EcLevel::Low, printable, printable, F::Code128},
      {Symbology::Code128, EcLevel::Low, "\xC4\x86" + pairs, pairs, F::Code128},
      {Symbology::Code128, EcLevel::Low, "\xC3\x80" + controls, controls, F::Code128},
      {Symbology::Code128, EcLevel::Low, "\xC3\x80HELLO\xC6\x81world\xC4\x86" "0099\xC3\x80!", "HELLOworld0099!",
       F::Code128},
      {Symbology::Code39, EcLevel::Low, code39_set, code39_set, F::Code39},
      {Symbology::Ean13, EcLevel::Low, "4006381333931", "4006381333931", F::EAN13},
      {Symbology::Ean8, EcLevel::Low, "9638507", "96385074", F::EAN8},
      {Symbology::Ean8, EcLevel::Low, "1234567", "12345670", F::EAN8},
      {Symbology::Qr, EcLevel::Low, "0123456789", "0123456789", F::QRCode},
      {Symbology::Qr, EcLevel::Medium, "Gr\xC3\xBC\xC3\x9F" "e aus \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93",
       "Gr\xC3\xBC\xC3\x9F" "e aus \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93", F::QRCode},
      {Symbology::Qr, EcLevel::Quartile, "HELLO WORLD", "HELLO WORLD", F::QRCode},
      {Symbology::Qr, EcLevel::High, "https://example.com/?a=1&b=2", "https://example.com/?a=1&b=2", F::QRCode},
  };
  for (const auto& c : cases) {
    // A quiet zone of 10 modules and no text line, so bars fill the rect's height.
    const Barcode settings{c.symbology, 10, c.level, false};
    const Decoded decoded = decode(placed_for_decoding(c.text, settings), c.format);
    EXPECT_EQ(decoded.text, c.decoded) << c.text;
    if (c.symbology == Symbology::Qr) {
      // The decoder reports the level as one letter, picked here by the level's index.
      EXPECT_EQ(decoded.ec_level, "LMQH"s.substr(static_cast<std::size_t>(c.level), 1)) << c.text;
    }
  }
  // Every first digit of an EAN-13 sets its own pattern of the left half.
  for (char first = '0'; first <= '9'; ++first) {
    const std::string text = first + "12345678901"s;
    const Barcode settings{Symbology::Ean13, 10, EcLevel::Low, true};
    // 115 * 3 is 95 modules plus the quiet zone of 10 on each side, at three points each; height
    // 80 leaves room for the text strip.
    const auto built = barcode::build(text, settings, {0, 0, 115 * 3, 80}, HAlign::Left, VAlign::Top, 11);
    ASSERT_TRUE(built.ok());
    // The human-readable text includes the computed check digit, and it must match what the
    // decoder reads.
    EXPECT_EQ(decode(*built, ZXing::BarcodeFormat::EAN13).text, built->text->text) << text;
  }
}

// ---- Placing ----

TEST(Barcode, LinearModulesAreWholePointsWhenTheyCanBe) {
  // 95 modules plus a quiet zone of 4 on each side make 103.
  const Modules ean = encoded("4006381333931", Symbology::Ean13);
  const Barcode settings{Symbology::Ean13, 4, EcLevel::Medium, false};
  struct Case {
    double rect_width;
    HAlign align;
    double module;
    double x0;
  };
  const Case cases[] = {
      {100, HAlign::Center, 100.0 / 103, 5},
      {250, HAlign::Left, 2, 5},
      {250, HAlign::Justify, 2, 5},
      {250, HAlign::Center, 2, 27},
      {250, HAlign::Right, 2, 49},
  };
  for (const auto& c : cases) {
    const auto placed = barcode::place(ean, settings, {5, 7, c.rect_width, 40}, c.align, VAlign::Bottom, 11);
    EXPECT_DOUBLE_EQ(placed.symbol.x, c.x0) << c.rect_width;
    EXPECT_DOUBLE_EQ(placed.symbol.width, 103 * c.module) << c.rect_width;
    // With the text off, the symbol takes the rect's full height.
    EXPECT_EQ(placed.symbol.y, 7);
    EXPECT_EQ(placed.symbol.height, 40);
    // The left guard's first bar is one module wide, after the quiet zone, the whole height.
    EXPECT_EQ(placed.bars.front(), (Rect{c.x0 + 4 * c.module, 7, c.module, 40})) << c.rect_width;
  }
}

TEST(Barcode, NeighbouringDarkModulesMakeOneBar) {
  // No quiet zone and 9 points for 9 modules, so each module is 1 point wide.
  const Modules modules{Modules::Linear{{true, true, false, true, false, false, true, true, true}}};
  const Barcode settings{Symbology::Code128, 0, EcLevel::Medium, false};
  const auto placed = barcode::place(modules, settings, {0, 0, 9, 10}, HAlign::Left, VAlign::Top, 11);
  // Dark runs of 2, 1 and 3 start at 0, 3 and 6.
  const std::vector<Rect> expected = {{0, 0, 2, 10}, {3, 0, 1, 10}, {6, 0, 3, 10}};
  EXPECT_EQ(placed.bars, expected);
}

TEST(Barcode, TextStripUnderLinearSymbols) {
  const Modules modules = encoded("ABC", Symbology::Code39);
  struct Case {
    double height;
    double strip;
    double size;
  };
  // At height 50 the strip is 13.75, which is 11 * 1.25. At height 20 it is 7, and the size drops
  // to 7 / 1.25 = 5.6.
  const Case cases[] = {{50, 13.75, 11}, {20, 7, 5.6}};
  for (const auto& c : cases) {
    const Barcode settings{Symbology::Code39, 4, EcLevel::Medium, true};
    const auto placed = barcode::place(modules, settings, {0, 10, 500, c.height}, HAlign::Left, VAlign::Top, 11);
    ASSERT_TRUE(placed.text.has_value());
    EXPECT_DOUBLE_EQ(placed.text->rect.height, c.strip);
    EXPECT_DOUBLE_EQ(placed.text->rect.y, 10 + c.height - c.strip);
    EXPECT_DOUBLE_EQ(placed.text->size, c.size);
    EXPECT_EQ(placed.text->rect.width, placed.symbol.width);
    // place gets modules, not text, so the line is empty; render_block fills it in.
    EXPECT_EQ(placed.text->text, "");
    // The bars stop where the strip begins.
    EXPECT_DOUBLE_EQ(placed.bars.front().height, c.height - c.strip);
  }
  const Barcode hidden{Symbology::Code39, 4, EcLevel::Medium, false};
  // With human_readable off, no strip is made.
  EXPECT_FALSE(barcode::place(modules, hidden, {0, 10, 500, 50}, HAlign::Left, VAlign::Top, 11).text);
}

TEST(Barcode, QrIsASquareOfWholeModules) {
  const Modules qr = encoded("HELLO WORLD", Symbology::Qr, EcLevel::Quartile);
  const Barcode settings{Symbology::Qr, 4, EcLevel::Quartile, true};
  const auto placed = barcode::place(qr, settings, {0, 0, 100, 60}, HAlign::Left, VAlign::Bottom, 11);
  // Version 1 plus a quiet zone of 4 on each side is 29 modules; 60 / 29 gives 2 points each, a 58
  // square. Bottom alignment puts it at y = 2. QR never gets a text strip.
  EXPECT_EQ(placed.symbol, (Rect{0, 2, 58, 58}));
  EXPECT_FALSE(placed.text.has_value());
  // The top row opens with the seven modules of a finder pattern.
  EXPECT_EQ(placed.bars.front(), (Rect{8, 10, 14, 2}));
}

TEST(Barcode, QuietZoneBelowZeroOrNotANumberCountsAsNone) {
  const Modules modules{Modules::Linear{{true, false, true}}};
  // A negative or NaN quiet zone counts as 0: 3 modules across 30 points give 10 each, so the last
  // bar starts at 20.
  for (const double quiet : {-3.0, std::numeric_limits<double>::quiet_NaN()}) {
    const Barcode settings{Symbology::Code128, quiet, EcLevel::Medium, false};
    const auto placed = barcode::place(modules, settings, {0, 0, 30, 10}, HAlign::Left, VAlign::Top, 11);
    EXPECT_EQ(placed.symbol, (Rect{0, 0, 30, 10}));
    EXPECT_EQ(placed.bars.back(), (Rect{20, 0, 10, 10}));
  }
  const Barcode none{Symbology::Code128, 0, EcLevel::Medium, false};
  // No modules give no bars, and a zero-width symbol centred at 15.
  const auto empty = barcode::place(Modules{Modules::Linear{}}, none, {0, 0, 30, 10}, HAlign::Center, VAlign::Top, 11);
  EXPECT_TRUE(empty.bars.empty());
  EXPECT_EQ(empty.symbol, (Rect{15, 0, 0, 10}));
}

// ---- Blocks ----

TEST(Barcode, HumanReadableTextIsWhatTheSymbolCarries) {
  struct Case {
    Symbology symbology;
    std::string_view text;
    std::string_view readable;
  };
  // The readable text is trimmed, loses its set selectors and gains the EAN check digit where the
  // payload lacks it.
  const Case cases[] = {
      {Symbology::Code128, "  \xC4\x86" "1234\xC6\x81" "ab ", "1234ab"},
      {Symbology::Code128, "plain text", "plain text"},
      {Symbology::Ean13, "400638133393", "4006381333931"},
      {Symbology::Ean13, "4006381333931", "4006381333931"},
      {Symbology::Ean8, "1234567", "12345670"},
      {Symbology::Code39, " CODE 39 ", "CODE 39"},
  };
  for (const auto& c : cases) {
    const auto rendered = barcode::render_block(barcode_block(c.symbology), c.text);
    ASSERT_TRUE(rendered.ok()) << c.text;
    ASSERT_TRUE(rendered->barcode.text.has_value());
    EXPECT_EQ(rendered->barcode.text->text, c.readable);
    EXPECT_EQ(rendered->text_block->text, c.readable);
    const auto lines = barcode::text_lines(*rendered);
    ASSERT_EQ(lines.size(), 1u);
    // One line with one unstyled piece carrying the readable text.
    EXPECT_EQ(lines[0].pieces, (std::vector<Piece>{Piece{SpanStyle{}, std::string(c.readable), false}}));
    EXPECT_EQ(barcode::readable_line(barcode_block(c.symbology), c.text), std::string(c.readable));
  }
}

// The text alone, without laying the symbol out, exactly when render_block
// gives a text block.
TEST(Barcode, ReadableLineWithoutPlacing) {
  // Each variant removes the line in its own way: the text is off, the rect has no height, or the
  // size is NaN.
  Block no_line = barcode_block(Symbology::Ean13);
  no_line.barcode->human_readable = false;
  Block no_room = barcode_block(Symbology::Ean13);
  no_room.rect.height = 0;
  Block no_size = barcode_block(Symbology::Ean13);
  no_size.size_pt = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Block block;
    std::string_view text;
  };
  // This also covers a wrong-length EAN, a QR symbol, lowercase Code 39 and a whitespace-only Code
  // 128, where render_block fails or gives no text block.
  const Case cases[] = {
      {barcode_block(Symbology::Ean13), "400638133393"},  {barcode_block(Symbology::Ean13), "40063813339"},
      {barcode_block(Symbology::Qr), "400638133393"},     {barcode_block(Symbology::Code39), "lower"},
      {no_line, "400638133393"},                          {no_room, "400638133393"},
      {no_size, "400638133393"},                          {barcode_block(Symbology::Code128), " "},
  };
  for (const auto& c : cases) {
    const auto rendered = barcode::render_block(c.block, c.text);
    // Derived from render_block, so readable_line must agree with it whether or not a line exists.
    const std::optional<std::string> expected =
        rendered.ok() && rendered->text_block ? std::optional(rendered->barcode.text->text) : std::nullopt;
    EXPECT_EQ(barcode::readable_line(c.block, c.text), expected) << c.text;
  }
}

TEST(Barcode, TextBlockKeepsTheBlockButItsPlaceAndSize) {
  const Block block = barcode_block(Symbology::Ean13);
  const auto rendered = barcode::render_block(block, "4006381333931");
  ASSERT_TRUE(rendered.ok());
  ASSERT_TRUE(rendered->text_block.has_value());
  const BarcodeText& line = *rendered->barcode.text;
  // The text block is the template with its place, text, size, alignment and overflow replaced and
  // the barcode removed, so it renders as plain text.
  Block expected = block;
  expected.rect = line.rect;
  expected.text = "4006381333931";
  expected.size_pt = line.size;
  expected.align_h = HAlign::Center;
  expected.align_v = VAlign::Top;
  expected.overflow = Overflow{Overflow::Shrink{4.0}};
  expected.barcode.reset();
  EXPECT_EQ(*rendered->text_block, expected);
  // 250 / 103 rounds down to 2 points, a symbol 206 wide centred at 10 + 22 = 32. The strip is
  // 13.75 high, at 20 + 50 - 13.75 = 56.25.
  EXPECT_EQ(line.rect, (Rect{32, 56.25, 206, 13.75}));

  const auto qr = barcode::render_block(barcode_block(Symbology::Qr), "4006381333931");
  ASSERT_TRUE(qr.ok());
  // QR never yields a text block, so there are no text lines either.
  EXPECT_FALSE(qr->text_block.has_value());
  EXPECT_TRUE(barcode::text_lines(*qr).empty());
}

TEST(Barcode, RenderBlockErrors) {
  Block text_block = barcode_block(Symbology::Qr);
  text_block.barcode.reset();
  const auto not_barcode = barcode::render_block(text_block, "x");
  ASSERT_FALSE(not_barcode.ok());
  EXPECT_TRUE(not_barcode.error().is<Error::Message>());
  // The message names the block by its id.
  EXPECT_EQ(not_barcode.error().text(), "block code is not a barcode");

  const auto bad = barcode::render_block(barcode_block(Symbology::Ean8), "abc");
  ASSERT_FALSE(bad.ok());
  // Three characters fail on length before digits are checked; "1234 67" has the right length and
  // fails as non-digits.
  EXPECT_THAT(bad.error().text(), HasSubstr("EAN-8 barcode: the payload is the wrong length"));
  EXPECT_TRUE(bad.error().is<Error::BarcodeEncode>());
}

}  // namespace
}  // namespace corvane
