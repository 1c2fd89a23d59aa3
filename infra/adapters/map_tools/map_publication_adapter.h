#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/client/session/service_ports.h"
#include "infra/adapters/map_tools/map_upload.h"
#include "infra/adapters/map_tools/publication_servers.h"

namespace infra::adapters {

// Publishes each saved map to every publication target on a worker thread of
// its own, one result per map for the caller to poll. The targets are read
// once, when the adapter is built; without any there is no worker.
class MapPublicationAdapter final : public application::client::MapPublicationPort {
public:
  explicit MapPublicationAdapter(const std::string& serviceUrl, publication::UploadOptions options = {});
  ~MapPublicationAdapter() override;
  MapPublicationAdapter(const MapPublicationAdapter&) = delete;
  MapPublicationAdapter& operator=(const MapPublicationAdapter&) = delete;

  bool Saved(const std::filesystem::path& path) override;
  std::optional<application::client::MapPublicationResult> Poll() override;

private:
  struct State {
    std::vector<MapPublicationTarget> targets;
    publication::UploadOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::filesystem::path> pending;
    std::deque<application::client::MapPublicationResult> results;
    bool stopping = false;
    std::thread worker;

    void Run();
  };
  std::unique_ptr<State> state_;
};

// The URL of every publication target, the website included.
std::vector<std::string> MapPublicationServers(const std::string& serviceUrl);
bool LinkMapPublicationServer(const std::string& url, const std::string& token, std::string& error);
bool UnlinkMapPublicationServer(const std::string& url, std::string& error);

// The four one-shot commands of the client's command line ("--list-map-servers",
// "--publish-map", "--link-map-server", "--unlink-map-server"): the exit code,
// or nothing when `command` is none of them. The token of a link is read as
// one line from `input`.
std::optional<int> RunMapPublicationCommand(const std::string& command, const std::vector<std::string>& arguments,
                                            const std::string& serviceUrl, std::FILE* input, std::FILE* output,
                                            std::FILE* errors, const publication::UploadOptions& options = {},
                                            std::chrono::milliseconds publishWait = std::chrono::seconds(90));

}  // namespace infra::adapters
