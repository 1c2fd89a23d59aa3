#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/tutorial/definition.h"
#include "application/tutorial/progress.h"

namespace application::server {

class AccountAdmissionPort;
class ManagedServerPort;

// The rules a local session starts with; a configured server leaves them at 0.
struct SessionRules {
    uint8_t mode = 0;
    uint16_t score_limit = 0;
    uint16_t time_limit_minutes = 0;
    uint8_t backend_rules = 0;
};

// The settings the entry point hands to the server application.
struct ServerOptions {
    std::string server_name = "Zelmoran Server";
    std::string map = "maps/ziv5.zmmap";
    uint16_t port = 1234;  // 0 lets the system choose
    int max_players = 8;
    bool auto_bootstrap_default_map = true;
    int replay_buffer_seconds = 20;
    float telemetry_broadcast_interval = 0.25f;
    bool loopback_only = false;  // bind 127.0.0.1 only
    bool require_accounts = false;
    std::string server_id;
    AccountAdmissionPort* admission = nullptr;  // not owned
    ManagedServerPort* managed = nullptr;       // not owned
    bool watch_map = false;
    std::string host_token;  // a local session's id: whoever presents it hosts the session
    SessionRules session_rules;
    std::optional<tutorial::Definition> tutorial;  // the scenario of a tutorial session
    tutorial::Progress tutorial_progress;         // what the player already did of it
    uint8_t tutorial_chapter = 0;
    std::vector<std::string> chat_commands;
    bool report_tick_timing = false;  // log the tick cost figures at shutdown
    // The clock moves only while the loop sleeps on it (a test clock that
    // steps as its starter allows): the loop then sleeps on the clock every
    // turn rather than wait on the network.
    bool stepped_clock = false;
    std::function<void(uint16_t port)> on_ready;  // called once when the server listens
    std::function<bool()> stop_requested;         // asked twice per loop turn
    std::function<void()> on_step;                // called after each simulation step
};

}  // namespace application::server
