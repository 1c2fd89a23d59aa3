/*
 * Checks the list of built-in map images read from a folder, and the adapter that turns a file
 * picker's reply into a path or a refusal. The first test reads the repository's own assets, while
 * the fixture tests read a profile folder that SetUp fills with copies, so they can overwrite
 * images without touching the shipped ones. The picker test needs no files: a recording picker
 * notes what it was asked and replies with what the test set beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infra/adapters/map_tools/map_import_adapter.h"
#include "tests/build_paths.h"
#include "tests/map_tools/map_tools_fixture.h"

namespace {

using infra::adapters::BuiltinMapImages;

// Order matters: entry i is compared with image i. The fixed indexes in the test count along this
// list too, so 4 is "future", 5 is "plant" and 28 is the last.
const std::vector<std::string> kNames = {
    "rock", "metal", "wood", "earth", "future", "plant", "boulder", "sign", "building", "pipe", "crate",
    "industrial-rim", "Tuyaux", "Caisse", "Vegetation", "Panneaux indigo - Zelmoran", "Hachures lilas - sans grappin",
    "Support lointain - Zelmoran", "Beton fissure - Zelmoran generator", "Beton coule - Zelmoran generator",
    "Plaques metalliques - Zelmoran generator", "Poutre rivetee - Zelmoran generator",
    "Panneau technique - Zelmoran generator", "Caisse metal - Zelmoran generator",
    "Bande de securite - Zelmoran generator", "Balise ambre - Zelmoran generator", "Usine proche - Zelmoran generator",
    "Usine intermediaire - Zelmoran generator", "Usine lointaine - Zelmoran generator"};

// The shipped set, as the build's generator wrote it into the repository's assets.
TEST(BuiltinImages, TheShippedSetInCatalogueOrder) {
  const std::vector<application::MapAsset> images = BuiltinMapImages(ZM_SOURCE_DIR);
  // Stops the test on a wrong count, because the loop and the fixed indexes below would otherwise
  // read past the end of a vector.
  ASSERT_EQ(images.size(), kNames.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].name, kNames[i]);
    EXPECT_GT(images[i].width, 0u);
    EXPECT_FALSE(images[i].id.empty());
  }
  // The first five images are materials and the sixth is decor, so "plant" at index 5 is decor
  // here.
  EXPECT_EQ(images[4].category, "Materials");
  EXPECT_EQ(images[5].category, "Decor");
  EXPECT_EQ(images[0].attribution, "CC0 - created for Zelmoran");
  EXPECT_EQ(images[17].category, "Backgrounds");
  EXPECT_EQ(images[17].attribution, "Created for Zelmoran (AI-generated)");
  EXPECT_EQ(images[18].category, "Materials");
  // A search from position 0 can match only at the start, which makes this a prefix test that
  // leaves the rest of the text free.
  EXPECT_EQ(images[18].attribution.rfind("CC0-1.0 - ", 0), 0u);
  EXPECT_EQ(images[28].category, "Backgrounds");
}

class BuiltinImageFolder : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(profile_.root() / "assets/map_editor");
    for (const char* name : {"rock", "earth", "future", "plant", "boulder", "sign", "building", "pipe", "crate"}) {
      Copy(std::string("assets/map_editor/") + name + ".png");
    }
  }
  // copy_file does not create folders, so the parent is made first.
  void Copy(const std::string& relative) {
    std::filesystem::create_directories((profile_.root() / relative).parent_path());
    std::filesystem::copy_file(std::filesystem::path(ZM_BUILD_DATA_DIR) / relative, profile_.root() / relative,
                               std::filesystem::copy_options::overwrite_existing);
  }
  zm_test::ProfileFolder profile_;
};

// Without "metal" and "wood", the material boundary moves down the list.
TEST_F(BuiltinImageFolder, MissingFilesMoveTheMaterialBoundary) {
  const std::vector<application::MapAsset> images = BuiltinMapImages(profile_.root());
  std::vector<std::string> materials, decor;
  for (const auto& image : images) (image.category == "Materials" ? materials : decor).push_back(image.name);
  // With two names gone, "plant" and "boulder" sit at positions 3 and 4 and become materials: the
  // category follows the position, not the name.
  EXPECT_EQ(materials, (std::vector<std::string>{"rock", "earth", "future", "plant", "boulder"}));
  EXPECT_EQ(decor, (std::vector<std::string>{"sign", "building", "pipe", "crate"}));
}

// An image over the import's limits is left out without a word.
TEST_F(BuiltinImageFolder, ImagesOverTheLimitsAreLeftOut) {
  const std::filesystem::path rock = profile_.root() / "assets/map_editor/rock.png";
  // One byte over 2 MiB. The stream is a temporary, so the file is closed before the images are
  // read.
  std::ofstream(rock, std::ios::binary | std::ios::trunc) << std::string(2 * 1024 * 1024 + 1, 'x');
  // A PNG header announcing 2049 pixels of width.
  static constexpr char kWideHeader[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x08\x01\0\0\0\x10\x08\x06\0\0\0";
  // The header contains zero bytes, so its length comes from the array; a string built from the
  // pointer alone would end at the first zero. The minus one drops the literal's own terminator.
  const std::string wide(kWideHeader, sizeof(kWideHeader) - 1);
  std::ofstream(profile_.root() / "assets/map_editor/earth.png", std::ios::binary | std::ios::trunc)
      << wide << std::string(64, '\0');
  const std::vector<application::MapAsset> images = BuiltinMapImages(profile_.root());
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images[0].name, "future");
  for (const auto& image : images) EXPECT_NE(image.name, "earth");
}

class RecordingPicker : public application::client::ClientFilePickerPort {
public:
  bool PickFile(application::client::FilePickerKind kind, std::filesystem::path& path) override {
    kinds.push_back(static_cast<int>(kind));
    // Recorded before the path is overwritten, otherwise the list would hold the answers instead
    // of the proposals.
    proposed.push_back(path);
    path = answer;
    return accept;
  }
  std::vector<int> kinds;
  std::vector<std::filesystem::path> proposed;
  std::filesystem::path answer;
  bool accept = true;
};

TEST(MapImportAdapter, PickersHandTheirKindAndResult) {
  RecordingPicker picker;
  infra::adapters::DdnetMapImportAdapter adapter(&picker);
  std::filesystem::path path = "stale";
  picker.answer = "/maps/a.map";
  EXPECT_TRUE(adapter.PickDdnetMapFile(path));
  EXPECT_EQ(path, "/maps/a.map");
  path = "stale";
  EXPECT_TRUE(adapter.PickImageFile(path));
  EXPECT_TRUE(adapter.PickMapFile(path));
  path = "proposed.zmmap";
  EXPECT_TRUE(adapter.PickMapSaveFile(path));
  EXPECT_EQ(picker.kinds, (std::vector<int>{2, 0, 1, 3}));
  // The three open pickers were called with a filled path yet saw an empty one, so the adapter
  // clears it first. The save picker gets the caller's proposal.
  EXPECT_EQ(picker.proposed, (std::vector<std::filesystem::path>{"", "", "", "proposed.zmmap"}));
  // A cancel, or an accepted empty choice, gives false and an empty path.
  picker.accept = false;
  // The picker still answers with a path here, so the empty result must come from the adapter.
  path = "x";
  EXPECT_FALSE(adapter.PickMapFile(path));
  EXPECT_TRUE(path.empty());
  picker.accept = true;
  picker.answer.clear();
  path = "x";
  EXPECT_FALSE(adapter.PickMapSaveFile(path));
  EXPECT_TRUE(path.empty());
  // With no picker at all, the adapter behaves as on a cancel.
  infra::adapters::DdnetMapImportAdapter without(nullptr);
  path = "x";
  EXPECT_FALSE(without.PickMapSaveFile(path));
  EXPECT_TRUE(path.empty());
}

}  // namespace
