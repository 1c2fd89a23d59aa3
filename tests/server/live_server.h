/*
 * Gives a test a running server to talk to from its own thread. The constructor replaces the port,
 * loopback and hook options, starts Run on a second thread and holds the caller until the bound
 * port is known, Run has returned or ten seconds have passed. The threads share the atomics and a
 * mutex-guarded logger, and the destructor raises the stop flag before it joins.
 */
#pragma once

// The real server application with the real ENet adapter, run on a thread of
// its own on 127.0.0.1 with a port chosen by the system, until destroyed.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "application/server/logger_port.h"
#include "application/server/server_application.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/server_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"

namespace zm_test {

class LockedLogger : public application::server::LoggerPort {
public:
    void Info(std::string_view text) override { Add(text); }
    void Error(std::string_view text) override { Add(text); }
    // Searches for a substring in each line; information and errors share one list, so a match
    // does not tell which of them it was.
    bool Contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : lines_) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    void Add(std::string_view text) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class LiveServer {
public:
    LiveServer(application::server::ServerOptions options, std::filesystem::path mapPath) {
        options.port = 0;
        options.loopback_only = true;
        options.on_ready = [this](uint16_t bound) { port_.store(bound); };
        options.stop_requested = [this] { return stop_.load(); };
        app_ = std::make_unique<application::server::ServerApplication>(
            std::make_unique<infra::adapters::ServerNetworkAdapter>(), repository_, clock_, logger, std::move(options),
            std::move(mapPath));
        thread_ = std::thread([this] {
            code_ = app_->Run();
            ended_.store(true);
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Also ends when Run returns early, so a failed start does not cost the full ten seconds.
        // Port() is then still 0, which a test must check before it connects.
        while (port_.load() == 0 && !ended_.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~LiveServer() {
        stop_.store(true);
        thread_.join();
    }
    // The hooks hold this object's address, so a copy would leave them pointing at another server.
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    uint16_t Port() const { return port_.load(); }

    LockedLogger logger;

private:
    infra::adapters::FilesystemMapRepository repository_{std::filesystem::path()};
    infra::adapters::SteadyClockAdapter clock_;
    std::unique_ptr<application::server::ServerApplication> app_;
    std::atomic<uint16_t> port_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    int code_ = -1;
    std::thread thread_;
};

}  // namespace zm_test
