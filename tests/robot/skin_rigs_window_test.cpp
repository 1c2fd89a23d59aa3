// The robot appearances' rig files: which descriptions load and why the
// others fail, one attempt per load cycle, the accessory aura's rims, the
// shipped nine and their generator. Textures need the window's context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "infra/render/assets/skin_rigs.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/render_assets/atlas_fixture.h"
#include "tests/robot/skin_rig_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;
using json = nlohmann::json;
using zm_atlas_test::LogCapture;
using zm_atlas_test::TempFolder;
using zm_skin_test::GoodRig;
using zm_skin_test::Region;
using zm_skin_test::WriteImage;
using zm_skin_test::WriteRig;

// Loads rigs in two ways: LoadError passes a description straight to LoadSkinRig and returns the
// exception's text, while the lookup tests set a root folder and ask FindSkinRig for an appearance
// number. The root and the remembered rigs are shared between tests, so a test that changes them
// relies on TearDown to put them back. Failed lookups surface as null pointers and captured log
// lines, not as exceptions. The last test needs no window: it runs the generator and compares its
// output with the source tree.
class SkinRigs : public zm_test::WindowTest {
protected:
    void TearDown() override {
        // The rigs go before the base class's TearDown, while the window that owns their textures
        // is still there. The root is then reset so that the next test does not look in this
        // test's folder.
        ri::UnloadSkinRigs();
        ri::SetSkinRigRoot(ri::kSkinFolder);
        WindowTest::TearDown();
    }
    // The error text of loading the description, empty when it loaded.
    std::string LoadError(const json& rig, ri::SkinRig* out = nullptr) {
        TempFolder folder;
        const std::string dir = folder.path() + "/";
        WriteRig(dir, rig);
        ri::SkinRig loaded;
        std::string error;
        try {
            ri::LoadSkinRig(loaded, dir);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // A copied rig holds the same texture ids, so exactly one side may release them. On
        // success with out given, that is the caller; otherwise it happens here, also for a rig
        // left half filled by an exception.
        if (out != nullptr && error.empty()) *out = loaded;
        else ri::ReleaseSkinRig(loaded);
        return error;
    }
};

TEST_F(SkinRigs, DescriptionsLoadOrFailWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* error;  // a part of the message; empty: loads
    };
    // Patch sprites count from 10, after the part slots 0 to 9, so sprite 10 needs at least one
    // patch. A patch stamp has three numbers where a part stamp has seven.
    const json stamp10 = json::array({10, 0, 0});
    // Each expected text is only a fragment. Some come from the loader, others from the JSON
    // library or the standard library ("array index 6", "array::at") and depend on their wording.
    // The atlas is 64 wide, so a region at 60 of width 4 just fits, while one at 61 ends at 65 and
    // fails.
    const std::vector<Case> cases = {
        {"as written", [](json&) {}, ""},
        {"version 5.0", [](json& r) { r["version"] = 5.0; }, ""},
        {"version 4", [](json& r) { r["version"] = 4; }, "unsupported native skin rig"},
        {"version as a string", [](json& r) { r["version"] = "5"; }, "unsupported native skin rig"},
        {"slot 10", [](json& r) { r["parts"][0]["slot"] = 10; }, "array::at"},
        {"slot -1", [](json& r) { r["parts"][0]["slot"] = -1; }, "array::at"},
        {"right edge on the atlas edge", [](json& r) { r["parts"][7]["rect"] = Region(60, 0, 4, 8); }, ""},
        {"one pixel past the atlas", [](json& r) { r["parts"][7]["rect"] = Region(61, 0, 4, 8); },
         "skin region outside its atlas"},
        {"a zero-wide aura frame", [](json& r) { r["parts"][2]["aura"][3] = Region(0, 0, 0, 8); },
         "skin region outside its atlas"},
        {"no slot 3", [](json& r) { r["parts"].erase(3); }, "incomplete body rig"},
        {"a patch stamp without patches",
         [&](json& r) { r["clips"]["run"]["frames"][0][1].push_back(stamp10); }, "unknown skin sprite"},
        {"a negative sprite", [](json& r) { r["clips"]["idle"]["frames"][0][1][0][0] = -1; }, "unknown skin sprite"},
        {"a part stamp without its shade",
         [](json& r) { r["clips"]["idle"]["frames"][0][1][0].erase(6); }, "array index 6"},
        {"no signature", [](json& r) { r["clips"].erase("signature"); }, ""},
        {"no edge", [](json& r) { r["clips"].erase("edge"); }, "'edge'"},
        {"a zero duration", [](json& r) { r["clips"]["aim"]["duration"] = 0; }, "empty animation duration"},
        {"a clip without frames", [](json& r) { r["clips"]["jump"]["frames"] = json::array(); }, "empty skin animation"},
        {"clips as an array", [](json& r) { r["clips"] = json::array(); }, "type must be object"},
        {"no patches key", [](json& r) { r.erase("patches"); }, "'patches'"},
    };
    for (const Case& c : cases) {
        // Every case edits its own fresh description, so no edit carries over to the next.
        json rig = GoodRig();
        c.edit(rig);
        const std::string error = LoadError(rig);
        // Successful cases need their own branch: searching any message for an empty string finds
        // it at position 0, so the other check would pass even when loading failed.
        if (*c.error == '\0') {
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
    }
}

TEST_F(SkinRigs, LoadedRigKeepsItsSlotsClipsAndDefaults) {
    json rig = GoodRig();
    rig["clips"].erase("signature");
    // A part in slot 9 loads without aura or colors. Its rectangle ends at 24 + 8 = 32, the last
    // row of the atlas.
    rig["parts"].push_back({{"slot", 9}, {"name", "wing"}, {"rect", Region(0, 24, 16, 8)}, {"root", {0.1, 0.5}},
                            {"tip", {0.9, 0.5}}});
    rig["parts"][1]["rect"] = Region(8, 0, 4, 4);  // a slot given twice keeps the later values
    // Copying the whole part keeps its shoulders, aura and colors, so the two entries for slot 1
    // differ only in their rectangle: 4 wide first, then 6.
    rig["parts"].push_back(rig["parts"][1]);
    rig["parts"].back()["rect"] = Region(8, 0, 6, 6);
    ri::SkinRig loaded;
    // Stopping here on an error leaks nothing, since LoadError has then released the rig itself.
    ASSERT_EQ(LoadError(rig, &loaded), "");
    EXPECT_TRUE(loaded.loaded);
    EXPECT_EQ(loaded.wingSlot, 9);
    EXPECT_EQ(loaded.parts[1].source.width, 6.0f);
    EXPECT_EQ(loaded.clips[ri::kSkinSignature].duration, 0.0f);
    EXPECT_TRUE(loaded.clips[ri::kSkinSignature].frames.empty());
    EXPECT_FALSE(loaded.hasGrip);
    // The description has no grip or support, yet both points hold usable defaults; only hasGrip
    // tells that none was given.
    EXPECT_FLOAT_EQ(loaded.grip.y, 0.86f);
    EXPECT_FLOAT_EQ(loaded.support.x, 0.62f);
    EXPECT_EQ(loaded.colorwayFrames[0][6].width, 0.0f);  // colourway 0 draws the part itself
    // The first index is the colourway, the second the slot. The 15 regions in the file fill
    // colourways 1 to 15, and slot 7 lies at 7 * 8 = 56.
    EXPECT_EQ(loaded.colorwayFrames[15][7].x, 56.0f);
    // Id 0 means no texture: the folder holds only rig.json and parts.png.
    EXPECT_EQ(loaded.motionAtlas.id, 0u);
    EXPECT_EQ(loaded.wingPreview.id, 0u);
    ri::ReleaseSkinRig(loaded);
}

TEST_F(SkinRigs, LookupTriesOncePerLoadCycle) {
    TempFolder folder;
    ri::SetSkinRigRoot(folder.path() + "/");
    const std::string dir = folder.path() + "/mistral/";
    fs::create_directories(dir);
    json broken = GoodRig();
    broken["version"] = 4;
    WriteRig(dir, broken);
    {
        LogCapture log;
        // Numbers outside 2 to 10 have no rig, which is a normal answer and logs nothing.
        for (uint8_t appearance : {0, 1, 11, 255}) EXPECT_EQ(ri::FindSkinRig(appearance), nullptr);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(ri::FindSkinRig(2), nullptr);
        // The second lookup also asks for the aura, but the remembered failure answers it, so the
        // log still has one line.
        EXPECT_EQ(ri::FindSkinRig(2, true), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "SKINS: mistral: unsupported native skin rig");
    }
    // The files are now valid, but the failure stays remembered until UnloadSkinRigs starts a new
    // cycle.
    WriteRig(dir, GoodRig());
    {
        LogCapture log;
        EXPECT_EQ(ri::FindSkinRig(2), nullptr);  // still this load cycle
        EXPECT_TRUE(log.lines().empty());
    }
    ri::UnloadSkinRigs();
    const ri::SkinRig* rig = ri::FindSkinRig(2);
    ASSERT_NE(rig, nullptr);
    EXPECT_TRUE(rig->loaded);
    EXPECT_EQ(ri::FindSkinRig(3), nullptr);  // no folder at all
}

TEST_F(SkinRigs, AccessoryAuraRimsLoadPerKey) {
    TempFolder folder;
    ri::SetSkinRigRoot(folder.path() + "/");
    // Two patches in a motion atlas, so the rims reach "patch1".
    const auto write = [&](const char* skin, const json& aura) {
        const std::string dir = folder.path() + "/" + skin + "/";
        fs::create_directories(dir);
        json rig = GoodRig();
        rig["patches"] = json::array({Region(0, 0, 8, 8), Region(8, 0, 8, 8)});
        // With patches counted from 10, sprite 11 is the second one, "patch1". The stamp has no
        // size of its own, which is read back as 0 below.
        rig["clips"]["idle"]["frames"][0][1].push_back(json::array({11, 1, 2}));
        WriteRig(dir, rig);
        WriteImage(dir + "motion.png", 16, 8, WHITE);
        WriteImage(dir + "attachment-aura.png", 64, 64, WHITE);
        std::ofstream(dir + "attachment-aura.json") << aura.dump();
        return dir;
    };
    // Each rim is x, y, width, height and padding.
    json full = {{"part8", {0, 0, 20, 20, 4}},  {"part9", {20, 0, 20, 20, 0}},  {"wheel0", {0, 20, 30, 20, 5}},
                 {"wheel1", {0, 40, 20, 24, 2}}, {"patch0", {40, 0, 24, 24, 3.6}}, {"patch1", {40, 24, 24, 24, 3}}};
    json noWheel1 = full;
    noWheel1.erase("wheel1");
    json badPadding = full;
    // Padding of 10 on both sides of a 20 pixel rim leaves an inner width of 0, by which the inset
    // could not be divided.
    badPadding["part9"] = {20, 0, 20, 20, 10};
    json notArray = full;
    notArray["patch1"] = "40, 24";
    json noPadding = full;
    noPadding["patch1"] = {40, 24, 24, 24};
    // The four folders answer to appearances 2, 3, 4 and 5 in this order.
    write("mistral", noWheel1);
    const std::string badDir = write("astre", badPadding);
    write("nacre", notArray);
    write("silex", noPadding);

    LogCapture log;
    const ri::SkinRig* plain = ri::FindSkinRig(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->auraAtlas.id, 0u);  // unpainted robots never read the aura
    EXPECT_EQ(plain->patches.size(), 2u);
    EXPECT_EQ(plain->clips[0].frames[0].stamps.back().sprite, 11);
    EXPECT_EQ(plain->clips[0].frames[0].stamps.back().size, 0.0f);
    const ri::SkinRig* rig = ri::FindSkinRig(2, true);
    // The aura is added to the rig already loaded, so the pointer from the first lookup stays
    // valid and sees it too.
    ASSERT_EQ(rig, plain);
    EXPECT_NE(rig->auraAtlas.id, 0u);
    // A missing key is no error: that rim stays empty and the others still load.
    EXPECT_EQ(rig->rimWheel1.source.width, 0.0f);
    EXPECT_EQ(rig->rimWheel0.source.width, 30.0f);
    // The inset is the padding divided by the side without its padding. For wheel0, 30 x 20 with
    // padding 5, that is 5 / (30 - 10) across and 5 / (20 - 10) down.
    EXPECT_FLOAT_EQ(rig->rimWheel0.inset.x, 5.0f / 20.0f);
    EXPECT_FLOAT_EQ(rig->rimWheel0.inset.y, 5.0f / 10.0f);
    EXPECT_FLOAT_EQ(rig->rimPart8.inset.x, 4.0f / 12.0f);
    EXPECT_EQ(rig->rimPart9.inset.x, 0.0f);
    ASSERT_EQ(rig->patchRims.size(), 2u);
    // The 3.6 in the file is cut to 3, giving 3 / (24 - 6).
    EXPECT_FLOAT_EQ(rig->patchRims[0].inset.x, 3.0f / 18.0f);  // the padding is a whole number of pixels
    EXPECT_EQ(rig->patchRims[1].source.y, 24.0f);
    EXPECT_TRUE(log.lines().empty());

    // One bad rim drops the whole aura but not the rig, so the robot can still be drawn.
    const ri::SkinRig* bad = ri::FindSkinRig(3, true);
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->loaded);
    EXPECT_EQ(bad->auraAtlas.id, 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "SKINS: accessory aura for " + badDir + ": invalid aura padding");
    // Asking again neither retries the aura nor logs a second time.
    EXPECT_EQ(ri::FindSkinRig(3, true), bad);
    EXPECT_EQ(log.lines().size(), 1u);

