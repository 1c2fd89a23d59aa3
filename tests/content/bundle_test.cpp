/*
 * Checks that a map document survives being split into a manifest and a set of blobs keyed by
 * their SHA-256, and that damaged sets are refused. Small documents with generated PNG images go
 * through BuildBundle and Assemble, and the result is compared with the source by its serialised
 * bytes. The refusal tests change one thing in a good bundle and expect an exact message, which
 * shows which check caught it. Where the manifest itself is changed, its id usually has to be
 * computed again first, or the identity check hides the one under test.
 */
#include "infra/content/bundle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "application/i18n.h"
#include "infra/content/hash.h"
#include "infra/maps/map_files.h"
#include "tests/maps/image_fixtures.h"

namespace {

using namespace infra::content;
using Bytes = std::vector<std::uint8_t>;

// The size and the checksum recorded in the asset are those of the PNG made here. They have to
// agree with the bytes: BuildBundle refuses a document whose recorded width differs from the
// image's own.
application::MapAsset Image(const std::string& id, std::uint32_t width, std::uint32_t height) {
  test_images::PngParts parts;
  parts.width = width;
  parts.height = height;
  application::MapAsset asset;
  asset.id = id;
  auto bytes = std::make_shared<const Bytes>(test_images::MakePng(parts));
  asset.width = width;
  asset.height = height;
  asset.crc = static_cast<std::uint32_t>(crc32(0, bytes->data(), static_cast<uInt>(bytes->size())));
  asset.data = std::move(bytes);
  return asset;
}

// Two distinct images, a third with the first one's bytes, and one without bytes.
application::MapDocument SmallDocument() {
  application::MapDocument document;
  document.visual.assets.push_back(Image("sky", 16, 8));
  document.visual.assets.push_back(Image("rock", 4, 4));
  application::MapAsset twin = Image("sky-copy", 16, 8);
  // The twin takes over the first image's buffer, not just equal bytes. The blob map keeps one
  // buffer for each hash, so the round trip could not give both images their own buffers back if
  // they had two.
  twin.data = document.visual.assets[0].data;
  document.visual.assets.push_back(twin);
  application::MapAsset missing;
  missing.id = "absent";
  document.visual.assets.push_back(missing);
  return document;
}

// Comparing these bytes compares all that a map file stores of two documents. A failure is
// recorded but does not stop the test, and the caller then gets whatever was written so far.
Bytes Serialised(const application::MapDocument& document) {
  Bytes out;
  EXPECT_TRUE(infra::SerializeMap(document, out));
  return out;
}

// Documents with images need the visual package of the map files; until it can
// be written, the tests that carry images have nothing to run against.
bool MapFilesCarryImages() {
  Bytes out;
  return infra::SerializeMap(SmallDocument(), out);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// be expanded in the test body itself to end the test.
#define REQUIRE_IMAGE_MAPS() \
  if (!MapFilesCarryImages()) GTEST_SKIP() << "map files cannot carry images yet"

// A helper that returns a value cannot use ASSERT, so after a failed build the test goes on with
// the bundle as BuildBundle left it.
Bundle Built(const application::MapDocument& document) {
  Bundle bundle;
  std::string error;
  EXPECT_TRUE(BuildBundle(document, bundle, error)) << error;
  return bundle;
}

TEST(ContentBundle, RoundTripSharesTheImageBytes) {
  REQUIRE_IMAGE_MAPS();
  const application::MapDocument document = SmallDocument();
  const Bundle bundle = Built(document);
  const Manifest& manifest = bundle.manifest;
  ASSERT_EQ(manifest.assets.size(), 3u);  // the image without bytes has no entry
  EXPECT_EQ(manifest.assets[0].name, "sky");
  EXPECT_EQ(manifest.assets[2].name, "sky-copy");
  EXPECT_EQ(manifest.assets[0].blob.sha256, manifest.assets[2].blob.sha256);
  EXPECT_EQ(manifest.assets[1].width, 4u);
  EXPECT_EQ(bundle.blobs.size(), 3u);  // metadata + two distinct images
  // Both sides are shared pointers, so this compares addresses: the bundle holds the document's
  // own buffer.
  EXPECT_EQ(bundle.blobs.at(manifest.assets[0].blob.sha256), document.visual.assets[0].data);
  // The manifest already carries its id when it is hashed again here, so the id must not count
  // towards its own value. Rehashed below relies on the same.
  EXPECT_EQ(manifest.id, Identity(manifest));
  EXPECT_TRUE(manifest.origin.empty());
  EXPECT_EQ(manifest.serial, 0u);
  EXPECT_FALSE(manifest.confirmation);

  // The metadata blob is the zlib stream of the document with its images stripped.
  const BlobBytes metadata = bundle.blobs.at(manifest.metadata.sha256);
  Bytes inflated(manifest.raw_size);
  // Passed in as the room in the buffer, and set by uncompress to the number of bytes written. A
  // raw_size that is too small would make the call fail.
  uLongf length = manifest.raw_size;
  ASSERT_EQ(uncompress(inflated.data(), &length, metadata->data(), metadata->size()), Z_OK);
  application::MapDocument stripped;
  ASSERT_TRUE(infra::DeserializeMap(stripped, inflated.data(), length));
  for (const application::MapAsset& asset : stripped.visual.assets) {
    EXPECT_TRUE(!asset.data || asset.data->empty());
    EXPECT_EQ(asset.width + asset.height + asset.crc, 0u);
  }

  application::MapDocument assembled;
  std::string error;
  ASSERT_TRUE(Assemble(manifest, bundle.blobs, assembled, error)) << error;
  // Four images come back although the manifest lists three: the one without bytes is kept in the
  // metadata.
  ASSERT_EQ(assembled.visual.assets.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    const application::MapAsset& got = assembled.visual.assets[i];
    const application::MapAsset& want = document.visual.assets[i];
    EXPECT_EQ(got.data, want.data) << i;  // the very buffers, not copies
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.crc, want.crc);
  }
  EXPECT_FALSE(assembled.visual.assets[3].data);
  EXPECT_EQ(Serialised(assembled), Serialised(document));
}

TEST(ContentBundle, MapWithoutImagesIsOneBlob) {
  const application::MapDocument document;
  const Bundle bundle = Built(document);
  EXPECT_TRUE(bundle.manifest.assets.empty());
  ASSERT_EQ(bundle.blobs.size(), 1u);
  EXPECT_EQ(bundle.blobs.begin()->first, bundle.manifest.metadata.sha256);
  application::MapDocument assembled;
  std::string error;
  EXPECT_TRUE(Assemble(bundle.manifest, bundle.blobs, assembled, error)) << error;
  EXPECT_EQ(Serialised(assembled), Serialised(document));

  // The identity depends on the map only: the same map gives the same id, a
  // changed tile another one.
  EXPECT_EQ(Built(application::MapDocument{}).manifest.id, bundle.manifest.id);
  application::MapDocument changed;
  ASSERT_TRUE(changed.map.SetTile(3, 4, core::TileType::Solid, 0));
  EXPECT_NE(Built(changed).manifest.id, bundle.manifest.id);
}

TEST(ContentBundle, IdentityFollowsTheContent) {
  REQUIRE_IMAGE_MAPS();
  const application::MapDocument document = SmallDocument();
  const std::string id = Built(document).manifest.id;
  EXPECT_EQ(Built(SmallDocument()).manifest.id, id);

  application::MapDocument image_changed = SmallDocument();
  // One row more gives other PNG bytes, and so another blob hash in the manifest.
  image_changed.visual.assets[1] = Image("rock", 4, 5);
  EXPECT_NE(Built(image_changed).manifest.id, id);

  application::MapDocument metadata_changed = SmallDocument();
  // The image at index 3 has no bytes and so no manifest entry. Its name can reach the id only
  // through the metadata blob.
  metadata_changed.visual.assets[3].name = "renamed";
  EXPECT_NE(Built(metadata_changed).manifest.id, id);
}

struct TamperCase {
  const char* what;
  Manifest manifest;
  BlobMap blobs;
  const char* error;
};

// The message is compared in full, so a case refused by another check than the one it is meant for
// fails. The texts are the untranslated ones and need the translation hook to be unset.
void ExpectRefused(const std::vector<TamperCase>& cases) {
  for (const TamperCase& c : cases) {
    application::MapDocument document;
    std::string error;
    EXPECT_FALSE(Assemble(c.manifest, c.blobs, document, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// Copies the map but not the buffers in it, so the source bundle stays as it was for the next
// case. The bytes go in under the given key even if they do not hash to it, which is how damaged
// content is passed off as the original.
BlobMap WithBlob(const BlobMap& blobs, const std::string& key, BlobBytes bytes) {
  BlobMap out = blobs;
  out[key] = std::move(bytes);
  return out;
}

BlobMap Without(const BlobMap& blobs, const std::string& key) {
  BlobMap out = blobs;
  out.erase(key);
  return out;
}

// The blob must not be empty, here and in Altered.
BlobBytes Shortened(const BlobMap& blobs, const std::string& key) {
  const Bytes& bytes = *blobs.at(key);
  return std::make_shared<const Bytes>(bytes.begin(), bytes.end() - 1);
}

// Flips a single bit and keeps the length, so comparing sizes cannot find the change; only the
// hash can.
BlobBytes Altered(const BlobMap& blobs, const std::string& key) {
  Bytes bytes = *blobs.at(key);
  bytes[bytes.size() / 2] ^= 0x40;
  return std::make_shared<const Bytes>(bytes);
}

// Gives a changed manifest an id that fits it, so that Assemble gets past the identity check and
// reaches the one under test.
Manifest Rehashed(Manifest manifest) {
  manifest.id = Identity(manifest);
  return manifest;
}

TEST(ContentBundle, AssembleRefusesTamperedMetadataAndIdentity) {
  const Bundle bundle = Built(application::MapDocument{});
  const Manifest& manifest = bundle.manifest;
  const std::string meta = manifest.metadata.sha256;
  Manifest raw_changed = manifest;
  // The stream still inflates to its true length, which is now one byte less than the manifest
  // says.
  raw_changed.raw_size += 1;
  Manifest raw_zero = manifest;
  // Refused as an identity mismatch even after rehashing, unlike the size that is one too large.
  raw_zero.raw_size = 0;
  Manifest wrong_id = manifest;
  // As long as a SHA-256 in hexadecimal and made of valid digits, so only the value is wrong.
  wrong_id.id = std::string(64, 'a');
  // An image entry whose name matches no image of the document.
  const Bytes png = test_images::MakePng();
  Manifest stray = manifest;
  // The blob is supplied and its hash and size are right, which leaves the name as the only thing
  // to refuse.
  stray.assets.push_back({"nowhere", {Hash(png), static_cast<std::uint32_t>(png.size())}, 16, 8, 0});
  const BlobMap with_png = WithBlob(bundle.blobs, Hash(png), std::make_shared<const Bytes>(png));

  ExpectRefused({
      {"metadata missing", manifest, Without(bundle.blobs, meta), "Map metadata is missing."},
      {"metadata null", manifest, WithBlob(bundle.blobs, meta, nullptr), "Map metadata is missing."},
      {"metadata truncated", manifest, WithBlob(bundle.blobs, meta, Shortened(bundle.blobs, meta)),
       "Map metadata is missing."},
      {"metadata altered", manifest, WithBlob(bundle.blobs, meta, Altered(bundle.blobs, meta)),
       "Map metadata is missing."},
      {"raw size changed", Rehashed(raw_changed), bundle.blobs, "Map metadata is invalid."},
      {"raw size zero", Rehashed(raw_zero), bundle.blobs, "Map identity mismatch."},
      {"id of another bundle", wrong_id, bundle.blobs, "Map identity mismatch."},
      {"name matches no image", Rehashed(stray), with_png, "A map image is missing."},
  });

  // Metadata that is a valid zlib stream of bytes that are not a map.
  const Bytes junk(100, 0x42);
  // compressBound gives the largest size the stream can take, and compress2 then sets the real
  // one. The buffer is cut to that before hashing, or the hash and size would cover unused bytes
  // at its end.
  uLongf size = compressBound(junk.size());
  Bytes packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, junk.data(), junk.size(), 1), Z_OK);
  packed.resize(size);
  Manifest not_a_map = manifest;
  not_a_map.metadata = {Hash(packed), static_cast<std::uint32_t>(packed.size())};
  // The true length of 100 bytes lets the stream inflate as announced, so the refusal comes from
  // reading the bytes as a map.
  not_a_map.raw_size = static_cast<std::uint32_t>(junk.size());
  ExpectRefused({{"not a map", Rehashed(not_a_map),
                  BlobMap{{Hash(packed), std::make_shared<const Bytes>(packed)}},
                  "Map metadata is invalid."}});
}

TEST(ContentBundle, AssembleRefusesTamperedImages) {
  REQUIRE_IMAGE_MAPS();
  const Bundle bundle = Built(SmallDocument());
  const Manifest& manifest = bundle.manifest;
  // "rock" is the image whose blob no other entry uses; removing the blob of "sky" would take the
  // bytes of "sky-copy" as well.
  const std::string image = manifest.assets[1].blob.sha256;
  Manifest renamed = manifest;
  renamed.assets[1].name = "nowhere";
  // A second entry for an image already given, with a blob of its own.
  const Bytes other = test_images::MakePng();
  Manifest twice = manifest;
  twice.assets.push_back(manifest.assets[1]);
  twice.assets.back().blob = {Hash(other), static_cast<std::uint32_t>(other.size())};
  const BlobMap with_other = WithBlob(bundle.blobs, Hash(other), std::make_shared<const Bytes>(other));
  ExpectRefused({
      {"image named twice", Rehashed(twice), with_other, "A map image is missing."},
      {"image missing", manifest, Without(bundle.blobs, image), "A map image is missing."},
      {"image null", manifest, WithBlob(bundle.blobs, image, nullptr), "A map image is missing."},
      {"image truncated", manifest, WithBlob(bundle.blobs, image, Shortened(bundle.blobs, image)),
       "A map image is missing."},
      {"image replaced", manifest, WithBlob(bundle.blobs, image, Altered(bundle.blobs, image)),
       "A map image is missing."},
      {"name matches no image", Rehashed(renamed), bundle.blobs, "A map image is missing."},
  });
}

const char* Shout(const char*) { return "TRANSLATED"; }

TEST(ContentBundle, AssembleTextsGoThroughTheTranslationHook) {
  const Bundle bundle = Built(application::MapDocument{});
  // The hook is global to the process. It is unset before the text is compared, and the call in
  // between is checked with EXPECT, which does not leave the test early; a hook left set would
  // change the messages the other tests compare.
  application::client::i18n::detail::resolver = &Shout;
  application::MapDocument document;
  std::string error;
  // With no blobs at all the metadata cannot be found, which is enough to produce a message.
  EXPECT_FALSE(Assemble(bundle.manifest, {}, document, error));
  application::client::i18n::detail::resolver = nullptr;
  EXPECT_EQ(error, "TRANSLATED");
}

TEST(ContentBundle, BuildRefusesAnInvalidVisualLayer) {
  application::MapDocument document = SmallDocument();
  document.visual.assets[1].width = 5;  // the PNG says 4
  Bundle bundle;
  // A mark to recognise the bundle by: a successful build leaves the origin empty, so a bundle
  // replaced in spite of the refusal would lose it.
  bundle.manifest.origin = "kept";
  std::string error;
  EXPECT_FALSE(BuildBundle(document, bundle, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(bundle.manifest.origin, "kept");  // untouched

  application::MapDocument not_utf8 = SmallDocument();
  // The byte 0xff occurs nowhere in valid UTF-8.
  not_utf8.visual.assets[1].id = "bad\xff";
  // Without this the message of the first refusal would satisfy the last check.
  error.clear();
  // Refused, by the validator or because it cannot be described: never a throw.
  EXPECT_FALSE(BuildBundle(not_utf8, bundle, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
