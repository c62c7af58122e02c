// Pictures and barcodes rendered through the corvane-bench driver, then read
// back the way a press check does: rasterised, scanned, their images listed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "core/layout.hpp"
#include "tests/image_support.hpp"
#include "tests/job_support.hpp"
#include "tests/pdf_builder.hpp"

namespace corvane {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::card_project;
using testing::exit_status;
using testing::Raster;
using testing::run_driver;
using testing::standard_error;
using testing::text_block;
using C = Comparison;

// The area of a block of the cell of record `record`, in the pixels of a
// page rasterised at `dpi`.
struct Area {
  int x, y, width, height;
};

// Plans record + 1 records at the project's own card size to find the cell of `record`. It then
// offsets the block by that cell and scales points to pixels by dpi / 72, truncating each value.
// At 300 dpi the factor is about 4.167, so a block 250 pt wide spans int(1041.67) = 1041 pixels.
Area block_area(const Project& project, std::size_t record, const Rect& rect, int dpi) {
  const Plan plan = layout::plan(project, record + 1, project.instance->width, project.instance->height).value();
  const Placement cell = plan.placements[record];
  const double s = dpi / 72.0;
  return {int((cell.x + rect.x) * s), int((cell.y + rect.y) * s), int(rect.width * s), int(rect.height * s)};
}

// What zxing reads in an area of a grey page: the text, or "<unreadable>".
std::string scan(const Raster& page, const Area& area, ZXing::BarcodeFormat format) {
  // The row stride is page.width, one byte a pixel as ImageFormat::Lum reads it, so `page` must be
  // the grey raster the comment above names.
  const ZXing::ImageView view(page.at(area.x, area.y), area.width, area.height, ZXing::ImageFormat::Lum,
                              page.width);
  // Limiting the hints to the one expected format keeps a symbol from being read as another kind.
  const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format));
  return result.isValid() ? result.text() : "<unreadable>";
}

// The block text is "{{id}}", so each symbol takes the CSV column named like its id. The final
// true of Barcode is the field other tests set as human_readable.
Block symbol(std::string id, Symbology symbology, Rect rect, double quiet_zone = 10) {
  Block block = text_block(id, "{{" + id + "}}", rect);
  block.barcode = Barcode{symbology, quiet_zone, EcLevel::Medium, true};
  return block;
}

