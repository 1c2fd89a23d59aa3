#include <gtest/gtest.h>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/session/client_application.h"
#include "tests/client/client_fakes.h"
#include "tests/client/snapshot_fixture.h"

namespace {

using namespace zm_client_test;
using application::client::internal::ClientController;

struct ControllerRun {
    FakePorts ports;
    ClientController controller{nullptr, nullptr};
    RecordingNetwork* network = nullptr;
    std::unique_ptr<RecordingNetwork> owned = std::make_unique<RecordingNetwork>();

    ControllerRun() { network = owned.get(); }
    int Run(int frames) {
        ports.runtime.frameCap = frames;
        application::client::ClientApplication app(ports.Bundle(), controller, std::move(owned));
        return app.Run();
    }
};

TEST(ClientController, FrameTimeIsCappedAtFiftyMilliseconds) {
    for (const auto& [given, used] : {std::pair{0.2f, 0.05f}, std::pair{0.01f, 0.01f}, std::pair{0.0f, 0.0f}}) {
        ControllerRun run;
        run.ports.runtime.deltaTime = given;
        EXPECT_EQ(run.Run(1), 0);
        ASSERT_EQ(run.ports.audio.frameTimes.size(), 1u);
        EXPECT_EQ(run.ports.audio.frameTimes[0], used);
    }
}

// Without any one of the ports a frame needs the run fails at once, before
// any frame, rather than ending as a quit would.
TEST(ClientController, AMissingFramePortFailsTheRunBeforeAnyFrame) {
    using application::client::ClientPorts;
    void (*const drop[])(ClientPorts&) = {
        [](ClientPorts& p) { p.runtime = nullptr; }, [](ClientPorts& p) { p.input = nullptr; },
        [](ClientPorts& p) { p.audio = nullptr; },   [](ClientPorts& p) { p.display = nullptr; },
        [](ClientPorts& p) { p.render = nullptr; },  [](ClientPorts& p) { p.settings = nullptr; },
        [](ClientPorts& p) { p.clock = nullptr; },
    };
    for (size_t i = 0; i < std::size(drop); ++i) {
        SCOPED_TRACE(i);
        FakePorts ports;
        ports.runtime.frameCap = 1;
        ClientPorts bundle = ports.Bundle();
        drop[i](bundle);
        ClientController controller{nullptr, nullptr};
        application::client::ClientApplication app(bundle, controller, std::make_unique<RecordingNetwork>());
        EXPECT_EQ(app.Run(), 1);
        EXPECT_TRUE(ports.audio.frameTimes.empty()) << "no frame ran";
    }
}

TEST(ClientController, MissingSettingsSelectBorderlessAndTheActiveGraphicsApi) {
    ControllerRun run;
    run.ports.runtime.activeBackend = 2;
    run.Run(0);
    EXPECT_EQ(run.ports.display.windowModes, std::vector<int>{1});
    EXPECT_EQ(run.controller.Context().settingsUi.graphicsApi, 2);
    EXPECT_TRUE(run.ports.display.windowedSizes.empty());
    // Quit saves the settings and closes the connection.
    EXPECT_EQ(run.ports.settings.saves, 1);
    EXPECT_EQ(run.network->shutdowns, 1);
    EXPECT_EQ(run.ports.runtime.cursorCaptures, (std::vector<bool>{false, false}));
}

// The settings page says once that unreadable settings went back to their
// defaults and names the copy, also when the language read changes.
TEST(ClientController, AnUnreadableSettingsFileIsNamedOnTheSettingsPage) {
    for (const bool anyRead : {true, false}) {
        SCOPED_TRACE(anyRead);
        ControllerRun run;
        if (anyRead) {
            ClientSettings stored;
            stored.language = "de";
            run.ports.settings.stored = stored;
        }
        run.ports.settings.unreadableCopy = "settings.json.unreadable-20261229-010203";
        run.Run(0);
        EXPECT_EQ(run.controller.Context().settingsUi.settingsNotice,
                  "Des réglages illisibles ont repris leur valeur par défaut ; l’ancien fichier est gardé sous le nom "
                  "settings.json.unreadable-20261229-010203.");
        EXPECT_TRUE(run.ports.settings.unreadableCopy.empty());
    }
}

// A damaged file gives what reads over the game's own values: the bindings
// the input port starts with, the first window's size and the CRT effect
// stay as a fresh start has them.
TEST(ClientController, ADamagedSettingsFileKeepsTheGamesBindingsForWhatItDoesNotGive) {
    ControllerRun run;
    run.ports.input.defaults.codes = {81, 68, 32, 258, 256, 292, 1000, 1001, 340, 263, 262};
    run.ports.settings.recovered = [](ClientSettings& settings) { settings.nickname = "Ann"; };
    run.Run(0);
    const auto& ctx = run.controller.Context();
    EXPECT_EQ(ctx.menu.nickname, "Ann");
    EXPECT_EQ(run.ports.input.bindings, run.ports.input.defaults);
    EXPECT_EQ(ctx.settingsUi.windowWidth, 1280);
    EXPECT_EQ(ctx.settingsUi.windowHeight, 720);
    EXPECT_TRUE(ctx.settingsUi.crtEnabled);
}

// A frame-rate limit the display does not offer (the fake display offers
// only following the screen) is named as a setting that returned to its
// default; one it offers is not.
TEST(ClientController, ALoadedFrameRateLimitTheDisplayDoesNotOfferIsNamed) {
    for (const auto& [limit, named] : {std::pair{121, true}, std::pair{-1, false}}) {
        SCOPED_TRACE(limit);
        ControllerRun run;
        ClientSettings stored;
        stored.fps_limit = limit;
        run.ports.settings.stored = stored;
        run.Run(0);
        EXPECT_EQ(run.ports.settings.notAllowed, named ? std::vector<std::string>{"fps_limit"} : std::vector<std::string>{});
        EXPECT_EQ(run.controller.Context().settingsUi.frameRateLimitIndex, 0);
    }
}

// A settings file the game cannot open is said on the settings page and left
// as it is at quit, unless the player changed a setting meanwhile.
TEST(ClientController, ASettingsFileThatCannotBeOpenedIsLeftAloneUnlessASettingChanged) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        ControllerRun run;
        run.ports.settings.unopened = true;
        // What the automatic save last wrote, as it stands after a change.
        if (changed) run.controller.Context().storedSettings = ClientSettings{};
        run.Run(0);
        EXPECT_EQ(run.controller.Context().settingsUi.settingsNotice,
                  "settings.json ne peut pas être ouvert (ses droits ou son propriétaire l’interdisent) : le jeu "
                  "utilise les réglages par défaut et laisse le fichier tel quel ; changer un réglage le met de côté.");
        EXPECT_EQ(run.ports.settings.saves, changed ? 1 : 0);
    }
}

