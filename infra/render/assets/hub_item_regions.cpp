// The collection atlas's regions, kept apart from its texture so the atlas's
// generator paints exactly the regions the screens read.
#include "infra/render/assets/hub_collection.h"

namespace infra::ui {

// Cells on a 248-pixel grid; each piece keeps its own proportions inside its cell.
const std::array<HubItemRegion, 34> HubItemRegions = {{
    {"aubier", {4, 4, 224, 240}},           {"calame", {252, 4, 167, 240}},
    {"mire", {500, 4, 168, 240}},           {"nacre", {748, 4, 179, 240}},
    {"silex", {996, 4, 240, 214}},          {"tison", {1244, 4, 240, 225}},
    {"vepre", {4, 252, 236, 240}},          {"cardinal", {252, 252, 221, 240}},
    {"astre", {500, 252, 240, 210}},        {"mistral", {748, 252, 240, 207}},
    {"forge", {996, 252, 240, 138}},        {"solar-aura", {1244, 252, 221, 240}},
    {"glacial-aura", {4, 500, 221, 240}},   {"boreal-aura", {252, 500, 221, 240}},
    {"launcher-mistral", {500, 500, 240, 142}}, {"launcher-astre", {748, 500, 240, 133}},
    {"launcher-nacre", {996, 500, 240, 169}},   {"launcher-silex", {1244, 500, 240, 168}},
    {"launcher-aubier", {4, 748, 240, 189}},    {"launcher-calame", {252, 748, 240, 193}},
    {"launcher-mire", {500, 748, 240, 162}},    {"launcher-vepre", {748, 748, 240, 146}},
    {"launcher-tison", {996, 748, 240, 174}},   {"forge-aura", {1244, 748, 240, 187}},
    {"ammo-cyan", {4, 996, 240, 78}},       {"ammo-amber", {252, 996, 240, 78}},
    {"ammo-violet", {500, 996, 240, 78}},   {"ammo-comet", {748, 996, 240, 66}},
    {"ammo-prism", {996, 996, 240, 73}},    {"ammo-flight-comet", {1244, 996, 228, 62}},
    {"ammo-flight-prism", {4, 1244, 228, 47}}, {"wings", {252, 1244, 220, 209}},
    {"hook", {500, 1244, 233, 155}},        {"standard", {748, 1244, 240, 113}},
}};

// Compares names exactly, including case, and returns the first match. The pointer leads into the
// constant table, so it stays valid for the life of the program and must not be freed. An unknown
// name gives null, which callers have to test before reading the source; DrawFlightArt turns it
// into false.
const HubItemRegion* FindHubItemRegion(std::string_view id) {
    for (const HubItemRegion& region : HubItemRegions) {
        if (region.id == id) return &region;
    }
    return nullptr;
}

// The index is a position in HubHeadKeys and must be from 0 to 9. Index 7, "mire", falls in column
// 7 % 5 = 2 and row 7 / 5 = 1, so its cell starts at (202, 102). The inset of 2 pixels on a pitch
// of 100 leaves 4 pixels between neighbouring heads, which helps keep smooth filtering from mixing
// them.
Rectangle HubHeadCell(int index) {
    return Rectangle{2.0f + 100.0f * static_cast<float>(index % 5), 2.0f + 100.0f * static_cast<float>(index / 5), 96,
                     96};
}

}  // namespace infra::ui