    const ri::SkinRig* typed = ri::FindSkinRig(4, true);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->auraAtlas.id, 0u);
    // The same capture runs through all the lookups, so each failure adds one line after the
    // earlier ones.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[1].find("type must be array"), std::string::npos) << log.lines()[1];

    const ri::SkinRig* unpadded = ri::FindSkinRig(5, true);
    ASSERT_NE(unpadded, nullptr);
    EXPECT_EQ(unpadded->auraAtlas.id, 0u);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_NE(log.lines()[2].find("array index 4 is out of range"), std::string::npos) << log.lines()[2];
}

TEST_F(SkinRigs, ShippedSkinsLoadWithTheirFeatures) {
    ri::SetSkinRigRoot(std::string(ZM_SOURCE_DIR) + "/assets/characters/skins/");
    LogCapture log;
    for (uint8_t appearance = 2; appearance <= 10; ++appearance) {
        const ri::SkinRig* rig = ri::FindSkinRig(appearance, true);
        ASSERT_NE(rig, nullptr) << int(appearance);
        // The loop stops before the signature, the one clip a rig may omit; the next line expects
        // it to be missing for appearance 2 alone.
        for (int clip = 0; clip < ri::kSkinSignature; ++clip) EXPECT_GT(rig->clips[clip].frames.size(), 0u);
        EXPECT_EQ(rig->clips[ri::kSkinSignature].frames.empty(), appearance == 2) << int(appearance);
        EXPECT_EQ(rig->wingSlot, appearance == 3 ? 8 : -1);
        EXPECT_EQ(rig->wingPreview.id != 0, appearance == 3);
        EXPECT_EQ(rig->wheelWidth > 0.0f, appearance == 5);
        EXPECT_EQ(!rig->patches.empty(), appearance == 6);
        EXPECT_EQ(rig->auraAtlas.id != 0, appearance == 4);
    }
    // A lookup without the aura flag still returns the rims loaded by the earlier one.
    EXPECT_GT(ri::FindSkinRig(4)->rimPart8.source.width, 0.0f);
    // The message is evaluated only when the check fails, so indexing the first line is no problem
    // when the log is empty.
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
}

// Binary mode keeps line endings as they are. A file that cannot be opened reads as an empty
// string, so the caller checks first that it exists.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SkinRigsGenerator, RewritesTheCommittedFilesByteForByte) {
    TempFolder folder;
    const std::string command = std::string(ZM_BINARY_DIR) + "/tools/make_skins " + folder.path();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), folder.path());
        // The generator lays out its output like the source tree, so a relative path finds the
        // committed twin.
        const fs::path committed = fs::path(ZM_SOURCE_DIR) / relative;
        ASSERT_TRUE(fs::exists(committed)) << relative;
        // Comparing inside EXPECT_TRUE keeps whole binary files out of the failure message.
        EXPECT_TRUE(ReadBytes(entry.path()) == ReadBytes(committed)) << relative;
        ++files;
    }
    // Nine rigs and atlases, the wing preview, the leaf patches and the aura pair.
    EXPECT_EQ(files, 22);
    int committed = 0;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(fs::path(ZM_SOURCE_DIR) / "assets/characters/skins")) {
        committed += entry.is_regular_file();
    }
    // The loop above proves that each generated file is committed; equal counts then rule out
    // committed files that the generator no longer writes.
    EXPECT_EQ(committed, files);
}

}  // namespace
