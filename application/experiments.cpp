/*
 * Finds the experiments file, reads it whole and looks for one JSON switch. Each failure on the
 * way, from an unset variable to malformed text, ends in "off" and not in an exception.
 */
#include "application/experiments.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace application {

std::optional<std::filesystem::path> ExperimentsFilePath() {
    try {
        if (const char* file = std::getenv("ZELMORAN_EXPERIMENTS_FILE")) {
            // Going through char8_t makes the path read the bytes as UTF-8 and not in the system's
            // narrow encoding.
            return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(file)));
        }
        if (const char* local = std::getenv("LOCALAPPDATA")) {
            return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(local))) / "Zelmoran" /
                   "experiments.json";
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool PortalsSwitchedOn(std::string_view document) {
    // The final false turns parse exceptions off; bad text yields a discarded value instead.
    const nlohmann::json root = nlohmann::json::parse(document.begin(), document.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return false;
    const auto portals = root.find("portals");
    // The type is tested first because get<bool> throws on other types; 1 or "true" counts as off.
    return portals != root.end() && portals->is_boolean() && portals->get<bool>();
}

bool ExperimentalPortalsEnabled() {
    const std::optional<std::filesystem::path> path = ExperimentsFilePath();
    if (!path) return false;
    try {
        std::ifstream in(*path, std::ios::binary);
        if (!in) return false;
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) return false;
        return PortalsSwitchedOn(text.str());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace application
