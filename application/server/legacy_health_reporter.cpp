/*
 * Publishes the server's condition as a small JSON file, health.json. Write limits how often this
 * happens, has Compose build the text from a sample, writes it to a temporary file and renames
 * that over the target, so readers do not meet a half-written document. The time, running flag and
 * revision of the last success are kept to decide whether the next call has anything new to say.
 */
#include "application/server/legacy_health_reporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

namespace application::server::internal {
namespace {

namespace fs = std::filesystem;

// The defaults describe a server that has published no map yet: not ready, with an empty revision.
struct Derived {
    bool map_ready = false;
    bool udp_bound = false;
    std::string revision;
};

Derived Derive(const HealthSample& sample) {
    Derived out;
    out.udp_bound = IsUdpBound(sample.bound_port, sample.configured_port);
    if (sample.published_revision) {
        // The comparison is on text alone and does not touch the disk: "maps/./a" equals "maps/a",
        // but a relative path never equals its absolute form.
        out.map_ready = sample.configured_map_path.lexically_normal() == sample.current_map_path.lexically_normal();
        out.revision = *sample.published_revision;
    }
    return out;
}

std::string UtcNowText() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // If the time cannot be converted, the text stays empty instead of holding garbage.
    if (const std::tm* utc = std::gmtime(&now)) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    }
    return text;
}

bool IsSymlink(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the path itself rather than at what it points to. A missing path is
    // simply not a link, and errors go to ec instead of being thrown.
    return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

// Judged against the configured port, not a fixed 1234: a server set to another port is bound all the same.
bool IsUdpBound(uint16_t boundPort, uint16_t configuredPort) {
    // Bound port 0 means not bound, and configured port 0 accepts whichever port was obtained. So
    // 5000 against 0 or 5000 is true, and 5000 against 5001 is false.
    return boundPort != 0 && (configuredPort == 0 || boundPort == configuredPort);
}

LegacyHealthReporter::LegacyHealthReporter(fs::path directory, std::string instanceId, std::string bootId,
                                           LoggerPort* logger)
    : directory_(std::move(directory)),
      instance_id_(std::move(instanceId)),
      boot_id_(std::move(bootId)),
      logger_(logger) {}

std::string LegacyHealthReporter::Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::string LegacyHealthReporter::Compose(const HealthSample& sample, bool running,
                                          const std::string& updatedAt) const {
    const Derived d = Derive(sample);
    // A server that is not running reports no readiness at all, whatever the sample says, yet its
    // port, tick, player count and revision are still written.
    const bool mapReady = running && d.map_ready;
    const bool udpBound = running && d.udp_bound;
    const bool ready = running && d.map_ready && d.udp_bound;
    std::string out = "{";
    out += "\"schema\":1";
    out += ",\"instanceId\":" + Quote(instance_id_);
    out += ",\"bootId\":" + Quote(boot_id_);
    out += ",\"updatedAt\":" + Quote(updatedAt);
    out += std::string(",\"state\":") + (ready ? "\"Ready\"" : "\"Unavailable\"");
    out += std::string(",\"mapReady\":") + (mapReady ? "true" : "false");
    out += std::string(",\"udpBound\":") + (udpBound ? "true" : "false");
    out += ",\"port\":" + std::to_string(sample.bound_port);
    out += ",\"serverTick\":" + std::to_string(sample.server_tick);
    out += ",\"playerCount\":" + std::to_string(sample.player_count);
    out += ",\"mapFileRevision\":" + Quote(d.revision);
    out += "}";
    return out;
}

// Returns true only when the file was replaced. False covers a missing setting, a call that came
// too soon, a symbolic link and a failed write.
bool LegacyHealthReporter::Write(const HealthSample& sample, bool running) {
    const std::string revision = Derive(sample).revision;
    if (directory_.empty() || instance_id_.empty() || boot_id_.empty()) {
        return false;
    }
    // After a write at 10.0, a call at 10.4 is skipped if nothing changed, but a changed running
    // flag or revision is written at once. A negative last time lets the first write through.
    if (last_write_time_ >= 0.0 && sample.now - last_write_time_ < 1.0 && running == last_running_ &&
        revision == last_map_file_revision_) {
        return false;
    }
    const fs::path target = directory_ / "health.json";
    fs::path temporary = target;
    // The temporary file sits beside the target, so the rename stays within one directory.
    temporary += ".tmp";
    std::string failure;
    try {
        if (IsSymlink(directory_) || IsSymlink(target) || IsSymlink(temporary)) {
            return false;
        }
        std::error_code ec;
        fs::create_directories(directory_, ec);
        if (ec) {
            failure = "cannot create the folder: " + ec.message();
        } else {
            const std::string document = Compose(sample, running, UtcNowText());
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) {
                failure = std::string("cannot create ") + temporary.filename().string() + ": " + std::strerror(errno);
            } else {
                out.write(document.data(), static_cast<std::streamsize>(document.size()));
                // Flushing brings a write error, such as a full disk, to light before the stream
                // is tested.
                out.flush();
                if (!out) failure = std::string("cannot write ") + temporary.filename().string() + ": " +
                                    std::strerror(errno);
            }
        }
        // The stream has gone out of scope by now and is closed, which matters on platforms that
        // refuse to rename an open file.
        if (failure.empty()) {
            fs::rename(temporary, target, ec);
            if (ec) {
                std::error_code ignored;
                // Where a rename cannot replace an existing file, the target is removed and the
                // rename repeated. For that moment no health.json exists. The second result
                // overwrites ec, so a successful retry counts as success.
                fs::remove(target, ignored);
                fs::rename(temporary, target, ec);
            }
            if (ec) failure = "cannot replace it: " + ec.message();
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        std::error_code ignored;
        if (!IsSymlink(temporary)) fs::remove(temporary, ignored);
        // Tried again a second later rather than on every tick, and said once.
        last_write_time_ = sample.now;
        // Logged only on the first failure in a row; a successful write clears failing_ and lets
        // the next failure be reported.
        if (!failing_ && logger_ != nullptr) {
            logger_->Error("[Server] Cannot write health file " + target.string() + ": " + failure);
        }
        failing_ = true;
        return false;
    }
    failing_ = false;
    last_write_time_ = sample.now;
    last_running_ = running;
    last_map_file_revision_ = revision;
    return true;
}

}  // namespace application::server::internal
