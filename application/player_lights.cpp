/*
 * Builds the frame's table of player lights. BuildPlayerLights offers the given player to AddLight
 * first, then the rest through the world's visitor, and sorts only the rest. AddLight filters out
 * players that are dead, captured or out of view, and derives colour and intensity from the
 * loadout. Both work on one Build, whose table fills up in place.
 */
#include "application/player_lights.h"

#include <algorithm>

#include "application/aura_pulse.h"
#include "core/game_world.h"

namespace application {
namespace {

constexpr std::array<std::array<uint8_t, 3>, 16> kColorwayLights{{
    {47, 233, 243},  {255, 180, 46}, {94, 242, 117},   {190, 112, 255}, {255, 70, 100},  {255, 123, 112},
    {255, 139, 48},  {255, 225, 80}, {195, 242, 72},   {100, 242, 186}, {35, 196, 177},  {73, 177, 255},
    {87, 120, 255},  {132, 104, 235}, {255, 95, 207},  {227, 238, 248},
}};

constexpr float kDefaultAuraShare = 0.85f;
constexpr uint32_t kNoCustomColor = 0xFFFFFFFFu;
constexpr uint32_t kLargestCustomColor = 0xFFFFFFu;

// Working state of one call. The loadouts are borrowed and may be null.
struct Build {
    PlayerLightTable table;
    core::MapBounds view;
    const std::array<CosmeticLoadout, 16>* loadouts = nullptr;
    double time = 0.0;
};

// Tests the square around the light rather than its circle, so a light just off a corner may pass
// though it does not reach the view. Touching the border counts as reaching.
bool ReachesView(const core::MapBounds& view, float x, float y) {
    const float r = kPlayerLightRadius;
    return !(view.minX > x + r || x - r > view.maxX || view.minY > y + r || y - r > view.maxY);
}

void AddLight(Build& b, int slot, const core::Position* position, const core::Health* health,
              const core::CaptureState* capture) {
    if (position == nullptr || health == nullptr) return;
    // The unsigned cast also turns negative slots into large values, so this one test guards the
    // loadout index below.
    if (static_cast<unsigned>(slot) >= 16u || !health->alive) return;
    if (capture == nullptr || capture->isCaptured) return;
    if (b.table.count >= kMaxPlayerLights) return;

    PlayerLight light;
    if (b.loadouts != nullptr) {
        const CosmeticLoadout& loadout = (*b.loadouts)[static_cast<size_t>(slot)];
        // Skin 0 keeps the default colour of PlayerLight, which differs from row 0 of the colour
        // table.
        if (loadout.characterSkin != 0) {
            const std::array<uint8_t, 3> rgb = ColorwayLightRgb(loadout.characterSkin);
            light.red = static_cast<float>(rgb[0]) / 255.0f;
            light.green = static_cast<float>(rgb[1]) / 255.0f;
            light.blue = static_cast<float>(rgb[2]) / 255.0f;
        }
        // Zero means the default aura, which only sets the pulse. Values above 24 bits, the
        // no-colour marker among them, leave the light without an aura.
        const uint32_t custom = static_cast<uint32_t>(loadout.aura);
        if (custom == 0) {
            light.aura = AuraPulse(b.time, slot) * kDefaultAuraShare;
        } else if (custom != kNoCustomColor && custom <= kLargestCustomColor) {
            // A custom aura adds its own hue on top of the family's light,
            // stronger the brighter its brightest channel.
            const float channel[3] = {static_cast<float>((custom >> 16) & 0xFFu),
                                      static_cast<float>((custom >> 8) & 0xFFu), static_cast<float>(custom & 0xFFu)};
            // At least 1 here, because custom is nonzero and fits in 24 bits; the divisions by m
            // rely on that.
            const float m = std::max({channel[0], channel[1], channel[2]});
            // For 0x000080, m is 128 and the factor about 0.53; at a pulse of 1 the intensity
            // becomes about 1.88.
            const float w = AuraPulse(b.time, slot) * (m * 0.86f / 255.0f + 0.1f);
            const float intensity = kPlayerLightIntensity + w;
            // A mean weighted by intensity: colour times the new intensity equals the family's
            // light plus the aura's. Dividing by m brings the hue's brightest channel to 1.
            light.red = (light.red * kPlayerLightIntensity + channel[0] / m * w) / intensity;
            light.green = (light.green * kPlayerLightIntensity + channel[1] / m * w) / intensity;
            light.blue = (light.blue * kPlayerLightIntensity + channel[2] / m * w) / intensity;
            light.intensity = intensity;
        }
    }
    const core::Vec2 p = position->value;
    if (!ReachesView(b.view, p.x, p.y)) return;
    light.x = p.x;
    light.y = p.y;
    b.table.lights[static_cast<size_t>(b.table.count++)] = light;
}

}  // namespace

std::array<uint8_t, 3> ColorwayLightRgb(int colorway) {
    return colorway >= 0 && colorway < 16 ? kColorwayLights[static_cast<size_t>(colorway)] : kColorwayLights[0];
}

PlayerLightTable BuildPlayerLights(const core::GameWorld* world, int playerId, core::MapBounds view,
                                   const std::array<CosmeticLoadout, 16>* loadouts, double time) {
    Build b;
    b.view = view;
    b.loadouts = loadouts;
    b.time = time;
    if (world == nullptr) return b.table;
    AddLight(b, playerId, world->TryGetPlayerPosition(playerId), world->TryGetPlayerHealth(playerId),
             world->TryGetPlayerCapture(playerId));
    // 1 when the own light was added, else 0; sorting from here keeps it in front.
    const int others = b.table.count;
    // One pointer of capture keeps the visitor inside std::function's own storage.
    Build* build = &b;
    const int own = playerId;
    world->VisitPlayers([build, own](const core::GameWorld::PlayerView& player) {
        // The own player was already offered above and would otherwise appear twice.
        if (player.id != own) AddLight(*build, player.id, player.position, player.health, player.capture);
    });
    std::sort(b.table.lights.begin() + others, b.table.lights.begin() + b.table.count,
              [](const PlayerLight& a, const PlayerLight& c) { return a.x != c.x ? a.x < c.x : a.y < c.y; });
    return b.table;
}

}  // namespace application
