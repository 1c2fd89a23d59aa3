#pragma once

// The real client controller with the real network, local-session, map and
// tutorial adapters over fake window ports: a local game or the tutorial
// runs against the real server program as a player would start it.

#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "infra/adapters/client_files/local_session_adapter.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "tests/client/client_fakes.h"
#include "tests/local_session/session_fixture.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace zm_session_test {

using application::client::internal::ClientController;
using zm_client_test::ClientContext;

// Gameplay input from a script of the frame number.
class ScriptedInput final : public application::client::ClientInputPort {
public:
    std::function<application::client::GameplayInput()> next;
    application::client::GameplayKeyBindings bindings;
    application::client::GamepadFrame pad;
    void BeginFrame() override {}
    const application::client::GamepadFrame& GetGamepadFrame() const override { return pad; }
    application::client::GameplayInput PollGameplayInput() override { return next ? next() : application::client::GameplayInput{}; }
    bool IsGameplayBindingPressed(application::client::GameplayBinding) const override { return false; }
    application::client::GameplayKeyBindings DefaultGameplayKeyBindings() const override { return {}; }
    void SetGameplayKeyBindings(const application::client::GameplayKeyBindings& b) override { bindings = b; }
    application::client::GameplayKeyBindings GetGameplayKeyBindings() const override { return bindings; }
    std::string DescribeInputBinding(int code) const override { return "K" + std::to_string(code); }
    bool IsKeyDown(application::client::UiKey) const override { return false; }
    std::function<bool(application::client::UiKey)> pressed;
    bool IsKeyPressed(application::client::UiKey key) const override { return pressed && pressed(key); }
    bool IsMouseButtonDown(application::client::UiMouseButton) const override { return false; }
    bool IsMouseButtonPressed(application::client::UiMouseButton) const override { return false; }
    bool IsMouseButtonReleased(application::client::UiMouseButton) const override { return false; }
    core::Vec2 GetMousePosition() const override { return {}; }
    bool IsPointerInsideWindow() const override { return true; }
    float GetMouseWheelMove() const override { return 0.0f; }
    int PollPressedBindingKey() override { return 0; }
};

// Runs the process in `folder` for the object's life: the client and the
// server it starts read "maps" and "assets" from the working folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() {
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

private:
    fs::path previous_;
};

struct LocalClient {
    zm_client_test::FakePorts ports;
    ScriptedInput input;
    infra::adapters::SteadyClockAdapter steadyClock;
    application::ClockPort* clock = &steadyClock;
    infra::adapters::FilesystemMapRepository repository{fs::path()};
    std::unique_ptr<infra::adapters::LocalSessionAdapter> adapter;
    application::tutorial::StorePort* tutorialStore = nullptr;
    application::client::ClientRenderPort* render = nullptr;  // the fake's when null
    // Wraps the client's real connection, when set.
    std::function<std::unique_ptr<application::ClientNetworkPort>(std::unique_ptr<application::ClientNetworkPort>)>
        wrapNetwork;
    ClientController controller{nullptr, nullptr};
    int frameCap = 12000;
    std::function<bool(const ClientContext&)> done;
    std::function<void(ClientContext&, int frame)> eachFrame;

    void MakeAdapter(const fs::path& presets, const fs::path& program = kServerProgram) {
        infra::adapters::LocalSessionAdapterOptions options;
        options.serverProgram = program;
        options.clock = clock;
        adapter = std::make_unique<infra::adapters::LocalSessionAdapter>(presets, options);
    }

    int Run() {
        ports.runtime.frameCap = frameCap;
        ports.runtime.quitWhen = [this] { return done && done(controller.Context()); };
        ports.runtime.onBeginFrame = [this](int frame) {
            if (eachFrame) eachFrame(controller.Context(), frame);
            // The server runs in real time beside the client's frames.
            if (clock == &steadyClock) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        application::client::ClientPorts bundle = ports.Bundle();
        bundle.input = &input;
        bundle.clock = clock;
        bundle.mapRepository = &repository;
        bundle.localSession = adapter.get();
        bundle.tutorialStore = tutorialStore;
        if (render != nullptr) bundle.render = render;
        std::unique_ptr<application::ClientNetworkPort> network =
            std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
        if (wrapNetwork) network = wrapNetwork(std::move(network));
        application::client::ClientApplication app(bundle, controller, std::move(network));
        return app.Run();
    }
    ClientContext& Context() { return controller.Context(); }
};

// A scripted player's way through the course's first chapter, right held
// all along: jump held from the start clears the first gap with a standing
// jump; let go over that gap and pressed again running on the ground well
// past it, a running jump clears the second gap. The robot is the one the
// client shows.
class FirstChapterJumps {
public:
    FirstChapterJumps() {
        const application::tutorial::Definition course = zm_test::ShippedDefinition();
        const core::GameMap map = zm_test::ShippedMap(course);
        const application::tutorial::Chapter& first = course.chapters[0];
        const zm_test::Obstacle gap = zm_test::FirstObstacle(map, first.entrance, first.zoneA.minX);
        EXPECT_EQ(gap.kind, zm_test::Obstacle::Gap);
        gapStart_ = gap.x;
        // Where the standing jump has landed the robot, about 60 units past
        // the gap's far edge, with room to spare: a jump from there up to the
        // second gap's edge clears that one.
        pastGap_ = gap.x + gap.width + 180.0f;
    }

    // Right, and jump unless it must be let go.
    application::client::GameplayInput Next(const ClientContext& ctx) const {
        application::client::GameplayInput input;
        input.moveRight = 1;
        input.jump = 1;
        const auto& world = ctx.session.rendered.world;
        const core::Position* robot = world ? world->TryGetPlayerPosition(ctx.session.localPlayerSlot) : nullptr;
        const core::PlayerStateComponent* state = world ? world->TryGetPlayerState(ctx.session.localPlayerSlot) : nullptr;
        if (robot == nullptr || state == nullptr) return input;
        const float x = robot->value.x;
        if (x > gapStart_ && (x < pastGap_ || !state->grounded)) input.jump = 0;
        return input;
    }

private:
    float gapStart_ = 0.0f;
    float pastGap_ = 0.0f;
};

}  // namespace zm_session_test
