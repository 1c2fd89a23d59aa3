/*
 * Checks how a manifest becomes an offer packet and back, and how its id follows from its content.
 * The helpers build a small manifest that decodes, change something in it, stamp the id again with
 * Identity and pass the result through EncodeOffer and DecodeOffer. The id has to be stamped after
 * the last change to assets or metadata, since the decoder refuses an offer whose id does not
 * match. Tests of malformed JSON skip the encoder and put the kind byte before handwritten text.
 */
#include "infra/content/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace infra::content;

// 64 lower-case hex digits have the form of a blob hash. No blob with this hash is needed, because
// decoding an offer looks only at the manifest.
const std::string kA(64, 'a');
const std::string kB(64, 'b');

std::string HashOfText(const std::string& text) {
  return Hash(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A small manifest without assets that decodes as it stands. Its origin is left empty, which an
// offer may have.
Manifest Base() {
  Manifest manifest;
  manifest.metadata = {kA, 10};
  manifest.raw_size = 20;
  manifest.id = Identity(manifest);
  return manifest;
}

// A manifest with `count` assets of `size` bytes each, its id made to match.
Manifest WithAssets(std::size_t count, std::uint32_t size) {
  Manifest manifest = Base();
  for (std::size_t i = 0; i < count; ++i) {
    // The entries share the blob kB and differ only in name, which is allowed. Names must stay
    // distinct, or the decoder would refuse the manifest whatever its count and sizes.
    manifest.assets.push_back({"image-" + std::to_string(i), {kB, size}, 64, 32, 7});
  }
  manifest.id = Identity(manifest);
  return manifest;
}

// Copies the decoded manifest to out even when decoding fails, so a caller should look at out only
// after a true result.
bool Decodes(const std::vector<std::uint8_t>& packet, Manifest* out = nullptr) {
  Manifest decoded;
  const bool ok = DecodeOffer(packet.data(), packet.size(), decoded);
  if (out) *out = decoded;
  return ok;
}

// Lets a test offer text that EncodeOffer would not write, such as a wrong member type or trailing
// characters.
bool DecodesText(const std::string& json) {
  std::vector<std::uint8_t> packet{kOfferKind};
  packet.insert(packet.end(), json.begin(), json.end());
  return Decodes(packet);
}

// Takes a copy and stamps its id again, so a limit decides the result and not a stale id. A
// refusal by EncodeOffer counts too: it returns an empty packet, and that does not decode.
bool Offered(Manifest manifest) {
  manifest.id = Identity(manifest);
  return Decodes(EncodeOffer(manifest));
}

TEST(ContentManifest, IdentityIsTheHashOfTheCanonicalText) {
  Manifest manifest = Base();
  // The handwritten text is hashed first and compared with a fixed digest. If this passes and the
  // next check fails, the fault lies in the text Identity builds, not in the hash function. Any
  // change to member order, spacing or number format changes the ids of existing manifests.
  EXPECT_EQ(HashOfText("{\"assets\":[],\"metadata\":[\"" + kA + "\",10,20],\"schema\":1}"),
            "86681ff253deddac9247ffe3f2b470d577f0abebb52a365b348363a4e1c240ea");
  EXPECT_EQ(Identity(manifest), "86681ff253deddac9247ffe3f2b470d577f0abebb52a365b348363a4e1c240ea");

  // Non-ASCII text is written as it is; quotes and control characters are escaped.
  manifest.assets.push_back({"bg.png", {kB, 100}, 32, 16, 305419896});
  manifest.assets.push_back({"t\xc3\xa9\"x\x01", {kB, 1}, 1, 1, 0});
  EXPECT_EQ(Identity(manifest), "89bcda869ff4b7a2cb9c73e617d2ae1496f7db93e9a35d00737e285ff0b5d5bf");
}

// The same content may be offered from another origin or under another serial and still keep its
// id. A change to the content itself, here one bit of a checksum (7 becomes 6), must give a new
// id.
TEST(ContentManifest, PerOfferFieldsDoNotEnterTheIdentity) {
  Manifest a = WithAssets(2, 5);
  Manifest b = a;
  b.origin = "https://content.example/api/map-content";
  b.serial = 99;
  b.confirmation = true;
  // Identity must not read the id already stored, or stamping a manifest twice could give two
  // results.
  b.id.clear();
  EXPECT_EQ(Identity(a), Identity(b));
  b.assets[1].crc32 ^= 1;
  EXPECT_NE(Identity(a), Identity(b));
}

// The text is compact, with its members in alphabetical order, and starts right after the kind
// byte. Metadata is one array of hash, stored size and raw size.
TEST(ContentManifest, OfferTextHasItsMembersInOrder) {
  Manifest manifest = Base();
  manifest.origin = "https://x";
  manifest.serial = 7;
  manifest.confirmation = true;
  const std::vector<std::uint8_t> packet = EncodeOffer(manifest);
  ASSERT_FALSE(packet.empty());
  EXPECT_EQ(packet[0], kOfferKind);
  EXPECT_EQ(std::string(packet.begin() + 1, packet.end()),
            "{\"assets\":[],\"confirmation\":true,\"id\":\"" + manifest.id + "\",\"metadata\":[\"" +
                kA + "\",10,20],\"origin\":\"https://x\",\"schema\":1,\"serial\":7}");
}

TEST(ContentManifest, DecodedOfferReEncodesByteForByte) {
  Manifest manifest = WithAssets(3, 1000);
  manifest.assets[2].blob.sha256 = kA;
  manifest.origin = "https://content.example";
  // The largest 32-bit value shows that the serial is carried as unsigned and in full.
  manifest.serial = 0xFFFFFFFFu;
  // The blob hash changed above, so the id must be renewed. The loop below need not do so, because
  // confirmation does not enter the identity.
  manifest.id = Identity(manifest);
  for (bool confirmation : {false, true}) {
    manifest.confirmation = confirmation;
    const std::vector<std::uint8_t> packet = EncodeOffer(manifest);
    Manifest decoded;
    ASSERT_TRUE(Decodes(packet, &decoded));
    EXPECT_EQ(decoded.confirmation, confirmation);
    EXPECT_EQ(decoded.serial, manifest.serial);
    EXPECT_EQ(decoded.assets.size(), 3u);
    // Equal bytes show that decoding lost none of the encoded members, including those not
    // compared above.
    EXPECT_EQ(EncodeOffer(decoded), packet);
  }
}

// Limits are tested in pairs where possible: the last value accepted and the first one refused. A
// case changes as little as it can from a manifest that decodes, so that a refusal points to the
// limit named in its text.
TEST(ContentManifest, LimitsAtEachBoundary) {
  auto named = [](std::string name) {
    Manifest m = WithAssets(1, 10);
    m.assets[0].name = std::move(name);
    return m;
  };
  auto sized = [](std::uint32_t width, std::uint32_t height) {
    Manifest m = WithAssets(1, 10);
    m.assets[0].width = width;
    m.assets[0].height = height;
    return m;
  };
  auto origin = [](std::size_t length) {
    Manifest m = Base();
    m.origin.assign(length, 'o');
    return m;
  };
  auto metadata = [](std::uint32_t size, std::uint32_t raw) {
    Manifest m = Base();
    m.metadata.size = size;
    m.raw_size = raw;
    return m;
  };
  // The total counts entries, not distinct blobs: all of these share kB, yet six times 2 MiB
  // passes and seven times 2 MiB, 14 MiB, does not.
  Manifest six_full = WithAssets(6, kMaxAssetSize);
  Manifest seven_full = WithAssets(7, kMaxAssetSize);
  Manifest twins = WithAssets(2, 10);
  // Names must be unique even when the blobs differ. The second hash is changed so that this is
  // not merely a repeated entry.
  twins.assets[1].name = twins.assets[0].name;
  twins.assets[1].blob.sha256 = kA;
  Manifest upper_blob = WithAssets(1, 10);
  upper_blob.assets[0].blob.sha256 = std::string(64, 'B');

  struct Case {
    const char* what;
    Manifest manifest;
    bool decodes;
  };
  // Where two values are set together, the other one is kept small. A width of 2049 comes with a
  // height of 1, so the area is far below that of the accepted 2048 x 2048 and only the side
  // length can be the cause.
  const Case cases[] = {
      {"no assets", Base(), true},
      {"66 assets", WithAssets(66, 1), true},
      {"67 assets", WithAssets(67, 1), false},
      {"asset of 2 MiB", WithAssets(1, kMaxAssetSize), true},
      {"asset of 2 MiB + 1", WithAssets(1, kMaxAssetSize + 1), false},
      {"asset of 0 bytes", WithAssets(1, 0), false},
      {"six 2 MiB assets (12 MiB)", six_full, true},
      {"seven 2 MiB assets", seven_full, false},
      {"same blob, two names", WithAssets(2, 10), true},
      {"same name, two blobs", twins, false},
      {"name of 256 bytes", named(std::string(256, 'n')), true},
      {"name of 257 bytes", named(std::string(257, 'n')), false},
      {"empty name", named(""), false},
      {"2048 x 2048", sized(2048, 2048), true},
      {"width 2049", sized(2049, 1), false},
      {"height 0", sized(1, 0), false},
      {"origin of 1024 bytes", origin(1024), true},
      {"empty origin", origin(0), true},
      {"origin of 1025 bytes", origin(1025), false},
      {"metadata and raw of 16 MiB", metadata(kMaxBlobSize, kMaxBlobSize), true},
      {"metadata of 16 MiB + 1", metadata(kMaxBlobSize + 1, 1), false},
      {"raw size 16 MiB + 1", metadata(1, kMaxBlobSize + 1), false},
      {"metadata of 0 bytes", metadata(0, 1), false},
      {"raw size 0", metadata(1, 0), false},
      {"upper-case blob hash", upper_blob, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Offered(c.manifest), c.decodes) << c.what;
}

TEST(ContentManifest, OfferRefusesAWrongOrUpperCaseId) {
  Manifest manifest = WithAssets(1, 10);
  // Only the letters of the hex id change, so it still spells the same number. It is refused all
  // the same, since ids are compared as lower-case text. Offered cannot be used here, because it
  // would stamp the right id again.
  for (char& c : manifest.id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(Decodes(EncodeOffer(manifest)));
  manifest.id = kA;  // well formed, but not this manifest's identity
  EXPECT_FALSE(Decodes(EncodeOffer(manifest)));
}

TEST(ContentManifest, OfferMemberTypes) {
  const std::string id = Base().id;
  const std::string meta = "\"metadata\":[\"" + kA + "\",10,20]";
  // Writes an offer by hand around the parts under test. Text passed as extra must end with its
  // own comma. The id stays right for all uses, because confirmation, serial and unknown members
  // are not part of the identity.
  auto offer = [&](const std::string& extra, const std::string& serial = "1",
                   const std::string& schema = "1") {
    return "{\"assets\":[]," + extra + "\"id\":\"" + id + "\"," + meta +
           ",\"origin\":\"\",\"schema\":" + schema + ",\"serial\":" + serial + "}";
  };
  EXPECT_TRUE(DecodesText(offer("")));
  EXPECT_TRUE(DecodesText(offer("\"confirmation\":false,")));
  EXPECT_TRUE(DecodesText(offer("\"confirmation\":true,")));
  EXPECT_FALSE(DecodesText(offer("\"confirmation\":1,")));
  // A member the decoder does not know is skipped, whatever its value, and does not make the offer
  // invalid.
  EXPECT_TRUE(DecodesText(offer("\"unknown\":[1,2],")));
  EXPECT_TRUE(DecodesText(offer("", "4294967295")));
  // One above the 32-bit maximum: cut to 32 bits it would become serial 0, so the range must be
  // checked before the value is narrowed.
  EXPECT_FALSE(DecodesText(offer("", "4294967296")));
  EXPECT_FALSE(DecodesText(offer("", "-1")));
  EXPECT_FALSE(DecodesText(offer("", "1.5")));
  EXPECT_FALSE(DecodesText(offer("", "\"1\"")));
  EXPECT_FALSE(DecodesText(offer("", "1", "2")));
  EXPECT_FALSE(DecodesText(offer("", "1", "\"1\"")));
  // JSON whitespace may follow the object, but nothing else may, not even a second object.
  EXPECT_TRUE(DecodesText(offer("") + " \n\t\r"));
  EXPECT_FALSE(DecodesText(offer("") + "x"));
  EXPECT_FALSE(DecodesText(offer("") + "{}"));
  EXPECT_FALSE(DecodesText("[" + offer("") + "]"));
  EXPECT_FALSE(DecodesText("/* c */" + offer("")));
  const std::string full = offer("");
  // Drops the closing brace, so the text ends inside the object.
  EXPECT_FALSE(DecodesText(full.substr(0, full.size() - 1)));
  // Wrong shapes of the arrays.
  EXPECT_FALSE(DecodesText("{\"assets\":[[\"n\",\"" + kB + "\",1,1,1]],\"id\":\"" + id + "\"," +
                           meta + ",\"origin\":\"\",\"schema\":1,\"serial\":1}"));
  EXPECT_FALSE(DecodesText("{\"assets\":{},\"id\":\"" + id + "\"," + meta +
                           ",\"origin\":\"\",\"schema\":1,\"serial\":1}"));
  EXPECT_FALSE(DecodesText("{\"assets\":[],\"id\":\"" + id + "\",\"metadata\":[\"" + kA +
                           "\",10,20,0],\"origin\":\"\",\"schema\":1,\"serial\":1}"));
  // Required members.
  for (const std::string member : {"\"origin\":\"\",", "\"serial\":1"}) {
    std::string text = offer("");
    const auto at = text.find(member);
    ASSERT_NE(at, std::string::npos);
    text.erase(at, member.size());
    // Erasing the last member leaves a comma before the closing brace, as in "schema":1,}. It is
    // removed so that the text stays valid JSON and only the missing member can cause the refusal.
    // For origin the comma went with the member, and the character tested here is the digit of the
    // serial.
    if (text[text.size() - 2] == ',') text.erase(text.size() - 2, 1);
    EXPECT_FALSE(DecodesText(text)) << member;
  }
}

TEST(ContentManifest, OfferPacketSizeBoundaries) {
  Manifest manifest = Base();
  const std::size_t base = EncodeOffer(manifest).size();
  // An 'o' needs no escape and adds exactly one byte, so this fills the packet to its limit. The
  // origin is then far longer than the 1024 bytes a decoder accepts; the encoder does not refuse
  // it for that.
  manifest.origin.assign(kMaxOfferPacket - base, 'o');
  EXPECT_EQ(EncodeOffer(manifest).size(), kMaxOfferPacket);  // JSON text of 49,151 bytes
  manifest.origin.push_back('o');
  EXPECT_TRUE(EncodeOffer(manifest).empty());

  // Trailing whitespace up to the packet limit decodes; one byte more does not.
  std::vector<std::uint8_t> packet = EncodeOffer(Base());
  packet.resize(kMaxOfferPacket, ' ');
  EXPECT_TRUE(Decodes(packet));
  packet.push_back(' ');
  EXPECT_FALSE(Decodes(packet));
  EXPECT_FALSE(Decodes({kOfferKind}));
  EXPECT_FALSE(Decodes({}));
  packet = EncodeOffer(Base());
  // 25 is the kind byte of a content request, so the packet is a valid offer in all but its kind.
  packet[0] = 25;
  EXPECT_FALSE(Decodes(packet));
  // A failed decode must leave the caller's manifest as it was, both for a null pointer and for a
  // wrong kind.
  Manifest untouched = WithAssets(1, 3);
  EXPECT_FALSE(DecodeOffer(nullptr, 100, untouched));
  EXPECT_FALSE(DecodeOffer(packet.data(), packet.size(), untouched));
  EXPECT_EQ(untouched.assets.size(), 1u);
  EXPECT_EQ(untouched.id, WithAssets(1, 3).id);
}

}  // namespace
