#pragma once

// A client joining a server over the two real network adapters on loopback,
// the server answering the join with a map as its join path does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <variant>

#include "application/map_document.h"
#include "application/map_transfer_progress.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/server_network_adapter.h"
#include "infra/content/client_transfer.h"
#include "infra/content/server_transfer.h"
#include "tests/transfer/transfer_fixtures.h"

namespace transfer_test {

struct Outcome {
  std::uint64_t send_result = 0;
  std::optional<application::MapDocument> map;
  application::MapTransferProgress progress;
  int invalid_packets = 0;
};

// A client joins; the server answers the join with the map, as its join path
// does. Ends when the map arrived or the transfer failed.
inline Outcome JoinAndReceive(infra::content::ServerOptions server_options, const std::filesystem::path& cache,
                       const application::MapDocument& document) {
  Outcome outcome;
  infra::adapters::ServerNetworkAdapter server(std::move(server_options));
  EXPECT_TRUE(server.InitLocalServer(0, 16));
  infra::content::ClientOptions client_options;
  client_options.directory = cache;
  client_options.allow_loopback_http = true;
  infra::adapters::ClientNetworkAdapter client(std::move(client_options));
  EXPECT_TRUE(client.InitClient("127.0.0.1", server.BoundPort()));

  bool map_sent = false;
  application::NetworkCallbacks on_server;
  on_server.message = [&](std::uint32_t peer, const application::NetworkMessage& message, std::uint64_t) {
    if (std::holds_alternative<application::MsgJoin>(message)) {
      application::MsgMapData map;
      map.document = document;
      outcome.send_result = server.Send(peer, map, true);
      map_sent = true;
    }
  };
  on_server.invalidPacket = [&](std::uint32_t, std::uint64_t) { ++outcome.invalid_packets; };

  application::NetworkCallbacks on_client;
  on_client.connected = [&](std::uint32_t) {
    application::MsgJoin join;
    std::memcpy(join.name.data(), "Tester", 6);
    client.SendToServer(join, true);
  };
  on_client.message = [&](std::uint32_t, const application::NetworkMessage& message, std::uint64_t) {
    if (const auto* map = std::get_if<application::MsgMapData>(&message)) outcome.map = map->document;
  };
  EXPECT_TRUE(RunUntil(
      [&] {
        server.Poll(0, on_server);
        client.Poll(0, on_client);
      },
      [&] { return outcome.map.has_value() || !client.LoadingProgress().error.empty(); }));
  outcome.progress = client.LoadingProgress();
  return outcome;
}

}  // namespace transfer_test
