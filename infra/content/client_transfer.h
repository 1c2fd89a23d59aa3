#pragma once

// The client half of the map content transfer. The game connection offers it
// every received packet first; when the server describes its map in an offer,
// two workers gather the map's blobs (the local store, the maps shipped with
// the game, the server's content address over HTTPS, then the game connection
// itself), verify them, assemble the map, confirm it when the server asks, and
// hand it over once through Poll.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "application/map_document.h"
#include "application/map_transfer_progress.h"
#include "infra/content/download.h"

namespace infra::content {

// How long one blob may take over the game connection.
struct FetchLimits {
  std::chrono::milliseconds total{60'000};    // from the first request
  std::chrono::milliseconds silence{10'000};  // since the last accepted chunk
  std::chrono::milliseconds repeat{1'000};    // silence that asks again
  std::chrono::milliseconds wait{100};        // longest single wait
};

struct ClientOptions {
  std::filesystem::path directory;  // the content store; empty: the connection runs without a transfer
  // Also accept origins "http://127.0.0.1:<port>/api/map-content" (development).
  bool allow_loopback_http = false;
  // The maps shipped with the game, seeded into the store at the first miss.
  std::filesystem::path shipped_directory;
  FetchLimits fetch;
  DownloadLimits download;
};

// The store in "maps" of the cache folder, no loopback origins, and the
// shipped maps in "maps" beside the working directory.
ClientOptions DefaultClientOptions();

class ClientTransfer {
 public:
  using SendFunction = std::function<void(std::uint32_t tag, std::vector<std::uint8_t> bytes)>;

  explicit ClientTransfer(ClientOptions options);
  ~ClientTransfer();
  ClientTransfer(const ClientTransfer&) = delete;
  ClientTransfer& operator=(const ClientTransfer&) = delete;

  // True for offer, chunk and accepted packets (kinds 24, 26 and 35), taken
  // whatever their content; every other packet is left to the game decoder.
  bool Receive(const std::uint8_t* data, std::uint64_t size);
  // Hands the pending request and verified packets to `send` (tag 0) and
  // returns a finished map, at most once per offer.
  std::optional<application::MapDocument> Poll(const SendFunction& send);
  // Drops the current job; the last assembled map stays for a repeated offer.
  void Cancel();
  application::MapTransferProgress Progress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace infra::content
