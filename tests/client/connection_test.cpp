/*
 * Checks how the client opens a connection, what it sends once connected, and how a denial or a
 * lost server takes it back to the menu. The tests call the handlers directly on a fresh
 * WiredContext, then read the context and the recorded traffic. Screens are plain numbers: 0 is
 * the menu, 2 waits for the server and 4 is play. In an online game the reason for a failure goes
 * to statusMessage; in a local game it goes to the setup page's own text.
 */
#include <gtest/gtest.h>

#include "application/client/session/client_connection.h"
#include "application/client/session/client_session.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

// Runs a nickname through CopyName and returns what a reader of the fixed-size field would see, up
// to the first zero byte.
std::string NameField(const std::string& nickname) {
    std::array<char, application::kJoinNameBytes> field;
    // Filled with a visible letter first, so that a terminator CopyName failed to write would show
    // up instead of being hidden by zeros.
    field.fill('x');
    CopyName(field, nickname);
    EXPECT_EQ(field.back(), '\0');
    return std::string(field.data());
}

TEST(ClientJoin, JoinNameIsPlayerWhenEmptyAndCutAtACharacterBoundary) {
    EXPECT_EQ(NameField(""), "Player");
    // The twenty letters are cut to fifteen, which leaves the last byte for the terminator.
    EXPECT_EQ(NameField("abcdefghijklmnopqrst"), "abcdefghijklmno");
    // 14 ASCII bytes then a two-byte character whose second byte would be the 16th.
    EXPECT_EQ(NameField("abcdefghijklmn\xC3\xA9"), "abcdefghijklmn");
    // Thirteen ASCII bytes and the two-byte character make exactly fifteen, so the character is
    // kept whole and only the z is dropped.
    EXPECT_EQ(NameField("abcdefghijklm\xC3\xA9z"), "abcdefghijklm\xC3\xA9");
}

TEST(ClientJoin, EmptyNicknameAndAddressJoinAsPlayerOnLoopback) {
    WiredContext w;
    w.ctx.menu.nickname.clear();
    w.ctx.menu.serverAddress.clear();
    ASSERT_TRUE(StartClientConnection(w.ctx, 4242));
    ASSERT_EQ(w.network->connects.size(), 1u);
    EXPECT_EQ(w.network->connects[0].first, "127.0.0.1");
    EXPECT_EQ(w.network->connects[0].second, 4242);
    EXPECT_EQ(w.ctx.screen, 2);
    EXPECT_EQ(w.ctx.statusMessage, "Connexion à 127.0.0.1…");
    EXPECT_TRUE(w.ctx.session.mapLoadingPending);
    // The loading time reported when play begins is measured from this moment.
    EXPECT_EQ(w.ctx.session.connectionStart, w.ports.clock.now);

    // Starting only opens the connection; the two messages go out here, to the peer id that the
    // transport reports.
    HandleNetworkConnected(w.ctx, 9);
    ASSERT_EQ(w.network->sent.size(), 2u);
    // Compact snapshots first, uncounted; then the join, counted.
    const auto* capability = std::get_if<application::MsgNetworkCapabilities>(&w.network->sent[0].message);
    // get_if gives null for another message type, so the test must stop here before reading the
    // fields.
    ASSERT_NE(capability, nullptr);
    EXPECT_EQ(capability->version, 3);
    const auto* join = std::get_if<application::MsgJoin>(&w.network->sent[1].message);
    ASSERT_NE(join, nullptr);
    EXPECT_STREQ(join->name.data(), "Player");
    // An empty peer would not equal 9, so this also shows that the join was addressed to that peer
    // through Send and not through SendToServer.
    EXPECT_EQ(w.network->sent[1].peer, 9u);
    EXPECT_TRUE(w.network->sent[1].reliable);
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 1u);
    EXPECT_EQ(w.network->flushes, 1);
    EXPECT_EQ(w.ctx.statusMessage, "Serveur trouvé. Entrée dans l’arène…");
}

TEST(ClientJoin, AFailedStartStaysOnTheMenuWithItsText) {
    WiredContext w;
    // Must be set before the start, which reads the result at once.
    w.network->initResult = false;
    EXPECT_FALSE(StartClientConnection(w.ctx, 1234));
    EXPECT_EQ(w.ctx.screen, 0);
    EXPECT_EQ(w.ctx.statusMessage, "Impossible d’initialiser la connexion réseau.");
}

TEST(ClientJoin, ASendThatLeftNothingIsNotCounted) {
    WiredContext w;
    // The messages are still handed to the network, but a reported size of 0 must neither raise
    // the counter nor open the statistics window.
    w.network->sendBytes = 0;
    HandleNetworkConnected(w.ctx, 1);
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 0u);
    EXPECT_FALSE(w.ctx.session.stats.windowStarted);
}