TEST(JobSymbolsEndToEnd, EverySymbolScansAndShowsWhatItCarries) {
  testing::ScratchDir dir;
  const std::vector<Block> blocks = {
      symbol("ean13", Symbology::Ean13, {10, 10, 250, 100}),   symbol("ean8", Symbology::Ean8, {280, 10, 250, 100}),
      symbol("code39", Symbology::Code39, {10, 120, 250, 90}), symbol("code128", Symbology::Code128, {280, 120, 250, 90}),
      symbol("qr", Symbology::Qr, {10, 220, 100, 100}, 4),
  };
  // Code set C by its selector, which neither the symbol nor its line shows,
  // and an EAN-13 without its check digit, which both do.
  const std::string selector_c = "\xC4\x86";
  // Record 1 gives EAN-13 and EAN-8 without their check digits, which the expected scans have
  // appended. Record 2 gives them whole, and its Code 128 value begins with the selector bytes,
  // which no scan may return.
  const std::string csv =
      "ean13,ean8,code39,code128,qr\n"
      "590123412345,9638507,CORVANE-42,Hello world!,Zoë – Ünal ✓ 東京\n"
      "4006381333931,96385074,A.B $/+%," + selector_c + "123456,https://example.com/?q=äöü&n=1\n";
  Project project = card_project(dir, csv, blocks);
  // 540 × 330 pt holds every symbol rect: the rightmost ends at 280 + 250 = 530 and the QR code at
  // 220 + 100 = 320.
  project.instance = Size{540, 330};
  // Only page 1 is rasterised and both records are scanned on it, so the pinned grid must place
  // both cards there.
  project.layout.grid = GridMode{GridMode::Pinned{1, 2}};
  const testing::Run run = run_driver(dir, project);
  ASSERT_EQ(exit_status(run), 0) << run.output << standard_error(dir);
  const std::string pdf = dir / "out.pdf";
  // Checked with qpdf before any reading, so a file qpdf rejects is reported apart from a failed
  // scan.
  EXPECT_TRUE(testing::qpdf_clean(pdf));

  using F = ZXing::BarcodeFormat;
  const std::map<std::string, F> formats = {{"ean13", F::EAN13},     {"ean8", F::EAN8}, {"code39", F::Code39},
                                            {"code128", F::Code128}, {"qr", F::QRCode}};
  const std::vector<std::map<std::string, std::string>> expected = {
      {{"ean13", "5901234123457"},
       {"ean8", "96385074"},
       {"code39", "CORVANE-42"},
       {"code128", "Hello world!"},
       {"qr", "Zoë – Ünal ✓ 東京"}},
      {{"ean13", "4006381333931"},
       {"ean8", "96385074"},
       {"code39", "A.B $/+%"},
       {"code128", "123456"},
       {"qr", "https://example.com/?q=äöü&n=1"}},
  };
  constexpr int dpi = 300;
  const Raster page = testing::rasterise(pdf, 1, dpi, true);
  // Every block of every record is scanned in its own area, and a failure names the block and the
  // 1-based record.
  for (std::size_t record = 0; record < expected.size(); ++record) {
    for (const Block& block : blocks) {
      EXPECT_EQ(scan(page, block_area(project, record, block.rect, dpi), formats.at(block.id)),
                expected[record].at(block.id))
          << block.id << " of record " << record + 1;
    }
  }

  // The readable lines, set in the embedded face; QR has none.
  const std::string text = testing::run("pdftotext " + pdf + " -").output;
  // These are the readable lines of both records, with the check digits the renderer adds, as
  // pdftotext extracts them.
  for (const std::string line : {"5901234123457", "96385074", "CORVANE-42", "Hello world!", "4006381333931", "123456"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  // The selector is dropped from the Code 128 line, and the URL is carried only by the QR code,
  // which has no line, so neither may appear as text.
  EXPECT_THAT(text, AllOf(Not(HasSubstr("\xC4\x86")), Not(HasSubstr("example.com"))));
  // The face that text_block names by file must be the one listed in the output.
  EXPECT_THAT(testing::run("pdffonts " + pdf).output, HasSubstr("DejaVuSans"));
}

// ---- Pictures ----

// One colour per picture file, so that a pixel tells which file a cell shows.
struct Colour {
  int r, g, b;
};

// Each of the first three bytes at the pixel may differ from the expected channel by up to 40. A
// failure names the sample and its pixel.
void expect_colour(const Raster& page, int x, int y, Colour expected, const std::string& what) {
  const std::uint8_t* px = page.at(x, y);
  EXPECT_NEAR(px[0], expected.r, 40) << what << " at " << x << "," << y;
  EXPECT_NEAR(px[1], expected.g, 40) << what << " at " << x << "," << y;
  EXPECT_NEAR(px[2], expected.b, 40) << what << " at " << x << "," << y;
}

// half_blue is glass.png, blue at alpha 128, over the white page: 255 × (1 − 128/255) ≈ 127 for
// red and green, and 255 for blue.
constexpr Colour red{255, 0, 0}, yellow{255, 240, 0}, white{255, 255, 255}, green{0, 255, 0}, gold{255, 200, 0},
    half_blue{127, 127, 255}, grey{128, 128, 128}, silver{192, 192, 192}, dark{64, 64, 64};

// Each colour goes into its own file, so a pixel tells which file a cell shows. red.png is 20 ×
// 10, the shape the fit, fill and corner checks and the back-page test depend on.
void write_pictures(const std::string& folder) {
  std::filesystem::create_directories(folder);
  testing::write_picture(folder + "/red.png", testing::solid_png(20, 10, {255, 0, 0}));
  testing::write_picture(folder + "/glass.png", testing::solid_png(10, 10, {0, 0, 255, 128}));
  testing::write_picture(folder + "/grey.png", testing::solid_png(10, 10, {128}));
  testing::write_picture(folder + "/gold.png", testing::solid_png(4, 4, {255, 200, 0}));
  testing::write_picture(folder + "/silver.png", testing::solid_png(4, 4, {192}));
  testing::write_picture(folder + "/plain.png", testing::solid_png(4, 4, {64}));
  // Red above, yellow in the lower-left quarter, stored as Adobe writes CMYK.
  testing::write_jpeg(folder + "/cmyk.jpg", "0 1 1 0 k 0 0 16 16 re f 0 0 1 0 k 0 0 8 8 re f", 16, 16, true);
  // A plain RGB JPEG of solid green, beside the CMYK one above.
  testing::write_jpeg(folder + "/rgb.jpg", "0 1 0 rg 0 0 16 16 re f", 16, 16, false);
}

Block picture(std::string id, std::string text, const std::string& folder, Rect rect, ImageFit fit,
              HAlign align_h = HAlign::Left, VAlign align_v = VAlign::Top) {
  Block block = text_block(std::move(id), std::move(text), rect);
  block.image = ImageRef{};
  block.image->folder = folder;
  block.image->fit = fit;
  block.image->align_h = align_h;
  block.image->align_v = align_v;
  return block;
}

// Cards 540 pt wide, one a row: the record's photo, a picture chosen by the
// record's tier, and the red picture fitted, filled and aligned.
Project picture_project(const testing::ScratchDir& dir) {
  const std::string folder = dir / "pics";
  write_pictures(folder);
  // The tier picture is named from the tier column through the rules, not from the block text,
  // which is empty.
  Block tier = picture("tier", "", folder, {110, 10, 80, 80}, ImageFit::Stretch);
  tier.image->column = "tier";
  // "gold" matches exactly and anything starting "silv" maps to silver; otherwise plain.png is
  // used. The test expects "Gold" to match as gold, "silvery" as silver, and bronze and the empty
  // tier to fall back.
  tier.image->rules = {{{C::Equals{"gold"}}, "gold"}, {{C::StartsWith{"silv"}}, "silver"}};
  tier.image->fallback = "plain";
  const std::vector<Block> blocks = {
      picture("photo", "{{photo}}", folder, {10, 10, 80, 80}, ImageFit::Stretch),
      tier,
      picture("fit", "red", folder, {210, 10, 80, 80}, ImageFit::Fit, HAlign::Center, VAlign::Middle),
      picture("fill", "red", folder, {330, 30, 40, 40}, ImageFit::Fill, HAlign::Center, VAlign::Middle),
      picture("corner", "red", folder, {400, 10, 80, 80}, ImageFit::Fit, HAlign::Right, VAlign::Bottom),
  };
  // Six records, one card a row on one page, with photos red, glass, grey, cmyk, rgb and red.
  Project project = card_project(
      dir, "photo,tier\nred,gold\nglass,silver\ngrey,bronze\ncmyk,Gold\nrgb,silvery\nred,\n", blocks);
  project.instance = Size{540, 100};
  project.layout.grid = GridMode{GridMode::Pinned{1, 6}};
  return project;
}

TEST(JobSymbolsEndToEnd, PicturesShowTheirColoursFittedFilledAndAligned) {
  testing::ScratchDir dir;
  const Project project = picture_project(dir);
  const testing::Run run = run_driver(dir, project);
  ASSERT_EQ(exit_status(run), 0) << run.output << standard_error(dir);
  // No warnings: each photo names a file, and each tier resolves to a rule or the fallback.
  EXPECT_THAT(run.output, HasSubstr("warnings: 0 kept"));
  const std::string pdf = dir / "out.pdf";
  EXPECT_TRUE(testing::qpdf_clean(pdf));

  constexpr int dpi = 144;
  const Raster page = testing::rasterise(pdf, 1, dpi, false);
  // Turns a point in the cell of `record` into a pixel by calling block_area with a zero-sized
  // rect.
  const auto at = [&](std::size_t record, double x, double y, Colour colour, const std::string& what) {
    const Area area = block_area(project, record, {x, y, 0, 0}, dpi);
    expect_colour(page, area.x, area.y, colour, what + " of record " + std::to_string(record + 1));
  };
  // The expected colours in record order. Record 4's CMYK photo is red at the sampled point, which
  // lies in its upper half.
  const Colour photos[] = {red, half_blue, grey, red, green, red};
  const Colour tiers[] = {gold, silver, dark, gold, silver, dark};
  for (std::size_t record = 0; record < 6; ++record) {
    at(record, 50, 30, photos[record], "photo");
    at(record, 150, 50, tiers[record], "tier");
  }
  // The 16-pixel JPEG is stretched over the photo block, which spans x 10–90 and y 10–90. Its
  // lower-left quarter therefore covers x 10–50 and y 50–90, and (30, 70) lies inside it.
  at(3, 30, 70, yellow, "the lower-left quarter of the CMYK photo");
  // Fitted 80 × 40 in the middle of 80 × 80; filled 80 × 40 into 40 × 40,
  // centred and clipped; fitted into the lower right corner.
  at(0, 250, 15, white, "above the fitted picture");
  // red.png (20 × 10) fitted into 80 × 80 at x 210 becomes 80 × 40, centred at y 30–70. So y 50 is
  // red, and y 15 and y 85 are white.
  at(0, 250, 50, red, "the fitted picture");
  at(0, 250, 85, white, "below the fitted picture");
  // Filled into 40 × 40 at x 330, the picture becomes 80 × 40 centred at x 310–390 and is clipped
  // to 330–370. So x 333 and 367 are red, 325 and 375 are white, and y 25 lies above the block's
  // top at 30.
  at(0, 325, 50, white, "left of the filled block");
  at(0, 333, 50, red, "the filled picture");
  at(0, 367, 50, red, "the filled picture");
  at(0, 375, 50, white, "right of the filled block");
  at(0, 350, 25, white, "above the filled block");
  // Fitted right and bottom into {400, 10, 80, 80}, the picture covers y 50–90, so y 80 is red and
  // y 40 is white.
  at(0, 440, 40, white, "above the corner picture");
  at(0, 440, 80, red, "the corner picture");
}

// pdfimages -list: one row per image drawn, with its type, colour,
// encoding and object number.
struct ImageRow {
  std::string type, color, enc;
  int object;
};

// Each match is one listed row. The groups take the type, colour and encoding columns and the
// object number, and the trailing " +0 " requires generation 0. Rows that don't fit the pattern
// are skipped.
std::vector<ImageRow> image_rows(const std::string& pdf) {
  std::vector<ImageRow> rows;
  const std::string list = testing::run("pdfimages -list " + pdf).output;
  const std::regex row(R"(\n +\d+ +\d+ +(\w+) +\d+ +\d+ +(\w+) +\d+ +\d+ +(\w+) +\w+ +(\d+) +0 )");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it) {
    rows.push_back({(*it)[1], (*it)[2], (*it)[3], std::stoi((*it)[4])});
  }
  return rows;
}

TEST(JobSymbolsEndToEnd, EachFileIsOneImageObjectOfItsKind) {
  testing::ScratchDir dir;
  const testing::Run run = run_driver(dir, picture_project(dir));
  ASSERT_EQ(exit_status(run), 0) << run.output << standard_error(dir);
  EXPECT_TRUE(testing::reads_back(dir / "out.pdf"));
  const std::vector<ImageRow> rows = image_rows(dir / "out.pdf");
  // Six cards of two pictures, three red ones beside them, and the soft mask
  // of the one translucent picture.
  ASSERT_EQ(rows.size(), 6u * 5 + 1) << testing::run("pdfimages -list " + (dir / "out.pdf")).output;
  // Object numbers grouped by "type colour encoding" count the distinct objects of each kind,
  // however many times each is drawn.
  std::map<std::string, std::set<int>> objects_by_kind;
  std::set<int> objects;
  for (const ImageRow& row : rows) {
    objects_by_kind[row.type + " " + row.color + " " + row.enc].insert(row.object);
    objects.insert(row.object);
  }
  // red, glass, grey, gold, silver, plain and the two JPEGs; the mask is
  // listed under the object of its image.
  EXPECT_EQ(objects.size(), 8u);
  EXPECT_EQ(objects_by_kind["image cmyk jpeg"].size(), 1u);
  EXPECT_EQ(objects_by_kind["image rgb jpeg"].size(), 1u);
  EXPECT_EQ(objects_by_kind["image rgb image"].size(), 3u);   // red, glass, gold
  EXPECT_EQ(objects_by_kind["image gray image"].size(), 3u);  // grey, silver, plain
  EXPECT_EQ(objects_by_kind["smask gray image"].size(), 1u);
}

TEST(JobSymbolsEndToEnd, MissingAndUnreadablePictures) {
  testing::ScratchDir dir;
  Project project = picture_project(dir);
  const std::string folder = dir / "pics";
  // GIF bytes under a .png name, for the case that expects an unreadable file.
  testing::write_bytes(folder + "/gif.png", "GIF89a");
  struct Case {
    std::string photo;
    MissingImage missing;
    int status;
    std::string message;  // the warning, or the error on standard error
  };
  // With Blank a missing picture only warns and the file is still written; with Error it fails. An
  // unreadable file fails even under Blank.
  const Case cases[] = {
      {"ghost", MissingImage::Blank, 0, "  block photo: no image named ghost in " + folder + " (record 1)\n"},
      {"ghost", MissingImage::Error, 1, "block photo on record 1: no image named ghost in " + folder + "\n"},
      {"gif", MissingImage::Blank, 1, folder + "/gif.png: not a JPEG or a PNG\n"},
  };
  for (const auto& c : cases) {
    // The project keeps pointing at data.csv, so rewriting it gives each case a single record with
    // its own photo.
    testing::write_bytes(dir / "data.csv", "photo,tier\n" + c.photo + ",gold\n");
    project.blocks[0].image->missing = c.missing;
    // Removed before each run, so the existence check below tells whether this run wrote the file.
    std::filesystem::remove(dir / "out.pdf");
    const testing::Run run = run_driver(dir, project);
    EXPECT_EQ(exit_status(run), c.status) << c.photo;
    // A warning is expected on standard output, an error on standard error.
    EXPECT_THAT(c.status == 0 ? run.output : standard_error(dir), HasSubstr(c.message)) << c.photo;
    EXPECT_EQ(std::filesystem::exists(dir / "out.pdf"), c.status == 0) << c.photo;
  }

  std::filesystem::remove(dir / "out.pdf");
  // Cancelling at the images stage exits with 1, prints only "cancelled" and leaves no output
  // file.
  EXPECT_EQ(exit_status(run_driver(dir, project, "--cancel-at images")), 1);
  EXPECT_EQ(standard_error(dir), "cancelled\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// A picture bound to the back page of a two-sided template job is embedded,
// and drawn on the backs only.
TEST(JobSymbolsEndToEnd, PicturesOnTheBackPageOfATemplate) {
  testing::ScratchDir dir;
  testing::PdfBuilder builder;
  // Both template pages are 200 × 100 pt, front and back filled in different greys.
  builder.dict(builder.root).set("MediaBox", pdf::reals({0, 0, 200, 100}));
  builder.add_page("0.9 g 0 0 200 100 re f");
  builder.add_page("0.8 g 0 0 200 100 re f");
  testing::write_bytes(dir / "template.pdf", builder.bytes());
  write_pictures(dir / "pics");
  // page = 1 binds the picture to the template's second page, with side Both.
  Block back = picture("back", "red", dir / "pics", {10, 10, 40, 20}, ImageFit::Stretch);
  back.side = Side::Both;
  back.page = 1;
  Project project = card_project(dir, "name\na\nb\n", {back});
  // The card size set by card_project is cleared, and a template is set in its place.
  project.instance.reset();
  project.template_.emplace();
  project.template_->path = dir / "template.pdf";
  // Long-edge duplex gives each sheet a back.
  project.output.duplex = Duplex::LongEdge;
  const testing::Run run = run_driver(dir, project);
  ASSERT_EQ(exit_status(run), 0) << run.output << standard_error(dir);
  std::vector<std::string> pages;
  const std::string list = testing::run("pdfimages -list " + (dir / "out.pdf")).output;
  // Matches only rows of 20 × 10 images, the size of red.png, and captures each one's page number.
  const std::regex row(R"(\n +(\d+) +\d+ +image +20 +10 )");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it) {
    pages.push_back((*it)[1]);
  }
  // Two entries, both on page 2, and none on a front.
  EXPECT_THAT(pages, ElementsAre("2", "2")) << list;
}

}  // namespace
}  // namespace corvane
