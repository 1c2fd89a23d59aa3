#pragma once

// The real zelmoran_server requiring accounts on a free loopback port, which
// redeems the client's proof with the stand-in of the service's server
// endpoints, next to the HTTPS stand-in of the account service the client
// signs in with (its sign-in is stored before each test).

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/accounts/account_service_fixture.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/test_maps.h"
#include "tests/support/stand_in_account_service.h"

namespace zm_account_test {

static_assert(std::string_view(kStandInGameServerId) == zm_test::kStandInServerId,
              "the service resolves the address to the server's own id");

class LiveServerTest : public AccountServiceTest {
protected:
    void SetUp() override {
        static const int enetReady = enet_initialize();
        ASSERT_EQ(enetReady, 0);
        ASSERT_TRUE(zm_test::WriteSmallTileMap(temp_.path() / "arena.zmmap", true));
        port_ = zm_test::FreeUdpPort();
        std::ofstream(temp_.path() / "c.json") << "{\"port\": " << port_ << ", \"map\": \"arena.zmmap\"}";
        // The service redeems the ticket the client was given for this server.
        admission_.SetRedeemScript([this](const zm_test::ServiceRequest&, std::size_t) {
            zm_test::StandInTicket ticket;
            ticket.playerId = kStandInPlayerId;
            ticket.displayName = kStandInDisplayName;
            ticket.secret = service_.ticketSecret();
            admission_.AddTicket(service_.ticketId(), ticket);
            return std::optional<zm_test::ServiceAnswer>();
        });
        server_ = std::make_unique<zm_test::ServerProcess>(
            temp_.path(), std::vector<std::string>{"c.json"},
            std::map<std::string, std::string>{{"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                               {"ZELMORAN_GAME_SERVER_ID", zm_test::kStandInServerId},
                                               {"ZELMORAN_GAME_SERVER_SECRET", zm_test::kStandInSecret},
                                               {"ZELMORAN_API_ORIGIN", admission_.origin()},
                                               {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}});
        ASSERT_TRUE(server_->WaitForOutput("[Server] Running at 50 Hz")) << server_->Out() << server_->Err();
        StoreSignIn();
    }

    static constexpr const char* kRedeemPath = "/v1/server/tickets/redeem";

    zm_test::StandInAccountService admission_;
    std::unique_ptr<zm_test::ServerProcess> server_;
    uint16_t port_ = 0;
};

}  // namespace zm_account_test
