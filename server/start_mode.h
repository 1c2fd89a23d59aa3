#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "application/map_repository_port.h"

namespace app::server_internal {

enum class StartMode { CheckMap, CheckMapIdentity, LocalSession, Configured };

// Argument 0 is the program.
StartMode ChooseStartMode(const std::vector<std::string>& args);

// Reads like std::stoi: leading white space and a sign allowed, stops at the
// first non-digit; false when no number starts the text or it does not fit.
bool ReadLeadingInt(const std::string& text, int& value);

// The arguments of "--local-session", checked.
struct LocalSessionArguments {
    std::string map;
    std::string server_name;
    int max_players = 1;
    int mode = 1;
    int score_limit = 0;
    int time_limit_minutes = 0;
    std::string session_id;
    std::filesystem::path ready_path;
    std::string stop_event;
    bool tutorial = false;
    int tutorial_chapter = 0;
    int first_mask = 0;
    int second_mask = 0;
};

// False for anything but 11 or 15 well-formed arguments. The session id
// argument must be "-": the id itself comes from `environmentSessionId`,
// since a command line is readable by every local user.
bool ParseLocalSessionArguments(const std::vector<std::string>& args, const std::string* environmentSessionId,
                                LocalSessionArguments& out);

// The configuration file and the command-line map of a configured server.
struct ConfiguredPaths {
    std::filesystem::path config;
    std::filesystem::path map;  // empty when the command line names none
};

ConfiguredPaths ResolveConfiguredPaths(const std::vector<std::string>& args,
                                       const application::MapRepositoryPort& repository);

}  // namespace app::server_internal
