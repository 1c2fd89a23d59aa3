// The regions of the shop's poster sheet. Kept apart from the drawing so the
// sheet's generator paints exactly the regions the shop reads.
#include "infra/ui/pages/shop_posters.h"

#include <string>

namespace infra::ui::shop {
namespace {

// Fills the 59 slots in three fixed blocks: 0 to 2 features, 3 to 30 surfaces, 31 to 58 portraits.
// The array size, the loop bounds and the offsets 3 and 31 depend on each other, so a new region
// means changing them together.
std::array<posters::Layer, 59> BuildLayers() {
    std::array<posters::Layer, 59> layers;
    layers[0] = {"feature/astre", {4, 4, 810, 353}, 0};
    layers[1] = {"feature/nacre", {818, 4, 510, 170}, 0};
    layers[2] = {"feature/tison", {1332, 4, 510, 170}, 0};
    constexpr std::array<std::string_view, 28> kSurfaces = {
        "mistral",         "nacre",          "calame",         "mire",           "silex",
        "tison",           "vepre",          "aubier",         "astre",          "forge",
        "solar-aura",      "forge-aura",     "launcher-astre", "launcher-nacre", "launcher-mistral",
        "launcher-calame", "launcher-mire",  "launcher-silex", "launcher-tison", "launcher-vepre",
        "launcher-aubier", "glacial-aura",   "boreal-aura",    "ammo-cyan",      "ammo-amber",
        "ammo-violet",     "ammo-comet",     "ammo-prism"};
    // The position follows from the index: seven cells a row, 256 by 150 with 4 pixels between
    // them. "forge" is k = 9, so column 2 of row 1, at x = 524, y = 515. Reordering the names
    // therefore moves their regions.
    for (size_t k = 0; k < kSurfaces.size(); ++k) {
        const float x = 4.0f + 260.0f * static_cast<float>(k % 7);
        const float y = 361.0f + 154.0f * static_cast<float>(k / 7);
        layers[3 + k] = {"surface/" + std::string(kSurfaces[k]), {x, y, 256, 150}, 0};
    }
    struct Portrait {
        const char* id;
        Rectangle source;
    };
    // Portraits differ in size, so their rectangles are written out, in the same order as
    // kSurfaces.
    constexpr Portrait kPortraits[28] = {
        {"mistral", {4, 977, 480, 421}},           {"nacre", {488, 977, 418, 540}},
        {"calame", {910, 977, 352, 480}},          {"mire", {1266, 977, 352, 480}},
        {"silex", {4, 1521, 480, 432}},            {"tison", {488, 1521, 540, 509}},
        {"vepre", {1032, 1521, 473, 480}},         {"aubier", {1509, 1521, 451, 480}},
        {"astre", {4, 2034, 640, 569}},            {"forge", {648, 2034, 480, 298}},
        {"solar-aura", {1132, 2034, 317, 340}},    {"forge-aura", {1453, 2034, 480, 388}},
        {"launcher-astre", {4, 2607, 457, 290}},   {"launcher-nacre", {465, 2607, 464, 351}},
        {"launcher-mistral", {933, 2607, 480, 319}}, {"launcher-calame", {1417, 2607, 443, 372}},
        {"launcher-mire", {4, 2983, 455, 333}},    {"launcher-silex", {463, 2983, 480, 360}},
        {"launcher-tison", {947, 2983, 479, 371}}, {"launcher-vepre", {1430, 2983, 459, 311}},
        {"launcher-aubier", {4, 3358, 429, 354}},  {"glacial-aura", {437, 3358, 317, 340}},
        {"boreal-aura", {758, 3358, 317, 340}},    {"ammo-cyan", {1079, 3358, 480, 212}},
        {"ammo-amber", {1563, 3358, 480, 212}},    {"ammo-violet", {4, 3716, 480, 212}},
        {"ammo-comet", {488, 3716, 480, 193}},     {"ammo-prism", {972, 3716, 480, 202}},
    };
    for (size_t k = 0; k < 28; ++k) {
        // The inset leaves a 20 pixel margin per side: the 480 by 421 "mistral" region has a 440
        // by 381 core to fit.
        layers[31 + k] = {"portrait/" + std::string(kPortraits[k].id), kPortraits[k].source, 20};
    }
    return layers;
}

}  // namespace

namespace posters {

const std::array<Layer, 59> layers = BuildLayers();

// Linear scan that builds no joined string: "surface/" with "forge" returns layers[12]. The
// pointer refers to the global array, so the caller does not own it.
const Layer* Find(std::string_view prefix, std::string_view id) {
    for (const Layer& layer : layers) {
        // Comparing the lengths first keeps substr within the name and stops "forge" from matching
        // "forge-aura".
        if (layer.name.size() == prefix.size() + id.size() && std::string_view(layer.name).starts_with(prefix) &&
            std::string_view(layer.name).substr(prefix.size()) == id) {
            return &layer;
        }
    }
    return nullptr;
}

}  // namespace posters

}  // namespace infra::ui::shop
