#pragma once

// The local-session port: runs "zelmoran_server" beside the client for local
// games and the tutorial, learns from its ready file when and where it
// listens, stops it through an inherited pipe with a one-second grace before
// killing its process group, and keeps the last local game's settings in
// "local_session.cfg".

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/client/session/client_ports.h"

namespace application {
class ClockPort;
}

namespace infra::adapters {

// Seconds a server has to write its ready file, and to end after a stop.
inline constexpr double kLocalServerReadySeconds = 20.0;
inline constexpr double kLocalServerStopGraceSeconds = 1.0;

struct LocalSessionAdapterOptions {
    // Empty: "zelmoran_server" in the folder of the running program.
    std::filesystem::path serverProgram;
    // Null: the steady clock. Only the time-outs read it.
    application::ClockPort* clock = nullptr;
};

// The server's arguments for a session: the program, "--local-session", the
// map, name and rules, "-" for the id (it travels in the environment), the
// ready path and the stop pipe "fd:N", then "--tutorial" with the chapter and
// both masks when the configuration is a tutorial.
std::vector<std::string> LocalServerArguments(const std::filesystem::path& program,
                                              const application::client::LocalSessionConfig& config,
                                              const std::filesystem::path& readyPath, int stopFd);

// A quoted string of the presets file, and its reader (a bare word when the
// text does not start with a double quote); false when nothing could be read.
std::string QuotePresetText(const std::string& text);
bool ReadPresetText(std::istream& in, std::string& text);

class LocalSessionAdapter final : public application::client::LocalSessionPort {
public:
    // An empty path is "local_session.cfg" in the per-user folder. Touches no file.
    explicit LocalSessionAdapter(std::filesystem::path presetPath, LocalSessionAdapterOptions options = {});
    // Stops a running server, kills it when it has not ended within about a
    // second, and removes the session's folder.
    ~LocalSessionAdapter() override;
    LocalSessionAdapter(const LocalSessionAdapter&) = delete;
    LocalSessionAdapter& operator=(const LocalSessionAdapter&) = delete;

    bool Start(const application::client::LocalSessionConfig& config, std::string& error) override;
    application::client::LocalSessionStatus Poll() override;
    void Stop() override;
    bool LoadPreset(application::client::LocalSessionConfig& config) const override;
    void SavePreset(const application::client::LocalSessionConfig& config) const override;

    // The server's process id while a session exists, else 0.
    int ServerProcess() const;
    // The private folder of the current or last session's ready file.
    std::filesystem::path SessionFolder() const;
    const std::filesystem::path& PresetPath() const;

private:
    struct Process;
    std::unique_ptr<Process> process_;
};

}  // namespace infra::adapters
