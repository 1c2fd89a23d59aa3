/*
 * Turns the command line into a start mode and then into checked values for that mode.
 * ChooseStartMode looks at the argument count and the first word only; the two parsers below then
 * read the rest by position, with argument 0 being the program. Nothing here opens a file or
 * starts a server, and a refusal is a plain false with no reason attached.
 */
#include "server/start_mode.h"

#include <stdexcept>

#include "server/server_config.h"

namespace app::server_internal {

// The check verbs need exactly three arguments, while "--local-session" matches at any count, so a
// malformed session command reaches ParseLocalSessionArguments and is refused there instead of
// being read as a configured server's map.
StartMode ChooseStartMode(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[1] == "--check-map") return StartMode::CheckMap;
    if (args.size() == 3 && args[1] == "--check-map-identity") return StartMode::CheckMapIdentity;
    if (args.size() >= 2 && args[1] == "--local-session") return StartMode::LocalSession;
    return StartMode::Configured;
}

bool ReadLeadingInt(const std::string& text, int& value) {
    try {
        // On a throw the assignment is never reached, so the caller's value stays as it was.
        value = std::stoi(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// An out-of-range number is still written to `value`, so callers pass a field they discard on
// false.
bool ReadInRange(const std::string& text, int low, int high, int& value) {
    return ReadLeadingInt(text, value) && value >= low && value <= high;
}

}  // namespace

bool ParseLocalSessionArguments(const std::vector<std::string>& args, const std::string* environmentSessionId,
                                LocalSessionArguments& out) {
    if (args.size() != 11 && args.size() != 15) return false;
    // Filled apart from `out`, which therefore changes only once every check has passed.
    LocalSessionArguments parsed;
    parsed.map = args[2];
    parsed.server_name = args[3];
    if (!ReadLeadingInt(args[4], parsed.max_players) || !ReadLeadingInt(args[5], parsed.mode) ||
        !ReadLeadingInt(args[6], parsed.score_limit) || !ReadLeadingInt(args[7], parsed.time_limit_minutes)) {
        return false;
    }
    if (parsed.max_players < 1 || parsed.max_players > 16 || parsed.mode < 1 || parsed.mode > 3 ||
        parsed.score_limit < 0 || parsed.score_limit > 100 || parsed.time_limit_minutes < 0 ||
        parsed.time_limit_minutes > 120) {
        return false;
    }
    // The id comes through the environment: a command line is readable by every local user.
    if (args[8] != "-" || environmentSessionId == nullptr || environmentSessionId->size() != 32) return false;
    parsed.session_id = *environmentSessionId;
    parsed.ready_path = std::filesystem::path(args[9]);
    parsed.stop_event = args[10];
    if (args.size() == 15) {
        // The masks have five bits each and may not share one: 5 and 10 pass, 5 and 3 are refused
        // because both have bit 0.
        if (args[11] != "--tutorial" || !ReadInRange(args[12], 0, 4, parsed.tutorial_chapter) ||
            !ReadInRange(args[13], 0, 31, parsed.first_mask) || !ReadInRange(args[14], 0, 31, parsed.second_mask) ||
            (parsed.first_mask & parsed.second_mask) != 0) {
            return false;
        }
        parsed.tutorial = true;
    }
    out = std::move(parsed);
    return true;
}

ConfiguredPaths ResolveConfiguredPaths(const std::vector<std::string>& args,
                                       const application::MapRepositoryPort& repository) {
    ConfiguredPaths paths;
    paths.config = ResolveServerConfigPath({});
    if (args.size() > 1) {
        const std::filesystem::path first(args[1]);
        // The comparison is exact, so "a.JSON" counts as a map. A map in second place replaces one
        // given first.
        if (first.extension() == ".json") {
            paths.config = ResolveServerConfigPath(first);
        } else {
            paths.map = repository.NormalizePath(first);
        }
    }
    if (args.size() > 2) {
        paths.map = repository.NormalizePath(std::filesystem::path(args[2]));
    }
    return paths;
}

}  // namespace app::server_internal
