/*
 * Tests pdf::crop_page, which sets a page's MediaBox and CropBox to one rectangle given as origin,
 * width and height. A two-page document is built with a MediaBox on the root object for its pages
 * to take. The test crops each page in turn and reads the result back, both through pdf::read and
 * through the external tools qpdf and pdfinfo. It then checks which dictionaries were changed and
 * which were left as they were. A second test checks the error texts for a page index past the end
 * and for bytes that are not a PDF.
 */
#include "core/pdf/crop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pdf/parse.hpp"
#include "pdf_builder.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::dict_of;
using testing::PdfBuilder;

// The numbers of a box array, integers and reals alike.
std::vector<double> numbers(const pdf::Object* box) {
  std::vector<double> out;
  // Entries that are neither integers nor floats are skipped, so the result can be shorter than
  // the array.
  for (const pdf::Object& item : *box->as<pdf::Array>()) {
    if (const auto* n = item.as<std::int64_t>()) out.push_back(double(*n));
    if (const auto* x = item.as<float>()) out.push_back(double(*x));
  }
  return out;
}

const pdf::Dict& page_dict(const pdf::Document& doc, std::size_t index) {
  return *doc.get(pdf::page_list(doc).at(index))->as<pdf::Dict>();
}

TEST(PdfCrop, SetsBothBoxesOnThePageOnly) {
  PdfBuilder builder;
  builder.dict(builder.root).set("MediaBox", pdf::reals({0, 0, 300, 400}));
  builder.add_page("0 0 1 rg 0 0 300 400 re f");
  builder.add_page("0 0 m", dict_of({{"CropBox", pdf::reals({1, 1, 2, 2})}, {"Rotate", std::int64_t(90)}}));
  const std::string input = builder.bytes();

  // Rect{100, 200, 50, 80} gives the box 100 200 150 280, since the far corner is the origin plus
  // the width and the height.
  const std::string first = pdf::crop_page(input, 0, Rect{100, 200, 50, 80}).value();
  testing::ScratchDir dir;
  testing::write_bytes(dir / "crop.pdf", first);
  EXPECT_TRUE(testing::qpdf_clean(dir / "crop.pdf"));
  const testing::Run info = testing::run("pdfinfo -box " + (dir / "crop.pdf"));
  EXPECT_THAT(info.output, HasSubstr("MediaBox:          100.00   200.00   150.00   280.00"));
  EXPECT_THAT(info.output, HasSubstr("CropBox:           100.00   200.00   150.00   280.00"));

  // The inherited box stays on the root for the other page.
  const pdf::Document cropped = std::get<pdf::Document>(pdf::read(first));
  EXPECT_THAT(numbers(pdf::dict_of(cropped, &cropped.objects().at(builder.root.number).object)->get("MediaBox")),
              ElementsAre(0, 0, 300, 400));
  // The crop writes no box onto page 1, so that page still takes the root's box.
  EXPECT_EQ(page_dict(cropped, 1).get("MediaBox"), nullptr);

  // A present box is replaced where it stands; the turn and every other
  // entry stay; an empty rectangle is written as it is.
  const pdf::Document second = std::get<pdf::Document>(pdf::read(pdf::crop_page(input, 1, Rect{5, 6, 0, -2}).value()));
  const pdf::Dict& page = page_dict(second, 1);
  std::vector<std::string> keys;
  for (const auto& entry : page.entries()) keys.push_back(entry.key);
  EXPECT_THAT(keys, ElementsAre("Contents", "CropBox", "MediaBox", "Parent", "Rotate", "Type"));
  EXPECT_THAT(numbers(page.get("CropBox")), ElementsAre(5, 6, 5, 4));
  EXPECT_THAT(numbers(page.get("MediaBox")), ElementsAre(5, 6, 5, 4));
  EXPECT_EQ(*page.get("Rotate"), pdf::Object(std::int64_t(90)));
}

TEST(PdfCrop, Errors) {
  PdfBuilder builder;
  builder.add_page("0 0 m");
  // Page indexes start at zero, so index 1 of a one-page document is past the end.
  EXPECT_EQ(pdf::crop_page(builder.bytes(), 1, Rect{0, 0, 1, 1}).error().text(), "page 1 is out of range (1 pages)");
  const std::string garbage = "not a PDF at all";
  EXPECT_EQ(pdf::crop_page(garbage, 0, Rect{0, 0, 1, 1}).error().text(),
            std::get<pdf::ReadError>(pdf::read(garbage)).text);
}

}  // namespace
}  // namespace corvane
