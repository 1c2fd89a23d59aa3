#pragma once

// A flora catalog of thirty families over five atlases, as JSON and as read,
// and the file helper of the catalog tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infra/render/flora/flora_catalog.h"

namespace flora_fixtures {

// Rows 0 to 5 of atlases 0 to 4. Every fifth ordinary family is a fungus, the
// last two are giants, and heights run from 8 to 37 so that the first eight
// families are colony-sized.
inline nlohmann::json CatalogJson() {
    nlohmann::json families = nlohmann::json::array();
    for (uint32_t i = 0; i < infra::render_internal::kFloraFamilyCount; ++i) {
        nlohmann::json f = {{"id", "family-" + std::to_string(i)}, {"atlas", i / 6}, {"row", i % 6},
                            {"height", 8.0 + i}, {"weight", 1.0 + (i % 3)}};
        if (i % 5 == 4 && i < 28) f["fungus"] = true;
        if (i >= 28) f["giant"] = true;
        families.push_back(f);
    }
    return {{"version", 1}, {"columns", 3}, {"rows", 6}, {"gutter", 0.03},
            {"atlases", {"a0.png", "a1.png", "a2.png", "a3.png", "a4.png"}}, {"families", families}};
}

inline infra::render_internal::FloraCatalog Catalog() {
    infra::render_internal::FloraCatalog catalog;
    const nlohmann::json json = CatalogJson();
    catalog.atlases = json["atlases"].get<std::vector<std::string>>();
    for (const nlohmann::json& f : json["families"]) {
        infra::render_internal::FloraFamily family;
        family.id = f["id"];
        family.atlas = f["atlas"];
        family.row = f["row"];
        family.height = f["height"];
        family.weight = f["weight"];
        family.fungus = f.value("fungus", false);
        family.giant = f.value("giant", false);
        catalog.families.push_back(family);
    }
    return catalog;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace flora_fixtures
