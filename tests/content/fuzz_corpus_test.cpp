// The content bundle fuzz seeds are made from real bundles. This test checks
// that the committed seeds still assemble; with ZM_WRITE_FUZZ_CORPUS set it
// rewrites them from the current bundle writer first.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "infra/content/bundle.h"
#include "tests/build_paths.h"
#include "tests/fuzz/bundle_input.h"
#include "tests/maps/visual_fixtures.h"

namespace {

using namespace infra::content;
using fuzz_bundle::Bytes;

// One file for each key of Seeds(), named by the key with no extension. The path starts at
// ZM_SOURCE_DIR, so a rewrite does not depend on the folder the test is started from.
const std::filesystem::path kSeeds =
    std::filesystem::path(ZM_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "content_bundle";

// The fuzz input of a bundle: its metadata inflated, and each image as listed.
Bytes SeedOf(const application::MapDocument& document) {
  Bundle bundle;
  std::string error;
  EXPECT_TRUE(BuildBundle(document, bundle, error)) << error;
  fuzz_bundle::Input input;
  const BlobBytes metadata = bundle.blobs.at(bundle.manifest.metadata.sha256);
  // zlib's uncompress does not grow its output, so the buffer must have the full inflated size
  // beforehand. The manifest's raw_size supplies it; a value that is too small gives Z_BUF_ERROR
  // instead of Z_OK.
  input.map.resize(bundle.manifest.raw_size);
  uLongf length = bundle.manifest.raw_size;
  EXPECT_EQ(uncompress(input.map.data(), &length, metadata->data(), static_cast<uLong>(metadata->size())), Z_OK);
  for (const Asset& asset : bundle.manifest.assets) {
    const BlobBytes bytes = bundle.blobs.at(asset.blob.sha256);
    input.images.push_back({asset.name, static_cast<std::uint16_t>(asset.width),
                            static_cast<std::uint16_t>(asset.height), asset.crc32, *bytes});
  }
  return fuzz_bundle::Encode(input);
}

std::map<std::string, Bytes> Seeds() {
  // Adds one more image to those FullDocument already has, so that a seed also covers the step
  // from one asset entry to the next.
  application::MapDocument twoImages = visual_fixtures::FullDocument();
  twoImages.visual.assets.push_back(visual_fixtures::PngAsset("moss"));
  return {{"plain", SeedOf(application::MapDocument{})},
          {"visual", SeedOf(visual_fixtures::FullDocument())},
          {"two-images", SeedOf(twoImages)}};
}

TEST(ContentBundleFuzzCorpus, SeedsComeFromRealBundlesAndAssemble) {
  const auto seeds = Seeds();
  // Writing comes before the comparison below, so a run with the variable set compares against the
  // new files. The temporary stream closes at the end of its statement, which flushes the bytes
  // before they are read back.
  if (std::getenv("ZM_WRITE_FUZZ_CORPUS")) {
    std::filesystem::create_directories(kSeeds);
    for (const auto& [name, bytes] : seeds) {
      std::ofstream(kSeeds / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    }
  }
  for (const auto& [name, bytes] : seeds) {
    std::ifstream in(kSeeds / name, std::ios::binary);
    // A seed file that does not exist reads as an empty vector, so it is reported as stale by the
    // comparison below.
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, bytes) << "stale seed " << name << "; rerun with ZM_WRITE_FUZZ_CORPUS=1";
    const auto input = fuzz_bundle::Decode(bytes.data(), bytes.size());
    // This must stop the test on failure, because the next step dereferences input.
    ASSERT_TRUE(input) << name;
    Manifest manifest;
    BlobMap blobs;
    ASSERT_TRUE(fuzz_bundle::Offer(*input, manifest, blobs)) << name;
    application::MapDocument document;
    std::string error;
    EXPECT_TRUE(Assemble(manifest, blobs, document, error)) << name << ": " << error;
  }
}

}  // namespace
