#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "application/client/session/service_ports.h"
#include "infra/adapters/updates/catalog.h"
#include "infra/adapters/service_origins.h"
#include "infra/adapters/updates/transfer.h"

namespace infra::adapters {

// Run first of all by the client: an installed copy moves into its program
// folder, and a release handed over by the last run is applied there and
// started in place of this process.
void InitializeUpdateRuntime();

// What the driver works with; the defaults are those of the client build.
struct UpdateAdapterOptions {
    // The folder holding "sq.version"; empty: the running program's folder.
    std::filesystem::path programFolder;
    // Started again after a hand-over with restart on; empty: the running program.
    std::filesystem::path program;
    std::string origin = kBuiltInUpdateOrigin;
    std::string releaseKey = updates::kReleaseKey;
    // Holds "release-revision.txt"; empty: the per-user folder.
    std::filesystem::path userFolder;
    updates::TransferOptions transfer;
    // Seconds since 1970-01-01 UTC; empty: the system clock.
    std::function<std::int64_t()> wallClock;
};

// The client's update port: one check or download at a time on a worker
// thread, a status polled once per frame, and the hand-over of a downloaded
// release to the update runtime. Inert in a copy that is not installed.
class UpdateAdapter final : public application::client::UpdatePort {
public:
    explicit UpdateAdapter(bool restart);
    UpdateAdapter(bool restart, UpdateAdapterOptions options);
    ~UpdateAdapter() override;
    UpdateAdapter(const UpdateAdapter&) = delete;
    UpdateAdapter& operator=(const UpdateAdapter&) = delete;

    void Check() override;
    void Download() override;
    std::optional<application::client::UpdateStatus> Poll() override;
    bool PrepareRestart(std::string& message) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace infra::adapters
