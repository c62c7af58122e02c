/*
 * Tests the helpers that build a page. TreeDocument makes an empty page tree under a catalog;
 * make_resources, make_page and set_pages fill it, and embed_image adds image objects. Object
 * numbers follow the order of the calls, and several checks rely on that. Files are written to a
 * scratch directory and read back with qpdf and command-line PDF tools, to confirm they are
 * accepted and render.
 */
#include "core/pdf/page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pdf/image.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using pdf::ObjectId;

// A document with an empty page tree under its catalog.
struct TreeDocument {
  pdf::Document doc;
  ObjectId pages;

  // The tree is object 1 and the catalog object 2, which is what Parent 1 0 R in the page test
  // expects.
  TreeDocument() {
    pdf::Dict tree;
    tree.set("Type", pdf::name("Pages"));
    tree.set("Kids", pdf::Array());
    tree.set("Count", 0);
    pages = doc.add(tree);
    pdf::Dict catalog;
    catalog.set("Type", pdf::name("Catalog"));
    catalog.set("Pages", pages);
    doc.trailer.set("Root", doc.add(catalog));
  }
};

TEST(PdfPages, ResourcesPagesAndTree) {
  TreeDocument t;
  const pdf::Resource templates[] = {{"Tpl0", ObjectId{40, 0}}};
  const pdf::Resource images[] = {{"Im0", ObjectId{41, 0}}, {"Im1", ObjectId{42, 0}}};
  const EmbeddedFont fonts[] = {{"F0", {}, ObjectId{43, 0}}};
  // The resources become object 3; templates are listed before images in one /XObject dictionary,
  // and each font is listed under its name with its font_id.
  const ObjectId resources = pdf::make_resources(t.doc, templates, images, fonts);
  EXPECT_EQ(testing::object_text(t.doc, resources),
            "<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI] /XObject << /Tpl0 40 0 R /Im0 41 0 R /Im1 42 0 R >> "
            "/Font << /F0 43 0 R >> >>");
  // Empty inputs still give empty /XObject and /Font dictionaries; this is object 4.
  EXPECT_EQ(testing::object_text(t.doc, pdf::make_resources(t.doc, {}, {}, {})),
            "<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI] /XObject << >> /Font << >> >>");

  // make_page adds the content stream (5) and then the page (6), so the page number is three more
  // than that of the first resources.
  const ObjectId page = pdf::make_page(t.doc, t.pages, "", resources, 595.2756, 612);
  EXPECT_EQ(page.number, resources.number + 3);  // after the empty resources and the content stream
  const auto* content = t.doc.get({page.number - 1, 0})->as<pdf::Stream>();
  ASSERT_NE(content, nullptr);
  // Even empty content is written flate-compressed, with /Length set to the compressed size.
  EXPECT_THAT(testing::object_text(t.doc, {page.number - 1, 0}),
              StartsWith("<< /Length " + std::to_string(content->data.size()) + " /Filter /FlateDecode >>"));
  EXPECT_EQ(testing::inflate(content->data), "");
  EXPECT_EQ(testing::object_text(t.doc, page),
            "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 595.2756 612] /Contents 5 0 R /Resources 3 0 R >>");
  EXPECT_EQ(*t.doc.get(page)->as<pdf::Dict>()->get("MediaBox")->as<pdf::Array>()->at(2).as<float>(), 595.2756f);

  // set_pages writes the kids, their count and the shared MediaBox on the tree node.
  pdf::set_pages(t.doc, t.pages, std::span(&page, 1), 595.2756, 612);
  EXPECT_EQ(testing::object_text(t.doc, t.pages),
            "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 595.2756 612] >>");
  // An id with no object, or an object that is a stream, is left as it is.
  pdf::set_pages(t.doc, ObjectId{99, 0}, {}, 1, 1);
  pdf::set_pages(t.doc, {page.number - 1, 0}, {}, 1, 1);  // a stream is no page-tree node
  EXPECT_THAT(testing::object_text(t.doc, {page.number - 1, 0}), Not(HasSubstr("Kids")));
}

// One page of 200 × 100 points showing the content, written to `path`.
void write_page(TreeDocument& t, const std::string& path, std::string_view content,
                std::span<const pdf::Resource> images) {
  const ObjectId resources = pdf::make_resources(t.doc, {}, images, {});
  const ObjectId page = pdf::make_page(t.doc, t.pages, content, resources, 200, 100);
  pdf::set_pages(t.doc, t.pages, std::span(&page, 1), 200, 100);
  testing::write_bytes(path, pdf::to_bytes(t.doc).value());
}