TEST(ClientJoin, PendingAuthenticatedJoinGreetsOnlyWithAnAccountPort) {
    // Declared outside the loop so that it outlives the contexts that point to it.
    RecordingAccount account;
    for (bool withPort : {false, true}) {
        WiredContext w;
        w.ctx.account = withPort ? &account : nullptr;
        // A pending request alone is not enough: without an account port the client falls back to
        // the plain join, in the same second place.
        w.ctx.accountState.pendingJoinRequest = 1;
        HandleNetworkConnected(w.ctx, 1);
        ASSERT_EQ(w.network->sent.size(), 2u);
        EXPECT_EQ(std::holds_alternative<application::MsgAccountHello>(w.network->sent[1].message), withPort);
        EXPECT_EQ(std::holds_alternative<application::MsgJoin>(w.network->sent[1].message), !withPort);
    }
}

TEST(ClientJoin, DenialsReturnToTheMenuWithTheTextOfTheirReason) {
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "Server is full."},
        {2, "Ce serveur nécessite un compte et une version récente de Zelmoran."},
        {3, "Connexion refusée. Reconnecte ton compte dans Zelmoran."},
        {4, "Le service de comptes est temporairement indisponible."},
        {7, "Join request rejected."},
    };
    for (const auto& [reason, text] : cases) {
        WiredContext w;
        w.ctx.screen = 2;
        application::MsgJoinDenied denied;
        denied.reason = static_cast<application::JoinDeniedReason>(reason);
        HandleJoinDeniedPacket(w.ctx, denied);
        EXPECT_EQ(w.ctx.statusMessage, text) << "reason " << reason;
        EXPECT_EQ(w.ctx.screen, 0);
        // The client closes the connection itself on a denial and does so exactly once.
        EXPECT_EQ(w.network->shutdowns, 1);
    }
}

// On screens 0 and 1 a disconnect leaves the present text alone. Screen 2 means the server was
// never reached, while 3 and 4 mean that a working connection was lost.
TEST(ClientJoin, DisconnectTextDependsOnTheScreen) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "kept"},
        {1, "kept"},
        {2, "Impossible de joindre le serveur."},
        {3, "La connexion avec le serveur a été interrompue."},
        {4, "La connexion avec le serveur a été interrompue."},
    };
    for (const auto& [screen, text] : cases) {
        WiredContext w;
        w.ctx.screen = screen;
        // A known text set beforehand shows whether the handler replaced the message or left it.
        w.ctx.statusMessage = "kept";
        w.ctx.session.localPlayerSlot = 3;
        HandleNetworkDisconnected(w.ctx);
        EXPECT_EQ(w.ctx.statusMessage, text) << "screen " << screen;
        EXPECT_EQ(w.ctx.screen, 0);
        // The slot is given up on every screen in the table, including those where the text is
        // kept.
        EXPECT_EQ(w.ctx.session.localPlayerSlot, -1);
    }
}

// In a local game the reason goes to the setup page the game was started
// from, which shows its own notice.
TEST(ClientJoin, ALocalGameLosingItsServerShowsWhyOnItsSetupPage) {
    // One screen for each of the two texts: 2 while still connecting, 4 during play.
    for (const int screen : {2, 4}) {
        WiredContext w;
        w.ctx.screen = screen;
        // This flag is what sends the reason to the setup page; the handler must also clear it,
        // since the local game is over.
        w.ctx.localSessionRunning = true;
        w.ctx.setup.sessionPresent = true;
        w.ctx.menu.currentPage = 12;
        HandleNetworkDisconnected(w.ctx);
        EXPECT_EQ(w.ctx.setup.statusText, screen == 2 ? "Impossible de joindre le serveur."
                                                      : "La connexion avec le serveur a été interrompue.")
            << "screen " << screen;
        EXPECT_EQ(w.ctx.screen, 0);
        // The page must survive the return to the menu, or the notice would land on a page the
        // player is not looking at.
        EXPECT_EQ(w.ctx.menu.currentPage, 12);
        EXPECT_FALSE(w.ctx.localSessionRunning);
    }
}

// No welcome comes first, so the sound does not depend on a slot having been assigned.
TEST(ClientJoin, KillEventsPlayTheKillSound) {
    WiredContext w;
    HandleKillEventPacket(w.ctx, application::MsgKillEvent{1, 2});
    EXPECT_EQ(w.ports.audio.killSounds, 1);
}

}  // namespace
