// The stored encoding names are one public table: the project file writes and
// reads exactly these words, which the editor shows as they are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/model/model.hpp"

namespace corvane {
namespace {

TEST(EncodingNames, TheProjectFileStoresEachEncodingUnderItsTableName) {
  const Encoding all[] = {Encoding::Utf8, Encoding::Utf16le, Encoding::Utf16be, Encoding::Windows1252};
  ASSERT_EQ(std::size(all), encoding_names.size());
  for (const Encoding encoding : all) {
    const std::string name(encoding_names[std::size_t(encoding)]);
    Project project;
    project.data.encoding = encoding;
    const auto text = project.serialize();
    ASSERT_TRUE(text) << name;
    EXPECT_THAT(*text, ::testing::HasSubstr("\"" + name + "\"")) << name;
    const auto read = Project::deserialize(*text);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read->data.encoding, encoding) << name;
  }
}

}  // namespace
}  // namespace corvane