TEST(PdfImages, ImageObjectsWithMasksAndJpegs) {
  testing::ScratchDir dir;
  {
    TreeDocument t;
    write_page(t, dir / "red.pdf", "1 0 0 rg 0 0 200 100 re f\n", {});
  }
  // At 18 dpi a 200 by 100 point page renders to 50 by 25 pixels (200 / 72 × 18 = 50), the size
  // the JPEG image is declared with below.
  ASSERT_EQ(testing::run("pdftoppm -jpeg -r 18 -singlefile " + (dir / "red.pdf") + " " + (dir / "red")).output, "");
  const std::string jpeg = testing::read_file(dir / "red.jpg");
  ASSERT_FALSE(jpeg.empty());
  const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };

  TreeDocument t;
  const std::string grey(4 * 2, '\x80');
  const std::string alpha = "\x00\xFF\x00\xFF\x00\xFF\x00\xFF";
  const std::string rgb(3 * 3 * 1, '\x40');
  // An image with an alpha mask adds two objects: the mask first, written as a DeviceGray image,
  // then the image that names it in /SMask.
  const ObjectId masked =
      pdf::embed_image(t.doc, Picture{{PictureData::Samples{bytes(grey), bytes(alpha), PictureColor::Gray}}, 4, 2});
  EXPECT_THAT(testing::object_text(t.doc, {masked.number - 1, 0}),
              HasSubstr(" /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8 /Filter /FlateDecode >>\nstream\n"));
  EXPECT_THAT(testing::object_text(t.doc, masked),
              HasSubstr(" /Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 "
                        "/ColorSpace /DeviceGray /SMask 3 0 R /Filter /FlateDecode >>\nstream\n"));
  const ObjectId plain =
      pdf::embed_image(t.doc, Picture{{PictureData::Samples{bytes(rgb), std::nullopt, PictureColor::Rgb}}, 3, 1});
  // An image without alpha adds just one object.
  EXPECT_EQ(plain.number, masked.number + 1);
  EXPECT_THAT(testing::object_text(t.doc, plain), Not(HasSubstr("SMask")));
  // JPEG data is stored unchanged under DCTDecode, with /Length equal to its size.
  const ObjectId photo =
      pdf::embed_image(t.doc, Picture{{PictureData::Jpeg{bytes(jpeg), false, PictureColor::Rgb}}, 50, 25});
  EXPECT_THAT(testing::object_text(t.doc, photo),
              StartsWith("<< /Length " + std::to_string(jpeg.size()) +
                         " /Type /XObject /Subtype /Image /Width 50 /Height 25 /BitsPerComponent 8 "
                         "/ColorSpace /DeviceRGB /Filter /DCTDecode >>\nstream\n" + jpeg.substr(0, 16)));
  pdf::Document cmyk;
  // The inverted flag adds a /Decode array that swaps 0 and 1 for each of the four CMYK
  // components.
  const ObjectId inverted =
      pdf::embed_image(cmyk, Picture{{PictureData::Jpeg{bytes("..."), true, PictureColor::Cmyk}}, 1, 1});
  EXPECT_THAT(testing::object_text(cmyk, inverted),
              HasSubstr("/ColorSpace /DeviceCMYK /Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0] >>"));

  const pdf::Resource images[] = {{"Im0", masked}, {"Im1", plain}, {"Im2", photo}};
  // Each cm scales the unit square an image is drawn in to its placed size; for example, Im0
  // becomes 40 by 20 points at the origin.
  write_page(t, dir / "images.pdf",
             "q 40 0 0 20 0 0 cm /Im0 Do Q q 30 0 0 10 50 0 cm /Im1 Do Q q 100 0 0 50 100 50 cm /Im2 Do Q\n", images);
  std::string report;
  EXPECT_TRUE(testing::qpdf_clean(dir / "images.pdf", &report)) << report;
  const std::string list = testing::run("pdfimages -list " + (dir / "images.pdf")).output;
  // There is one list line per image and one for the mask, giving size, color, components and bits
  // per component.
  EXPECT_THAT(list, HasSubstr("image       4     2  gray    1   8  image  no"));
  EXPECT_THAT(list, HasSubstr("smask       4     2  gray    1   8  image  no"));
  EXPECT_THAT(list, HasSubstr("image       3     1  rgb     3   8  image  no"));
  EXPECT_THAT(list, HasSubstr("image      50    25  rgb     3   8  jpeg   no"));
  EXPECT_EQ(testing::run("pdftoppm -r 10 -png " + (dir / "images.pdf") + " " + (dir / "page")).output, "");
}

}  // namespace
}  // namespace corvane
