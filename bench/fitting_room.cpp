// Time of one equipment-page frame of the fitting room's world at its
// longest: 13 simulation steps with 64 grenades in the air and all 20
// explosion visuals alive, the robot running and aiming, each step also
// collecting the projectiles and turning their headings. The room must stay
// well under a millisecond of a menu frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/projectiles.h"
#include "infra/ui/pages/fitting_room_world.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace {

namespace eq = infra::ui::equipment;

constexpr int kFrames = 400;
// Just under the longest accepted gap, after 0.0195 s left over: 13 steps of 0.02 s.
constexpr double kLeftOver = 0.0195;
constexpr double kLongestFrame = 0.2499;

// Counts the steps: every step moves the listener.
struct Silent final : eq::RoomSoundSink {
    int steps = 0;
    void Listener(core::Vec2) override { ++steps; }
    void Play(Kind, core::Vec2) override {}
};

// 64 grenades high over the floor, where 13 steps never bring them down,
// and a full ring of explosions.
void Crowd(eq::WorkshopWorld& world) {
    core::WorldRegistry& registry = world.state.world->Registry();
    for (int i = 0; i < core::kMaxProjectileSnapshots; ++i) {
        const core::Vec2 position{24000.0f + 18.0f * static_cast<float>(i), 200.0f + 3.0f * static_cast<float>(i % 7)};
        const core::Vec2 velocity{static_cast<float>((i * 37) % 400) - 200.0f, -300.0f};
        const core::Entity entity = registry.Create();
        registry.Emplace(entity, core::Position{position});
        registry.Emplace(entity, core::Velocity{velocity});
        registry.Emplace(entity, core::ProjectileTag{0, {}, 1000 + i, velocity, 0.0f});
        registry.Emplace(entity, core::CircleCollider{core::kGrenadeColliderRadius});
        registry.Emplace(entity, core::LifeTime{core::kGrenadeLifeTime});
    }
    for (size_t i = 0; i < world.explosions.size(); ++i) {
        world.explosions[i].active = true;
        world.explosions[i].position = {24300.0f + 20.0f * static_cast<float>(i), 700.0f};
        world.explosions[i].age = 0.01f * static_cast<float>(i);
    }
}

}  // namespace

int main() {
    const Rectangle room{40, 160, 640, 427};
    application::client::MenuViewState view;
    const application::CosmeticLoadout loadout{};
    const infra::render_internal::FittingRoomParts parts{};
    Silent sounds;
    infra::ui::GetFrameContext().position = Vector2{room.x + 0.8f * room.width, room.y + 0.3f * room.height};

    std::vector<double> micros;
    micros.reserve(kFrames);
    int projectiles = 0, explosions = 0, steps = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        eq::WorkshopWorld world;
        eq::BuildWorkshopWorld(world);
        eq::FittingRoomFrame input;
        input.now = 10.0;
        input.hovered = true;
        (void)eq::AdvanceFittingRoom(world, room, loadout, view, input, parts, sounds);
        input.now += kLeftOver;
        (void)eq::AdvanceFittingRoom(world, room, loadout, view, input, parts, sounds);
        Crowd(world);
        sounds.steps = 0;
        input.now += kLongestFrame;
        input.input.moveRight = 1;
        const auto start = std::chrono::steady_clock::now();
        (void)eq::AdvanceFittingRoom(world, room, loadout, view, input, parts, sounds);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        steps = sounds.steps;
        projectiles = 0;
        for (const core::ProjectileSnapshot& p : world.projectiles) projectiles += p.active ? 1 : 0;
        explosions = 0;
        for (const auto& e : world.explosions) explosions += e.active ? 1 : 0;
    }
    std::sort(micros.begin(), micros.end());
    std::printf("fitting room frame of %d steps, %d projectiles, %d explosions: median %.1f us, p90 %.1f us, "
                "best %.1f us (%d frames)\n",
                steps, projectiles, explosions, micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.front(),
                kFrames);
    return 0;
}
