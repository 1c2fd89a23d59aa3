/*
 * Reads the flora catalog from JSON into a local copy, checks that copy against fixed limits, and
 * only then moves it into the caller's object. A JSON exception or a broken rule ends the load
 * with a message and the caller's catalog untouched. Aspects and sprite bodies are not read from
 * the JSON, so a freshly loaded family holds the defaults of its struct. The weighted draw at the
 * end serves placement code, which relies on the limits checked here.
 */
#include "infra/render/flora/flora_catalog.h"

#include <cmath>
#include <fstream>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace infra::render_internal {
namespace {

using nlohmann::json;

FloraFamily ReadFamily(const json& node) {
    if (!node.is_object()) throw json::type_error::create(302, "family is not an object", &node);
    FloraFamily family;
    family.id = node.at("id").get<std::string>();
    family.atlas = node.at("atlas").get<uint32_t>();
    family.row = node.at("row").get<uint32_t>();
    // From here on a missing key keeps the struct's default, which is why each field is passed as
    // its own fallback. A key that is present with the wrong type still throws, as do the three
    // required keys above when absent.
    family.height = node.value("height", family.height);
    family.weight = node.value("weight", family.weight);
    family.emission = node.value("emission", family.emission);
    family.color = node.value("color", family.color);
    family.seedHead = node.value("seedHead", family.seedHead);
    family.fungus = node.value("fungus", family.fungus);
    family.giant = node.value("giant", family.giant);
    return family;
}

FloraCatalog ReadCatalog(const json& root) {
    FloraCatalog catalog;
    catalog.version = root.at("version").get<uint32_t>();
    catalog.columns = root.at("columns").get<uint32_t>();
    catalog.rows = root.at("rows").get<uint32_t>();
    catalog.gutter = root.value("gutter", catalog.gutter);
    catalog.atlases = root.at("atlases").get<std::vector<std::string>>();
    const json& families = root.at("families");
    // An object of families is read in key order, which is the library's own member order.
    if (!families.is_array() && !families.is_object()) {
        throw json::type_error::create(302, "families is neither an array nor an object", &families);
    }
    for (const json& node : families) catalog.families.push_back(ReadFamily(node));
    return catalog;
}

bool Finite(float v) { return std::isfinite(v); }

// Both sides must have a positive extent within the cell. A NaN edge fails as well, because each
// comparison with it is false.
bool ValidRect(const FloraRect& r) {
    return r.left >= 0.0f && r.left < r.right && r.right <= 1.0f && r.top >= 0.0f && r.top < r.bottom &&
           r.bottom <= 1.0f;
}

bool ValidBody(const FloraSpriteBody& b) {
    if (!b.measured || !Finite(b.pivotX) || !Finite(b.pivotY)) return false;
    if (!ValidRect(b.body) || !ValidRect(b.root)) return false;
    // The pivot must lie strictly below the body's top, since SizePlant divides by that distance.
    // On the other three sides it may touch the edge.
    return b.body.left <= b.pivotX && b.pivotX <= b.body.right && b.body.top < b.pivotY && b.pivotY <= b.body.bottom;
}

bool LocalFileName(const std::string& name) {
    // Two dots in a row are refused anywhere in the name, so "moss..png" fails although it has no
    // separator.
    return !name.empty() && name.find("..") == std::string::npos && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

void LoadFloraCatalog(const std::string& path, FloraCatalog& catalog, std::string& error) {
    error.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Flora catalog missing";
        return;
    }
    FloraCatalog read;
    try {
        json root;
        in >> root;  // one value; whatever follows it is ignored
        read = ReadCatalog(root);
    } catch (const json::exception&) {
        // The catch covers malformed text, a missing required key and a value of the wrong type
        // alike.
        error = "Flora catalog JSON is invalid";
        return;
    }
    if (!ValidateFloraCatalog(read, error)) return;
    catalog = std::move(read);
}

bool ValidateFloraCatalog(const FloraCatalog& catalog, std::string& error) {
    error.clear();
    if (catalog.version != 1 || catalog.columns != 3 || catalog.rows != 6 ||
        catalog.atlases.size() != kFloraAtlasCount || catalog.families.size() != kFloraFamilyCount ||
        !Finite(catalog.gutter) || catalog.gutter < 0.02f || catalog.gutter > 0.05f) {
        error = "Expected five 3x6 atlases, thirty families and 2-5% gutter";
        return false;
    }
    for (const std::string& name : catalog.atlases) {
        if (!LocalFileName(name)) {
            error = "Atlas must be a local filename";
            return false;
        }
    }
    std::set<std::string> ids;
    // Thirty families in distinct cells of five atlases by six rows fill each cell exactly once.
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (const FloraFamily& f : catalog.families) {
        const bool fresh = !f.id.empty() && ids.insert(f.id).second && f.atlas <= 4 && f.row <= 5 &&
                           cells.insert({f.atlas, f.row}).second;
        // The low byte of the colour is alpha, so 0xa5eccbff passes and 0xa5eccb80 does not.
        if (!fresh || !Finite(f.height) || f.height < 5.0f || f.height > 70.0f || !Finite(f.weight) ||
            f.weight <= 0.0f || f.weight > 10.0f || !Finite(f.emission) || f.emission < 0.0f ||
            f.emission > 0.25f || (f.color & 0xffu) != 0xffu) {
            error = "Invalid or duplicate botanical family";
            return false;
        }
        for (float aspect : f.aspect) {
            if (!Finite(aspect) || aspect <= 0.0f || aspect > 8.0f) {
                error = "Invalid botanical aspect";
                return false;
            }
        }
        for (const FloraSpriteBody& body : f.body) {
            if (!ValidBody(body)) {
                error = "Invalid botanical body or root pivot";
                return false;
            }
        }
    }
    return true;
}

namespace flora {

// Sums the eligible weights, scales the draw to that sum and walks the families until the weights
// have used it up. With eligible weights 1 and 3 and a draw of 0.5, r starts at 2, drops to 1,
// then to -2, so the second is chosen.
uint32_t Family(const FloraCatalog& catalog, uint32_t key, bool fungusOnly, bool giant) {
    const auto count = static_cast<uint32_t>(catalog.families.size());
    auto eligible = [&](const FloraFamily& f) { return f.giant == giant && (!fungusOnly || f.fungus); };
    float sum = 0.0f;
    for (const FloraFamily& f : catalog.families) {
        if (eligible(f)) sum += f.weight;
    }
    if (count == 0 || !(sum > 0.0f)) return count;
    float r = Unit(key) * sum;
    // Rounding can leave r slightly above zero after the final subtraction; the last eligible
    // family is then returned, not the count that means none.
    uint32_t last = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (!eligible(catalog.families[i])) continue;
        last = i;
        r -= catalog.families[i].weight;
        if (r <= 0.0f) return i;
    }
    return last;
}

}  // namespace flora

}  // namespace infra::render_internal
