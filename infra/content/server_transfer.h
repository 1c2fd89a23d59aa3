#pragma once

// The server half of the map content transfer: it offers each capable peer
// its map as a bundle, streams the blobs the peer asks for in paced chunks,
// optionally writes the blobs into a public content folder, and accepts the
// maps that confirming peers verified. Bundles are built on one worker thread;
// every operation of the interface runs on the server's main thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/map_document.h"

namespace infra::content {

struct ServerOptions {
  // Receives the blobs of every map the server sends; empty: nothing is written.
  std::filesystem::path content_directory;
  // Where that folder is published; offered as the origin while a folder is set.
  std::string content_url;
};

// From ZELMORAN_MAP_CONTENT_DIRECTORY and ZELMORAN_MAP_CONTENT_URL; unset
// variables leave their field empty. Throws std::runtime_error when the folder
// is not UTF-8 text.
ServerOptions DefaultServerOptions();

// True when a set content URL is an origin that clients may contact (loopback
// origins only with `allow_loopback`); false with a message otherwise.
bool ValidServerOptions(const ServerOptions& options, bool allow_loopback, std::string& error);

class ServerTransfer {
 public:
  using SendFunction = std::function<void(std::uint32_t peer, const std::vector<std::uint8_t>& bytes)>;
  // Called for a peer that no map can reach (no offer and no inline packet);
  // the owner disconnects it so that it does not wait for ever.
  using DropFunction = std::function<void(std::uint32_t peer)>;
  // The whole inline map-data packet of a document, empty when it cannot be built.
  using InlinePacketBuilder = std::function<std::vector<std::uint8_t>(const application::MapDocument&)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::size_t kMaxPeers = 128;
  static constexpr std::size_t kMaxJobs = 128;
  static constexpr std::size_t kMaxReady = 16;
  // Chunk data of all streams together per 0.02 s of elapsed time.
  static constexpr std::uint64_t kChunkBudget = 65'536;
  static constexpr std::chrono::milliseconds kBudgetPeriod{20};

  // `inline_packet` is the fallback for maps that cannot travel as a bundle;
  // `clock` paces the chunks (the steady clock when empty).
  explicit ServerTransfer(ServerOptions options, InlinePacketBuilder inline_packet = {}, Clock clock = {});
  ~ServerTransfer();
  ServerTransfer(const ServerTransfer&) = delete;
  ServerTransfer& operator=(const ServerTransfer&) = delete;

  bool Supports(std::uint32_t peer) const;
  // The peer confirms its maps, has one queued, and it is not settled yet.
  bool AwaitingMapVerification(std::uint32_t peer) const;
  // True when the packet belongs to the content transfer (taken, valid or not).
  bool Receive(std::uint32_t peer, const std::uint8_t* data, std::uint64_t size);
  // Starts a new transfer of `document` to the peer, forgetting the previous one.
  void Queue(std::uint32_t peer, const application::MapDocument& document);
  // Sends accepted packets, offers or inline maps of built results, and the
  // chunks the pacing budget allows.
  void Poll(const SendFunction& send, const DropFunction& drop = {});
  void Disconnect(std::uint32_t peer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace infra::content
