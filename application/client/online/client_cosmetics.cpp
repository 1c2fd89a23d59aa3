// What the player may wear, what the server is told of it in the cosmetic
// version agreed with it, and the other players' cosmetics it publishes.

#include <algorithm>
#include <array>
#include <string_view>

#include "application/client/online/online_steps.h"
#include "application/client/online/player_achievements.h"
#include "application/client/session/client_flows.h"
#include "application/robot_skins.h"

namespace application::client::internal {
namespace {

// Also the lower bound of the range test in InRange, so a loadout without an aura passes through
// unchanged.
constexpr int32_t kNoAura = -1;
// Code minus this value indexes RobotSkins, so code 2 is entry 0. Code 1 names no robot skin and
// is turned into 0 wherever a loadout is normalised.
constexpr uint8_t kFirstRobotAppearance = 2;
// A colour minus this value indexes kColorwayAchievements: 4 needs wins_1 and 15 needs
// eliminations_500. Raising kMaxCosmeticSkin past 15 needs a longer table.
constexpr uint8_t kFreeColorways = 4;  // 0 to 3 need nothing

// The achievement each character colourway from 4 on needs.
constexpr std::array<std::string_view, 12> kColorwayAchievements = {
    "wins_1",  "tutorial_chapter_1", "matches_1", "eliminations_100",   "modes_2",   "eliminations_1",
    "matches_10", "tutorial_chapter_3", "wins_10", "rounds_25", "wins_50", "eliminations_500",
};

bool IsRobotAppearance(uint8_t code) { return code >= kFirstRobotAppearance && code <= kMaxRobotAppearance; }

// Replaces each bad field on its own and keeps the good ones. The loadout is taken by value, so
// the pointers in the loop write to the copy and not to the player's saved choice.
CosmeticLoadout InRange(CosmeticLoadout loadout) {
    for (uint8_t* colour : {&loadout.characterSkin, &loadout.launcherSkin, &loadout.grenadeSkin, &loadout.hookSkin}) {
        if (*colour > kMaxCosmeticSkin) *colour = 0;
    }
    if (loadout.aura < kNoAura || loadout.aura > kMaxAura) loadout.aura = kNoAura;
    if (!IsRobotAppearance(loadout.robotAppearance)) loadout.robotAppearance = 0;
    if (loadout.launcherAppearance > 1) loadout.launcherAppearance = 0;
    return loadout;
}

// Until the shop view has loaded nothing counts as owned, so bought items are left out of the
// effective loadout until then.
bool ShopOwns(const ClientContext& ctx, std::string_view id) {
    const ShopView& shop = ctx.shopState.view;
    return shop.loaded && std::find(shop.owned.begin(), shop.owned.end(), id) != shop.owned.end();
}

}  // namespace

// Ranges are repaired before ownership is tested, because the robot code is used as an index into
// RobotSkins. The menu's own choice stays as it is, so an item comes back once it is owned.
CosmeticLoadout EffectiveClientCosmetics(const ClientContext& ctx) {
    CosmeticLoadout loadout = InRange(ctx.menu.cosmetics);
    // Placed ahead of the shop test because colourways depend on achievements, which apply with or
    // without a shop.
    if (!ClientRobotColorAvailable(ctx, loadout.characterSkin)) loadout.characterSkin = 0;
    if (ctx.shop == nullptr) return loadout;
    if (IsRobotAppearance(loadout.robotAppearance) &&
        !ShopOwns(ctx, RobotSkins[loadout.robotAppearance - kFirstRobotAppearance].id)) {
        loadout.robotAppearance = 0;
    }
    if (loadout.launcherAppearance != 0 && !ShopOwns(ctx, "forge")) loadout.launcherAppearance = 0;
    // Only the solar aura can survive this line; another aura within range still ends as none.
    if (loadout.aura != kSolarAuraColour || !ShopOwns(ctx, "solar-aura")) loadout.aura = kNoAura;
    return loadout;
}

// Takes an int so that a negative colour can be refused before the cast to an index. An
// achievement id missing from the built list counts as locked.
bool ClientRobotColorAvailable(const ClientContext& ctx, int colour) {
    if (colour < 0 || colour > kMaxCosmeticSkin) return false;
    if (colour < kFreeColorways) return true;
    const std::string_view needed = kColorwayAchievements[static_cast<size_t>(colour - kFreeColorways)];
    for (const PlayerAchievement& achievement : BuildPlayerAchievements(ctx.tutorial.progress, ctx.profileState.summary)) {
        if (achievement.id == needed) return achievement.unlocked;
    }
    return false;
}

void SendClientCosmetics(ClientContext& ctx) {
    const uint8_t version = ctx.session.cosmeticCapability;
    // Version 0 means that no cosmetic version has been agreed yet, so there is no format to send
    // in.
    if (version == 0) return;
    const CosmeticLoadout effective = EffectiveClientCosmetics(ctx);
    MsgCosmeticRequest request;
    request.version = version;
    request.loadout.characterSkin = effective.characterSkin;
    request.loadout.launcherSkin = effective.launcherSkin;
    request.loadout.grenadeSkin = effective.grenadeSkin;
    request.loadout.hookSkin = effective.hookSkin;
    // Fields the agreed version does not carry go with their neutral value.
    request.loadout.aura = version >= 3 ? effective.aura : kNoAura;
    request.loadout.launcherAppearance = version >= 4 ? effective.launcherAppearance : 0;
    request.loadout.robotAppearance =
        version >= 5 && IsRobotAppearance(effective.robotAppearance) ? effective.robotAppearance : 0;
    Send(ctx, request);
}

void ReceiveCosmeticCapabilities(ClientContext& ctx, const MsgCosmeticCapabilities& message) {
    if (!ctx.session.joined) return;
    // A server may raise the version within a session, never lower it.
    if (message.version < kMinCosmeticVersion || message.version > kMaxCosmeticVersion ||
        message.version <= ctx.session.cosmeticCapability) {
        return;
    }
    // The echoed message is the acceptance. The version is recorded only if that send succeeds, so
    // after a failure the same offer can still be accepted later.
    if (!Send(ctx, message)) return;
    ctx.session.cosmeticCapability = message.version;
    SendClientCosmetics(ctx);
}

// Unlike InRange, this drops the whole message on a bad value and leaves the slot's previous
// loadout in place.
void ReceivePlayerCosmetics(ClientContext& ctx, const MsgPlayerCosmetics& message) {
    const CosmeticLoadout& in = message.loadout;
    if (!ctx.session.joined) return;
    if (ctx.session.cosmeticCapability == 0 || message.version != ctx.session.cosmeticCapability) return;
    for (const uint8_t colour : {in.characterSkin, in.launcherSkin, in.grenadeSkin, in.hookSkin}) {
        if (colour > kMaxCosmeticSkin) return;
    }
    if (in.aura != kNoAura && (in.aura < 0 || in.aura > kMaxAura)) return;
    if (in.robotAppearance > kMaxRobotAppearance || in.launcherAppearance > 1) return;
    if (message.slot < 0 || message.slot >= static_cast<int32_t>(ctx.hud.loadouts.size())) return;
    CosmeticLoadout stored = in;
    // Code 1 passes the upper bound check above but is no robot skin, so it is stored as 0.
    if (!IsRobotAppearance(stored.robotAppearance)) stored.robotAppearance = 0;
    ctx.hud.loadouts[static_cast<size_t>(message.slot)] = stored;
}

}  // namespace application::client::internal
