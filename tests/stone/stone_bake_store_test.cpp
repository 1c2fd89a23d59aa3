/*
 * Checks a disk store that keeps finished stone bakes as compressed files, each named after a key
 * derived from the request. The tests build a request and a synthetic bake, take them through Key,
 * Put, Get and Prune, and compare the results with the files left in a temporary folder. BakeFile
 * writes the same layout by hand, so the reader is also tested on input that Put did not make. The
 * file helpers read or replace whole files, which lets a test damage one between Put and Get.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "application/byte_io.h"
#include "infra/content/hash.h"
#include "infra/content/stone_bake_store.h"
#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using application::StoneBake;
using application::StoneRequest;
using infra::content::StoneBakeStore;

// Base request that the tests edit. Its outline has four points and its level is 1, so level 2 or
// a moved point is a real difference from it.
StoneRequest KeyedRequest() {
    StoneRequest request;
    request.outline = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    request.material.kind = 1;
    request.level = 1;
    request.pageIndex = 0;
    return request;
}

// Fills both images with byte ramps that wrap modulo 256. At byte i the two differ by 6 * i + 1,
// which is odd and so never 0 modulo 256; a reader that swapped the colour and normal images would
// be wrong at every byte.
StoneBake PageBake(int width, int height, uint8_t seed) {
    StoneBake bake;
    bake.ok = true;
    bake.blockCount = 17;
    // Set so that the round trip can show that blocks do not survive the store, while blockCount
    // does.
    bake.blocks = {{0, 0, 1, 1}};
    bake.color = {width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    bake.normal = bake.color;
    for (size_t i = 0; i < bake.color.pixels.size(); ++i) {
        bake.color.pixels[i] = uint8_t(i * 7 + seed);
        bake.normal.pixels[i] = uint8_t(i * 13 + seed + 1);
    }
    return bake;
}

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Truncating matters when a shorter damaged version replaces a longer file: no old bytes may
    // remain behind it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A well-formed bake file around any payload.
std::vector<uint8_t> BakeFile(const std::string& key, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> compressed(compressBound(payload.size()));
    // On entry size is the buffer's capacity and on return the used length, so the buffer starts
    // at zlib's worst case and is cut down afterwards.
    uLongf size = compressed.size();
    EXPECT_EQ(compress2(compressed.data(), &size, payload.data(), payload.size(), 1), Z_OK);
    compressed.resize(size);
    std::vector<uint8_t> file;
    application::ByteWriter out(file);
    // The header takes 136 bytes: magic at 0, key at 4, payload digest at 68, payload size at 132.
    // The damage cases below index by these offsets, so both have to change together. Digest and
    // size describe the payload before compression.
    out.Text("ZMB1");
    out.Text(key);
    out.Text(infra::content::Hash(payload));
    out.U32(uint32_t(payload.size()));
    out.Bytes(compressed);
    return file;
}

TEST(StoneBakeStore, RoundTripKeepsImagesAndCountWithoutBlocks) {
    zm_test::TempDir dir;
    const StoneBakeStore store{dir.path() / "terrain", infra::content::kStoneBakeBudget};
    const std::string key = store.Key(KeyedRequest());
    ASSERT_TRUE(infra::content::ValidHash(key));
    EXPECT_FALSE(store.Get(key).ok);  // the folder does not exist yet
    const StoneBake bake = PageBake(64, 32, 3);
    store.Put(key, bake);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "terrain" / (key + ".bake")));
    const StoneBake read = store.Get(key);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.error.empty());
    EXPECT_EQ(read.color.width, 64);
    EXPECT_EQ(read.color.height, 32);
    EXPECT_EQ(read.normal.width, 64);
    EXPECT_EQ(read.color.pixels, bake.color.pixels);
    EXPECT_EQ(read.normal.pixels, bake.normal.pixels);
    EXPECT_EQ(read.blockCount, 17);
    EXPECT_TRUE(read.blocks.empty());

    // An empty folder path makes the store inert.
    const StoneBakeStore inert{};
    EXPECT_TRUE(inert.Key(KeyedRequest()).empty());
    EXPECT_FALSE(inert.Get(key).ok);
}

TEST(StoneBakeStore, KeyCoversWhatShapesThePage) {
    // Key needs a folder name but no folder; nothing is read or written in this test.
    const StoneBakeStore store{"/nonexistent-but-named", 1};
    const std::string base = store.Key(KeyedRequest());
    EXPECT_EQ(store.Key(KeyedRequest()), base);
    using Edit = std::function<void(StoneRequest&)>;
    const struct {
        const char* what;
        Edit edit;
        bool changes;
    } cases[] = {
        {"-0.0 outline point", [](StoneRequest& r) { r.outline[0].x = -0.0f; }, false},
        {"texts", [](StoneRequest& r) { r.material.primaryAsset = "rock.png"; r.material.secondaryAsset = "x"; }, false},
        {"active flag", [](StoneRequest& r) { r.material.enabled = !r.material.enabled; }, false},
        {"parameter 1", [](StoneRequest& r) { r.material.edgeDepth = 3.0f; }, false},
        {"parameter 2", [](StoneRequest& r) { r.material.spikeSpacing = 40.0f; }, false},
        {"parameter 5", [](StoneRequest& r) { r.material.toneC = 0.9f; }, false},
        {"parameter 8", [](StoneRequest& r) { r.material.color = 0x112233FFu; }, false},
        {"darkening strength", [](StoneRequest& r) { r.material.detailStrength = 0.5f; }, false},
        {"darkening flag", [](StoneRequest& r) { r.material.detailEnabled = !r.material.detailEnabled; }, true},
        {"darkening range", [](StoneRequest& r) { r.material.detailSize = 300.0f; }, true},
        {"level", [](StoneRequest& r) { r.level = 2; }, true},
        {"page", [](StoneRequest& r) { r.pageIndex = -1; }, true},
        {"seed", [](StoneRequest& r) { r.material.seed = 2; }, true},
        {"cell size", [](StoneRequest& r) { r.material.cellSize = 33.0f; }, true},
        {"wear", [](StoneRequest& r) { r.material.toneB = 0.5f; }, true},
        {"variation", [](StoneRequest& r) { r.material.spikeJitter = 0.5f; }, true},
        {"one outline point", [](StoneRequest& r) { r.outline[2].y = 101.0f; }, true},
        {"ring breaks", [](StoneRequest& r) { r.ringBreaks = {4}; }, true},
        {"interior strength",
         [](StoneRequest& r) {
             auto field = std::make_shared<application::StoneInteriorField>();
             field->segments = {{0, 0, 1, 1}};
             field->strength = 0.5f;
             r.interiorField = field;
         },
         true},
        {"footprint", [](StoneRequest& r) { r.footprint = std::make_shared<application::StoneFootprint>(); }, true},
        {"source pixels", [](StoneRequest& r) { r.sourceImage = {1, 1, {1, 2, 3, 4}}; }, true},
    };
    for (const auto& c : cases) {
        StoneRequest request = KeyedRequest();
        c.edit(request);
        // Both directions count. A field without influence that entered the key would force
        // needless new bakes, and a shaping field left out would return a page made for other
        // input.
        EXPECT_EQ(store.Key(request) != base, c.changes) << c.what;
    }
    // -0.0 and +0.0 give one key in any scalar; another value does not.
    StoneRequest zero = KeyedRequest();
    zero.material.toneA = 0.0f;
    StoneRequest negativeZero = zero;
    negativeZero.material.toneA = -0.0f;
    EXPECT_EQ(store.Key(zero), store.Key(negativeZero));
    negativeZero.material.toneA = 0.25f;
    EXPECT_NE(store.Key(zero), store.Key(negativeZero));

    // A shared source picture and the same pixels held by value give one key.
    StoneRequest inline_ = KeyedRequest();
    inline_.sourceImage = {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    StoneRequest shared = KeyedRequest();
    shared.sharedSourceImage = std::make_shared<application::StoneImage>(inline_.sourceImage);
    shared.sourceImage = {1, 1, {9, 9, 9, 9}};  // not used while a shared picture is set
    EXPECT_EQ(store.Key(inline_), store.Key(shared));
}

TEST(StoneBakeStore, DamagedOrForeignFilesReadAsMisses) {
    zm_test::TempDir dir;
    const StoneBakeStore store{dir.path(), infra::content::kStoneBakeBudget};
    const std::string key = store.Key(KeyedRequest());
    const fs::path path = dir.path() / (key + ".bake");
    store.Put(key, PageBake(8, 8, 1));
    const std::vector<uint8_t> good = ReadAll(path);
    // The offsets up to 132 and the cut at 136 rely on this size; a failure here stops the test
    // before it indexes out of range.
    ASSERT_GT(good.size(), 137u);
    ASSERT_TRUE(store.Get(key).ok);

    std::string otherKey = key;
    // Swaps one digit for another that is valid in a key, so the stored key is well formed but
    // wrong.
    otherKey[0] = otherKey[0] == 'a' ? 'b' : 'a';
    // Twelve bytes of payload: width 0, height 8, count 1. Zero pixels need zero bytes, so size
    // and digest agree and the width is the reason to refuse.
    std::vector<uint8_t> widthZero;
    {
        application::ByteWriter payload(widthZero);
        payload.U32(0);
        payload.U32(8);
        payload.U32(1);
    }
    using Damage = std::function<std::vector<uint8_t>()>;
    // Cutting 3 bytes off the end hits zlib's 4-byte checksum: the compressed data is whole, but
    // the stream never reaches its end.
    const struct {
        const char* what;
        Damage bytes;
    } cases[] = {
        {"136 bytes", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 136); }},
        {"another magic", [&] { auto b = good; b[3] = '2'; return b; }},
        {"stored key differs from the name", [&] {
             auto b = good;
             std::copy(otherKey.begin(), otherKey.end(), b.begin() + 4);
             return b;
         }},
        {"digest mismatch", [&] { auto b = good; b[68] = b[68] == '0' ? '1' : '0'; return b; }},
        {"payload size off by one", [&] { auto b = good; b[132] ^= 1; return b; }},
        {"truncated stream", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 3); }},
        {"width 0", [&] { return BakeFile(key, widthZero); }},
    };
    // Each pass replaces the whole file, built from good or from scratch, so one case's damage
    // cannot carry over into the next.
    for (const auto& c : cases) {
        WriteAll(path, c.bytes());
        EXPECT_FALSE(store.Get(key).ok) << c.what;
    }
    // A well-formed file made elsewhere reads back.
    WriteAll(path, BakeFile(key, [] {
                 std::vector<uint8_t> payload;
                 application::ByteWriter out(payload);
                 out.U32(1);
                 out.U32(1);
                 // The count is signed and comes back as stored, even below zero.
                 out.I32(-5);
                 // For the 1 x 1 page this is four bytes of colour, then four of normal, which is
                 // why normal reads back as 5 to 8.
                 out.Bytes(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
                 return payload;
             }()));
    const StoneBake made = store.Get(key);
    ASSERT_TRUE(made.ok);
    EXPECT_EQ(made.blockCount, -5);
    EXPECT_EQ(made.normal.pixels, (std::vector<uint8_t>{5, 6, 7, 8}));

    // A link to a good file is no bake file.
    fs::remove(path);
    const fs::path target = dir.path() / "elsewhere";
    // These bytes were read successfully above, so it is the link that gets refused, not the
    // content.
    WriteAll(target, good);
    fs::create_symlink(target, path);
    EXPECT_FALSE(store.Get(key).ok);
}

TEST(StoneBakeStore, OnlyUsableBakesAreWritten) {
    zm_test::TempDir dir;
    const StoneBakeStore store{dir.path(), infra::content::kStoneBakeBudget};
    const std::string key = store.Key(KeyedRequest());
    const fs::path path = dir.path() / (key + ".bake");
    StoneBake failed = PageBake(4, 4, 0);
    failed.ok = false;
    StoneBake mismatched = PageBake(4, 4, 0);
    // Each image is consistent in itself, 4 x 4 and 4 x 5, but their sizes differ.
    mismatched.normal = PageBake(4, 5, 0).normal;
    StoneBake shortPixels = PageBake(4, 4, 0);
    // Leaves 63 bytes where 4 * 4 * 4 = 64 are needed.
    shortPixels.color.pixels.pop_back();
    for (const StoneBake* bake : {&failed, &mismatched, &shortPixels}) {
        store.Put(key, *bake);
        EXPECT_FALSE(fs::exists(path));
    }
    store.Put("not a key", PageBake(4, 4, 0));
    // Checks the whole folder, so a stray file under any other name, from this call or the three
    // before, would show too.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // 1024 x 1024 is accepted and one more row is not. The refused size goes first, because a file
    // from the accepted one would spoil the check for absence.
    store.Put(key, PageBake(1024, 1025, 0));
    EXPECT_FALSE(fs::exists(path));
    store.Put(key, PageBake(1024, 1024, 0));
    EXPECT_TRUE(fs::exists(path));
}

TEST(StoneBakeStore, PruningRemovesLeastRecentlyUsedFilesOverBudget) {
    zm_test::TempDir dir;
    StoneBakeStore store{dir.path(), infra::content::kStoneBakeBudget};
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        StoneRequest request = KeyedRequest();
        // The level is part of the key, so the three bakes get three file names.
        request.level = i;
        keys.push_back(store.Key(request));
        store.Put(keys.back(), PageBake(16, 16, uint8_t(i)));
    }
    const auto path = [&](int i) { return dir.path() / (keys[size_t(i)] + ".bake"); };
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i) total += fs::file_size(path(i));
    // Files that are no bake files are neither counted nor removed.
    WriteAll(dir.path() / "notes.txt", std::vector<uint8_t>(5000, 1));
    // The name fits a bake file, but this is a folder.
    fs::create_directory(dir.path() / (std::string(64, 'a') + ".bake"));
    // Written a minute apart, file 0 first.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Set by hand, since files written in quick succession could carry equal times and leave the
    // order open.
    for (int i = 0; i < 3; ++i) fs::last_write_time(path(i), past + std::chrono::minutes(i));

    // A total equal to the budget is still within it. The 5000 bytes of notes.txt would push it
    // over if they counted.
    store.budget = total;
    store.Prune();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(path(i))) << i;

    // File 0 read last, so file 1 is the oldest now.
    ASSERT_TRUE(store.Get(keys[0]).ok);
    // One byte over budget, so removing a single file is enough.
    store.budget = total - 1;
    store.Prune();
    EXPECT_TRUE(fs::exists(path(0)));
    EXPECT_FALSE(fs::exists(path(1)));
    EXPECT_TRUE(fs::exists(path(2)));
    EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));

    // A budget below two files keeps only the most recently used one.
    store.budget = fs::file_size(path(0));
    store.Prune();
    EXPECT_TRUE(fs::exists(path(0)));
    EXPECT_FALSE(fs::exists(path(2)));
}

}  // namespace
