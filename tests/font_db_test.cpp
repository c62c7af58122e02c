/*
 * Tests FontDb as it lists font files under its folders, finds faces by family and style, and
 * lists family names. It keeps what it has read until refresh. The free functions that name the
 * installed font folders and fingerprint their contents are tested too. The FontFolder fixture
 * fills a scratch folder with links to installed fonts and small built ones, then makes that
 * folder the database's only one with installed folders off. Environment variables set through
 * ScopedEnv steer which folders count as installed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/font/font.hpp"
#include "tests/pdf_support.hpp"
#include "tests/scoped_env.hpp"
#include "tests/sfnt_builder.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::ScopedEnv;

// Builds a minimal font whose name table holds one Windows Unicode record with family in UTF-16BE,
// so a file's family can be chosen without a real font.
Bytes named_font(const std::u32string& family) {
  auto tables = base_tables();
  tables["name"] = name_table({{3, 1, 1, utf16be(family)}});
  return sfnt(tables);
}

// A font folder made of links to installed fonts and a few built ones, in
// the layouts the lookups must cope with.
class FontFolder : public ::testing::Test {
protected:
  // The built files cover cases no installed font has: an unreadable .otf, a family starting with
  // a dot, a lower-case one, and one that is padded, upper-cased and underscored.
  void SetUp() override {
    fs::create_directories(root / "sub/deeper/deepest");
    link(liberation_sans, "LiberationSans-Regular.ttf");
    link(liberation_sans_bold, "LiberationSans-Bold.ttf");
    link(dejavu_sans, "Quirky.ttf");  // found by its stem only
    link(dejavu_sans, "sub/DejaVuSans.ttf");
    link(dejavu_sans_bold, "sub/deeper/DejaVuSans-Bold.TTF");
    link(dejavu_mono, "sub/deeper/deepest/DejaVuSansMono.ttf");  // too deep
    link(dejavu_mono, ".ttf");                                   // no extension
    write_bytes((root / "notes.txt").string(), ascii("not a font"));
    write_bytes((root / "broken.otf").string(), ascii("not a font either"));
    write_bytes((root / "hidden.ttf").string(), named_font(U".Hidden Family"));
    write_bytes((root / "lower.ttf").string(), named_font(U"alpha Sans"));
    write_bytes((root / "zz.ttf").string(), named_font(U"  DEJAVU_SANS "));
    write_bytes((root / "pack.ttc").string(),
                collection({read_bytes(dejavu_sans_oblique), read_bytes(nimbus_sans)}));
    // Only root is searched here; tests that want installed folders switch system_dirs back on.
    db.dirs = {root.string()};
    db.system_dirs = false;
  }

  void link(const std::string& target, const std::string& name) { fs::create_symlink(target, root / name); }
  std::string path(const std::string& name) const { return (root / name).string(); }

  const testing::ScratchDir scratch;
  const fs::path root = scratch.path();
  FontDb db;
};

// Ten files are listed. notes.txt lacks a font extension, .ttf is all stem, and the deepest folder
// is one level too far, while broken.otf and the upper-case .TTF count by name alone. Upper-case
// names sort before lower-case ones, as in byte order.
TEST_F(FontFolder, ListsFontFilesThreeLevelsDeepInNameOrder) {
  EXPECT_THAT(db.font_files(),
              ElementsAre(path("LiberationSans-Bold.ttf"), path("LiberationSans-Regular.ttf"), path("Quirky.ttf"),
                          path("broken.otf"), path("hidden.ttf"), path("lower.ttf"), path("pack.ttc"),
                          path("sub/DejaVuSans.ttf"), path("sub/deeper/DejaVuSans-Bold.TTF"), path("zz.ttf")));
}

TEST_F(FontFolder, FindsFacesByFamilyStyleAndAlias) {
  struct Case {
    std::string family;
    bool bold, italic;
    std::string postscript;
    std::string file;
    std::uint32_t index;
  };
  // Families match ignoring case and outer spaces, with space, hyphen, dot and underscore treated
  // alike; Helvetica and Arial resolve to Liberation Sans.
  const Case cases[] = {
      {"Liberation Sans", false, false, "LiberationSans", "LiberationSans-Regular.ttf", 0},
      {" liberation-sans ", false, false, "LiberationSans", "LiberationSans-Regular.ttf", 0},
      {"Liberation.Sans", false, false, "LiberationSans", "LiberationSans-Regular.ttf", 0},
      {"LIBERATION_SANS", true, false, "LiberationSans-Bold", "LiberationSans-Bold.ttf", 0},
      {"Helvetica", false, false, "LiberationSans", "LiberationSans-Regular.ttf", 0},
      {"Arial", true, false, "LiberationSans-Bold", "LiberationSans-Bold.ttf", 0},
      {"DejaVu Sans", false, false, "DejaVuSans", "sub/DejaVuSans.ttf", 0},
      {"DejaVu Sans", true, false, "DejaVuSans-Bold", "sub/deeper/DejaVuSans-Bold.TTF", 0},
      // No italic among the files whose stem names the family: the first face
      // of the family that the scan meets serves.
      {"DejaVu Sans", false, true, "DejaVuSans", "sub/DejaVuSans.ttf", 0},
      {"Liberation Sans", false, true, "LiberationSans-Bold", "LiberationSans-Bold.ttf", 0},
      // Only a later face of a collection carries the family.
      {"Nimbus Sans", false, false, "NimbusSans-Regular", "pack.ttc", 1},
      // Found by stem alone: the bold wish falls back to the regular lookup.
      {"Quirky", true, false, "DejaVuSans", "Quirky.ttf", 0},
  };
  for (const Case& c : cases) {
    const auto font = db.load_family_styled(c.family, c.bold, c.italic);
    ASSERT_TRUE(font.ok()) << c.family << ": " << font.error().text();
    EXPECT_EQ((*font)->postscript_name, c.postscript) << c.family << " " << c.bold << c.italic;
    EXPECT_EQ((*font)->key, (FontKey{path(c.file), c.index})) << c.family << " " << c.bold << c.italic;
  }
  // A face found by family and the same face loaded by file are one object, so both lookups share
  // one cache.
  EXPECT_EQ(db.load_family_styled("Liberation Sans", false, false)->get(),
            db.load_file(path("LiberationSans-Regular.ttf"), 0)->get());
}

TEST_F(FontFolder, MissingFamilyCountsTheListedFiles) {
  const auto font = db.load_family_styled("Nope Sans", true, true);
  ASSERT_FALSE(font.ok());
  // The number in the message counts listed files, not folders: the ten of the listing test.
  EXPECT_EQ(font.error().text(), "no font matching \"Nope Sans\" was found; searched 10 system font path(s)");

  FontDb empty;
  empty.system_dirs = false;
  EXPECT_TRUE(empty.families().empty());
  EXPECT_EQ(empty.load_family_styled("Helvetica", false, false).error().text(),
            "no font matching \"Helvetica\" was found; searched 0 system font path(s)");
}

// Order ignores case, as alpha Sans leads DejaVu Sans; Nimbus Sans comes from the second face of
// pack.ttc.
TEST_F(FontFolder, FamiliesAreSortedTrimmedAndDistinct) {
  // ".Hidden Family" stays out; "DEJAVU_SANS" is the same family as the
  // "DejaVu Sans" met before it.
  EXPECT_THAT(db.families(), ElementsAre("alpha Sans", "DejaVu Sans", "Liberation Sans", "Nimbus Sans"));
}

TEST_F(FontFolder, RefreshRescansButKeepsLoadedFaces) {
  const auto before = db.load_file(path("Quirky.ttf"), 0);
  ASSERT_TRUE(before.ok());
  // The listing is taken once and kept, so a file linked later stays unseen, by listing and by
  // family, until refresh.
  const std::size_t listed = db.font_files().size();
  link(liberation_sans, "Added.ttf");
  EXPECT_EQ(db.font_files().size(), listed);
  EXPECT_FALSE(db.load_family_styled("Added", false, false).ok());
  db.refresh();
  EXPECT_EQ(db.font_files().size(), listed + 1);
  EXPECT_TRUE(db.load_family_styled("Added", false, false).ok());
  // Refresh drops the listing but not faces already loaded: the same file and index give back the
  // same object.
  EXPECT_EQ(db.load_file(path("Quirky.ttf"), 0)->get(), before->get());
}

TEST_F(FontFolder, FacesOfEachFileAreReadOnceUntilRefresh) {
  EXPECT_FALSE(db.load_family_styled("Late Family", false, false).ok());
  // Rewriting zz.ttf in place goes unnoticed because its faces were read during the first failed
  // lookup and are kept until refresh.
  write_bytes(path("zz.ttf"), named_font(U"Late Family"));
  EXPECT_FALSE(db.load_family_styled("Late Family", false, false).ok());
  db.refresh();
  const auto font = db.load_family_styled("Late Family", false, false);
  ASSERT_TRUE(font.ok());
  EXPECT_EQ((*font)->key, (FontKey{path("zz.ttf"), 0}));
}

TEST_F(FontFolder, ExtraFoldersComeBeforeInstalledOnes) {
  db.system_dirs = true;
  // With installed folders on, the listing holds more than the scratch files yet still starts with
  // the scratch folder's first two names.
  ASSERT_GE(db.font_files().size(), 10u);
  EXPECT_THAT(std::vector<Path>(db.font_files().begin(), db.font_files().begin() + 2),
              ElementsAre(path("LiberationSans-Bold.ttf"), path("LiberationSans-Regular.ttf")));
}

TEST_F(FontFolder, FingerprintFollowsTheUserFontFolder) {
  const ScopedEnv data_home("XDG_DATA_HOME", root.string());
  const std::string user_fonts = (root / "fonts").string();
  // XDG_DATA_HOME/fonts counts as an installed folder only once it exists.
  EXPECT_THAT(font::system_font_dirs(), ::testing::Not(::testing::Contains(user_fonts)));
  fs::create_directories(root / "fonts/vendor/family");
  EXPECT_THAT(font::system_font_dirs(), ::testing::Contains(user_fonts));

  // The fingerprint stays the same across calls while nothing changes, and it changes when a font
  // appears two folders deep. A rename alone changes it again, so it covers file names and not
  // just their count.
  const std::uint64_t empty = font::installed_fingerprint();
  EXPECT_EQ(font::installed_fingerprint(), empty);
  fs::create_symlink(dejavu_sans, root / "fonts/vendor/family/DejaVuSans.ttf");
  const std::uint64_t with_font = font::installed_fingerprint();
  EXPECT_NE(with_font, empty);
  fs::rename(root / "fonts/vendor/family/DejaVuSans.ttf", root / "fonts/vendor/family/Other.ttf");
  EXPECT_NE(font::installed_fingerprint(), with_font);
}

// A fontconfig configuration of its own that names one folder: the installed
// fonts are those of that folder, found by family, and counted in the
// fingerprint.
TEST_F(FontFolder, InstalledFoldersAreTheOnesFontconfigNames) {
  const fs::path configured = root / "configured";
  fs::create_directories(configured / "vendor");
  write_bytes((configured / "vendor/only-here.ttf").string(), named_font(U"Configured Only Sans"));
  const std::string config = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig><dir>" + configured.string() + "</dir></fontconfig>\n";
  write_bytes((root / "fonts.conf").string(), ascii(config));

  // Without FONTCONFIG_FILE the folder is not installed, so a default FontDb cannot find its
  // family.
  EXPECT_THAT(font::system_font_dirs(), ::testing::Not(::testing::Contains(configured.string())));
  EXPECT_FALSE(FontDb().load_family_styled("Configured Only Sans", false, false).ok());

  const ScopedEnv file("FONTCONFIG_FILE", (root / "fonts.conf").string());
  // Under this configuration the named folder is the only installed one, nested files included,
  // and a default FontDb lists only its one file.
  EXPECT_THAT(font::system_font_dirs(), ElementsAre(configured.string()));
  FontDb installed;
  const auto font = installed.load_family_styled("Configured Only Sans", false, false);
  ASSERT_TRUE(font.ok()) << font.error().text();
  EXPECT_EQ((*font)->key, (FontKey{(configured / "vendor/only-here.ttf").string(), 0}));
  EXPECT_THAT(installed.font_files(), ElementsAre((configured / "vendor/only-here.ttf").string()));

  const std::uint64_t before = font::installed_fingerprint();
  fs::create_symlink(dejavu_sans, configured / "vendor/DejaVuSans.ttf");
  EXPECT_NE(font::installed_fingerprint(), before);
}

// The editor asks for the fingerprint on its GUI thread while a worker lists
// the fonts: both read the folders at once, here in an environment no earlier
// reading saw.
TEST_F(FontFolder, InstalledFoldersAreReadFromSeveralThreadsAtOnce) {
  const ScopedEnv data_home("XDG_DATA_HOME", root.string());
  // Each thread writes only its own element of seen, which is sized before any thread starts, so
  // the captured references stay valid.
  std::vector<std::vector<Path>> seen(4);
  std::vector<std::thread> threads;
  for (std::vector<Path>& dirs : seen) {
    threads.emplace_back([&dirs] {
      for (int i = 0; i < 3; ++i) {
        font::installed_fingerprint();
        dirs = font::system_font_dirs();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Read after every join: each thread's last listing must equal one taken on a single thread.
  const std::vector<Path> expected = font::system_font_dirs();
  for (const std::vector<Path>& dirs : seen) EXPECT_EQ(dirs, expected);
}

}  // namespace
}  // namespace corvane