TEST(ClientController, AStoredWindowSizeIsUsedFrom640By360) {
    struct Case {
        int width;
        int height;
        bool used;
    };
    for (const Case c : {Case{640, 360, true}, Case{639, 720, false}, Case{1280, 359, false}}) {
        ControllerRun run;
        ClientSettings stored;
        stored.window_width = c.width;
        stored.window_height = c.height;
        stored.window_mode = WindowMode::Windowed;
        run.ports.settings.stored = stored;
        run.Run(0);
        EXPECT_EQ(run.ports.display.windowedSizes.size(), c.used ? 1u : 0u) << c.width << "x" << c.height;
        EXPECT_EQ(run.ports.display.windowModes, std::vector<int>{0});
    }
}

// The client's catalog in one language for the length of a test.
class ControllerInLanguage {
public:
    explicit ControllerInLanguage(const char* code) : saved_(application::client::i18n::detail::resolver) {
        namespace i18n = application::client::i18n;
        i18n::InstallCatalog();
        i18n::detail::resolver = &i18n::detail::Resolve;
        i18n::SetLanguage(code);
    }
    ~ControllerInLanguage() {
        application::client::i18n::SetLanguage("en");
        application::client::i18n::detail::resolver = saved_;
    }
    ControllerInLanguage(const ControllerInLanguage&) = delete;
    ControllerInLanguage& operator=(const ControllerInLanguage&) = delete;

private:
    application::client::i18n::detail::Resolver saved_;
};

TEST(ClientController, TheFirstFrameOfPlayOnlyShowsTheCommandSynchronisation) {
    const ControllerInLanguage english("en");
    ControllerRun run;
    int polls = 0;
    run.network->onPoll = [&](const application::NetworkCallbacks& callbacks) {
        ++polls;
        if (polls == 1) {
            callbacks.message(0, application::MsgWelcome{0}, 8);
            callbacks.message(0, application::MsgMapData{}, 100);
            for (uint32_t tick = 1; tick <= 3; ++tick) callbacks.message(0, SnapshotWithPlayer(tick, 0), 60);
        } else if (polls == 2) {
            callbacks.message(0, SnapshotWithPlayer(4, 0, 1), 60);
        }
    };
    run.controller.Context().screen = 2;
    run.Run(3);
    const auto& render = run.ports.render;
    // The connecting screen's frame, then the first frame of play.
    EXPECT_EQ(render.draws, (std::vector<std::string>{"connecting", "connecting", "game"}));
    ASSERT_EQ(render.connectingTexts.size(), 2u);
    // In the player's language, as the connecting screen's own texts are.
    EXPECT_EQ(render.connectingTexts[1], "Synchronising inputs…");
    EXPECT_EQ(run.controller.Context().screen, 4);
    EXPECT_FALSE(run.controller.Context().playEntryPending);
    // Captured once play began; released at quit.
    EXPECT_EQ(run.ports.runtime.cursorCaptures, (std::vector<bool>{false, true, false}));
}

TEST(ClientController, LosingFocusInGameReleasesTheCursorInTheSameFrame) {
    ControllerRun run;
    run.controller.Context().screen = 4;
    run.ports.runtime.onBeginFrame = [&](int frame) {
        run.ports.runtime.focused = frame < 3;
        if (frame == 3) {
            EXPECT_EQ(run.ports.runtime.cursorCaptures.back(), true);
        }
    };
    run.Run(3);
    EXPECT_EQ(run.ports.runtime.cursorCaptures, (std::vector<bool>{false, true, false, false}));
}

}  // namespace
