#include "infra/maps/visual_validation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/maps/image_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kLimits = "Limite d'elements visuels depassee.";
constexpr const char* kBadId = "Identifiant de ressource invalide.";
constexpr const char* kMissing = "Ressource manquante incoherente.";
constexpr const char* kBadImage = "Image invalide ou budget d'images depasse (12 Mio / 20 M pixels).";

// A PNG of the given size, padded with an ancillary chunk to `padTo` bytes.
Bytes Png(uint32_t width, uint32_t height, size_t padTo = 0) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    test_images::PutChunk(out, "IHDR", test_images::IhdrBody(width, height));
    const size_t rest = out.size() + 12 + 12 + 21;  // the padding chunk, IDAT and IEND
    if (padTo > rest) test_images::PutChunk(out, "tEXt", Bytes(padTo - rest, 'p'));
    else test_images::PutChunk(out, "tEXt", {});
    test_images::PutChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    test_images::PutChunk(out, "IEND", {});
    return out;
}

application::MapAsset Asset(const std::string& id, Bytes bytes, uint32_t width, uint32_t height) {
    application::MapAsset asset;
    asset.id = id;
    asset.width = width;
    asset.height = height;
    asset.crc = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    asset.data = std::make_shared<const Bytes>(std::move(bytes));
    return asset;
}

TEST(VisualValidation, CountsAndImageAssets) {
    using Edit = std::function<void(application::MapDocument&)>;
    auto images = [](int count, uint32_t width, uint32_t height, size_t padTo = 0) {
        return [=](application::MapDocument& d) {
            for (int i = 0; i < count; ++i) {
                d.visual.assets.push_back(
                    Asset("img" + std::to_string(i), Png(width, height, padTo), width, height));
            }
        };
    };
    struct Case {
        const char* what;
        Edit edit;
        const char* message;  // null: passes
    };
    const Case cases[] = {
        {"default document", [](auto&) {}, nullptr},
        {"no decor layer", [](auto& d) { d.visual.layers.clear(); }, kLimits},
        {"33 layers", [](auto& d) { d.visual.layers.resize(33); }, kLimits},
        {"67 assets", [](auto& d) { d.visual.assets.resize(67); }, kLimits},
        {"65 templates", [](auto& d) { d.editor.templates.resize(65); }, kLimits},
        {"empty id", [](auto& d) { d.visual.assets.resize(1); }, kBadId},
        {"id with NUL", [](auto& d) { d.visual.assets.resize(1); d.visual.assets[0].id = std::string("a\0b", 3); }, kBadId},
        {"name of 257 bytes",
         [](auto& d) {
             d.visual.assets.resize(1);
             d.visual.assets[0].id = "a";
             d.visual.assets[0].name.assign(257, 'n');
         },
         kBadId},
        {"same id twice",
         [](auto& d) {
             d.visual.assets.resize(2);
             d.visual.assets[0].id = d.visual.assets[1].id = "a";
         },
         kBadId},
        {"missing image with zeros", [](auto& d) { d.visual.assets.resize(1); d.visual.assets[0].id = "a"; }, nullptr},
        {"missing image with a width",
         [](auto& d) {
             d.visual.assets.resize(1);
             d.visual.assets[0].id = "a";
             d.visual.assets[0].width = 1;
         },
         kMissing},
        {"good image", images(1, 16, 8), nullptr},
        {"declared width differs", [](auto& d) { d.visual.assets.push_back(Asset("a", Png(16, 8), 17, 8)); }, kBadImage},
        {"wrong crc",
         [](auto& d) {
             d.visual.assets.push_back(Asset("a", Png(16, 8), 16, 8));
             d.visual.assets[0].crc ^= 1;
         },
         kBadImage},
        {"2049 wide", images(1, 2049, 1), kBadImage},
        {"not an image", [](auto& d) { d.visual.assets.push_back(Asset("a", Bytes(40, 7), 1, 1)); }, kBadImage},
        {"20,000,000 pixels", images(5, 2000, 2000), nullptr},
        {"20,004,000 pixels",
         [](auto& d) {
             for (int i = 0; i < 4; ++i) d.visual.assets.push_back(Asset("i" + std::to_string(i), Png(2000, 2000), 2000, 2000));
             d.visual.assets.push_back(Asset("last", Png(2000, 2002), 2000, 2002));
         },
         kBadImage},
        {"image of 2 MiB + 1", images(1, 4, 4, application::kMaxMapAssetBytes + 1), kBadImage},
        {"six images of 2 MiB", images(6, 4, 4, application::kMaxMapAssetBytes), nullptr},
        {"seven images of 2 MiB", images(7, 4, 4, application::kMaxMapAssetBytes), kBadImage},
    };
    for (const Case& c : cases) {
        application::MapDocument document;
        c.edit(document);
        std::string message = "untouched";
        const bool ok = infra::ValidateMapVisual(document, &message);
        EXPECT_EQ(ok, c.message == nullptr) << c.what;
        EXPECT_EQ(message, c.message ? c.message : "untouched") << c.what;
        EXPECT_EQ(infra::ValidateMapVisual(document, nullptr), ok) << c.what;
    }
}

}  // namespace
