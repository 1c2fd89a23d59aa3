/*
 * Turns the HUD model's recent events into a column of small boxes and paints them.
 * PlanHudKillfeed does the measuring: it sets the column's edges from the screen size and from
 * what else the HUD shows, picks the newest events that fit, and has PlanRow trim the texts and
 * settle each box's width. DrawHudKillfeed then passes the visible rows to DrawRow, whose offsets
 * must agree with the room PlanRow reserved. Nothing is kept between frames; the plan is rebuilt
 * on each draw.
 */
#include "infra/ui/hud/hud_killfeed.h"

#include <algorithm>
#include <cmath>

#include "application/i18n.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/hud/hud_status.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

using application::client::HudEventKind;
using application::client::HudState;
using application::client::i18n::Translate;
using detail::FeedHighlight;
using detail::FeedPlan;
using detail::FeedRowForm;
using detail::FeedRowPlan;
using detail::FitFeedText;

constexpr Color kAlarm{255, 126, 118, 255};
constexpr Color kSlate{123, 148, 174, 255};
constexpr std::string_view kFeedEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr float kFeedSpacing = 0.025f;
constexpr float kNameSize = 19.0f;
constexpr float kPresenceSize = 16.0f;
constexpr float kNameCap = 168.0f;
constexpr float kGrenadeMarkFade = 0.55f;

constexpr float kPortraitWidth = 27.0f;
constexpr float kPortraitHeight = 28.0f;
constexpr float kVictimPortraitOpacity = 165.0f;

// A slot outside the loadout list, such as -1 for an event without a killer, gets one shared
// default instead of an out-of-range read. The result is a reference, so it must not outlive the
// HUD state.
const application::CosmeticLoadout& LoadoutOf(const HudState& hud, int slot) {
    static const application::CosmeticLoadout kDefault{};
    return slot >= 0 && slot < (int)hud.loadouts.size() ? hud.loadouts[(size_t)slot] : kDefault;
}

float MenuWidth(const std::string& text, float size, bool bold) {
    return MeasureMenuText(text.c_str(), size, bold, kFeedSpacing).x;
}

// Box height and step differ by 4 pixels for both kinds of row. PlanHudKillfeed relies on that
// equal gap when it adds rows up from newest to oldest but stacks them the other way round.
float BoxHeight(const application::client::HudEvent& event) { return event.kind == HudEventKind::Kill ? 32.0f : 26.0f; }
float Step(const application::client::HudEvent& event) { return event.kind == HudEventKind::Kill ? 36.0f : 30.0f; }

FeedRowPlan PlanRow(const core::GameState& state, const HudState& hud, int localPlayer, int index, float cap) {
    const application::client::HudEvent& event = hud.events[static_cast<size_t>(index)];
    FeedRowPlan row;
    row.entry = index;
    row.kind = event.kind;
    // Full brightness until the last second, then the seconds left themselves: 0.4 s gives 0.4.
    row.fade = std::min(event.secondsLeft, 1.0f);
    if (event.kind != HudEventKind::Kill) {
        row.form = FeedRowForm::Presence;
        // The 42 is everything but the texts: 29 before the name, 6 between name and message, 7
        // after. A cap of 460 leaves 418, of which the message may take 209 at most; the name then
        // gets all that the message did not use.
        const float space = std::max(cap - 42.0f, 0.0f);
        row.second = FitFeedText(Translate(event.kind == HudEventKind::Joined ? "a rejoint la partie"
                                                                               : "a quitté la partie"),
                                 kPresenceSize, false, space * 0.5f);
        row.secondWidth = MenuWidth(row.second, kPresenceSize, false);
        // A name from the network: its control characters are drawn as spaces, as in every HUD name.
        row.first = FitFeedText(HudDisplayText(event.text), kPresenceSize, true, space - row.secondWidth);
        row.firstWidth = MenuWidth(row.first, kPresenceSize, true);
        row.width = std::ceil(42.0f + row.firstWidth + row.secondWidth);
        return row;
    }
    const std::string victim = detail::HudSlotName(state, hud, event.target);
    if (event.target == localPlayer) row.highlight = FeedHighlight::LocalDeath;
    row.victimColorway = LoadoutOf(hud, event.target).characterSkin;
    row.killerColorway = LoadoutOf(hud, event.actor).characterSkin;
    row.grenadeColorway = LoadoutOf(hud, event.actor).grenadeSkin;
    // Past this return killer and victim are different slots, so the LocalKill set below cannot
    // overwrite a LocalDeath set above.
    if (event.actor < 0 || event.actor == event.target) {
        row.form = FeedRowForm::Solo;
        // 34 pixels up to the name on the skull's side plus 41 after it for the victim's portrait
        // and its margins.
        const float space = std::max(cap - 75.0f, 0.0f);
        // The name's own measured width is among the limits, so a name that fits meets
        // FitFeedText's test with equality and comes back whole.
        const float width = std::min({MenuWidth(victim, kNameSize, true), kNameCap, space});
        row.second = FitFeedText(victim, kNameSize, true, width);
        row.secondWidth = MenuWidth(row.second, kNameSize, true);
        row.width = std::ceil(75.0f + row.secondWidth);
        return row;
    }
    const std::string killer = detail::HudSlotName(state, hud, event.actor);
    if (event.actor == localPlayer) row.highlight = FeedHighlight::LocalKill;
    // With a cap of 460 the two names share 316 pixels. Both at the 168 limit would need 336, so
    // each is cut to 158.
    const detail::FeedNameWidths widths = detail::SplitFeedNames(
        std::max(cap - 144.0f, 0.0f), std::min(MenuWidth(killer, kNameSize, true), kNameCap),
        std::min(MenuWidth(victim, kNameSize, true), kNameCap));
    // The grenade is drawn without an opacity, so it cannot fade with its row; it disappears once
    // 0.55 s or less remain. Its room stays in the row width, which keeps the names from shifting.
    row.grenadeMark = row.fade > kGrenadeMarkFade;
    row.first = FitFeedText(killer, kNameSize, true, widths.killer);
    row.second = FitFeedText(victim, kNameSize, true, widths.victim);
    row.firstWidth = MenuWidth(row.first, kNameSize, true);
    row.secondWidth = MenuWidth(row.second, kNameSize, true);
    row.width = std::ceil(144.0f + row.firstWidth + row.secondWidth);
    return row;
}

// Replaces the colour's alpha instead of scaling it. Opacity runs to 255 and fade to 1: 165 at a
// fade of 0.5 gives 82. The clamp keeps the conversion to a byte in range.
Color Faded(Color color, float opacity, float fade) {
    color.a = static_cast<unsigned char>(std::clamp(opacity * fade, 0.0f, 255.0f));
    return color;
}

// Texts are placed from the left edge and the victim's portrait from the right one. An offset
// changed here needs the matching 42, 75 or 144 in PlanRow changed too, or texts and portrait will
// overlap or drift apart.
void DrawRow(const FeedRowPlan& row, float right) {
    const float a = row.fade;
    const float left = right - row.width;
    const float y = row.top;
    if (row.form == FeedRowForm::Presence) {
        DrawHudSurface(Rectangle{left, y, row.width, 26.0f}, static_cast<unsigned char>(150.0f * a));
        const bool joined = row.kind == HudEventKind::Joined;
        DrawMenuIcon(joined ? MenuIcon::Users : MenuIcon::LogOut, Rectangle{left + 7.0f, y + 5.0f, 16.0f, 16.0f},
                     Faded(joined ? menu_style::Cyan : kSlate, 255.0f, a));
        DrawMenuText(row.first.c_str(), Vector2{left + 29.0f, y + 5.0f}, kPresenceSize,
                     Faded(menu_style::Text, 255.0f, a), true, false, kFeedSpacing);
        DrawMenuText(row.second.c_str(), Vector2{std::round(left + 29.0f + row.firstWidth) + 6.0f, y + 5.0f},
                     kPresenceSize, Faded(kSlate, 255.0f, a), false, false, kFeedSpacing);
        return;
    }
    const bool highlighted = row.highlight != FeedHighlight::None;
    DrawHudSurface(Rectangle{left, y, row.width, 32.0f}, static_cast<unsigned char>((highlighted ? 238.0f : 208.0f) * a));
    if (highlighted) {
        DrawHudRectangle(Rectangle{left, y, 3.0f, 32.0f},
                         Faded(row.highlight == FeedHighlight::LocalKill ? menu_style::Cyan : kAlarm, 255.0f, a));
    }
    const Color victimColor = Faded(row.highlight == FeedHighlight::LocalDeath ? kAlarm : menu_style::Text, 255.0f, a);
    const auto victimPortrait = [&] {
        DrawHudFeedPortrait(row.victimColorway, Rectangle{right - 34.0f, y + 2.0f, kPortraitWidth, kPortraitHeight},
                            true, Faded(menu_style::White, kVictimPortraitOpacity, a).a);
    };
    if (row.form == FeedRowForm::Solo) {
        DrawMenuIcon(MenuIcon::Skull, Rectangle{left + 7.0f, y + 7.0f, 18.0f, 18.0f}, Faded(kSlate, 255.0f, a));
        DrawMenuText(row.second.c_str(), Vector2{left + 34.0f, y + 6.0f}, kNameSize, victimColor, true, false,
                     kFeedSpacing);
        victimPortrait();
        return;
    }
    DrawHudFeedPortrait(row.killerColorway, Rectangle{left + 7.0f, y + 2.0f, kPortraitWidth, kPortraitHeight}, false,
                        Faded(menu_style::White, 255.0f, a).a);
    DrawMenuText(row.first.c_str(), Vector2{left + 41.0f, y + 6.0f}, kNameSize,
                 Faded(row.highlight == FeedHighlight::LocalKill ? menu_style::Cyan : menu_style::White, 255.0f, a),
                 true, false, kFeedSpacing);
    // The killer's width is fractional; rounding puts the grenade and the victim's name on whole
    // pixels.
    const float grenade = std::round(left + 41.0f + row.firstWidth) + 9.0f;
    if (row.grenadeMark) DrawHudFeedGrenade(row.grenadeColorway, Rectangle{grenade, y, 48.0f, 32.0f});
    DrawMenuText(row.second.c_str(), Vector2{grenade + 53.0f, y + 6.0f}, kNameSize, victimColor, true, false,
                 kFeedSpacing);
    victimPortrait();
}

}  // namespace

namespace detail {

// Example with 316 to share: 168 and 150 need 318, the second is within the half of 158 and stays,
// and the first gets 166. When the sum is too large at most one name can be within half, so the
// order of the two tests does not matter.
FeedNameWidths SplitFeedNames(float space, float killer, float victim) {
    if (killer + victim <= space) return {killer, victim};
    const float half = space * 0.5f;
    if (killer <= half) return {killer, space - killer};
    if (victim <= half) return {space - victim, victim};
    return {half, half};
}

std::string FitFeedText(std::string_view text, float size, bool bold, float maxWidth) {
    // Written as a negation so that NaN is refused along with zero and negative widths.
    if (!(maxWidth > 0.0f)) return std::string();
    std::string rest(text);
    if (MenuWidth(rest, size, bold) <= maxWidth) return rest;
    const std::string ellipsis(kFeedEllipsis);
    if (MenuWidth(ellipsis, size, bold) > maxWidth) return std::string();
    while (!rest.empty()) {
        size_t cut = rest.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
        rest.resize(cut);
        // The ellipsis alone is known to fit, so the loop ends at the latest with an empty rest.
        if (MenuWidth(rest + ellipsis, size, bold) <= maxWidth) break;
    }
    return rest + ellipsis;
}

FeedPlan PlanHudKillfeed(const core::GameState& state, const HudState& hud, int localPlayer, float screenWidth,
                         float screenHeight) {
    FeedPlan plan;
    const int count = std::min(hud.eventCount, application::client::kHudEventCapacity);
    if (count <= 0 || detail::ManagedPhaseOwnsHud(hud)) return plan;
    // Whole pixels matter here: PlanRow rounds row widths up, and with a whole cap the rounded
    // width still does not pass it. A screen 810 wide gives 380; from about 979 on the cap is 460.
    plan.widthCap = screenWidth * 0.47f >= 460.0f ? 460.0f : std::floor(screenWidth * 0.47f);
    plan.right = screenWidth - 16.0f;
    plan.top = 54.0f;
    if (hud.managedMatch.state && !hud.scoreboardVisible) plan.top = screenWidth > 1099.0f ? 104.0f : 160.0f;
    plan.bottom = HudGrenadeMagazineShown(state, hud, localPlayer) ? screenHeight - 56.0f : screenHeight - 16.0f;

    // Newest first while the rows fit; the oldest ones are dropped.
    int first = count - 1;
    // When not even the newest row fits, the plan keeps its edges but has no rows.
    if (plan.top + BoxHeight(hud.events[static_cast<size_t>(first)]) > plan.bottom) return plan;
    float steps = Step(hud.events[static_cast<size_t>(first)]);
    while (first > 0) {
        const auto& older = hud.events[static_cast<size_t>(first - 1)];
        // steps is the height taken by the rows already chosen, gaps included. After one
        // elimination it is 36, so a second one needs 36 + 32 = 68 pixels between top and bottom.
        if (plan.top + steps + BoxHeight(older) > plan.bottom) break;
        steps += Step(older);
        --first;
    }
    float y = plan.top;
    for (int i = first; i < count; ++i) {
        FeedRowPlan row = PlanRow(state, hud, localPlayer, i, plan.widthCap);
        row.top = y;
        y += Step(hud.events[static_cast<size_t>(i)]);
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

}  // namespace detail

void DrawHudKillfeed(const core::GameState& state, const HudState& hud, int localPlayer) {
    const FeedPlan plan = detail::PlanHudKillfeed(state, hud, localPlayer, static_cast<float>(GetScreenWidth()),
                                                  static_cast<float>(GetScreenHeight()));
    for (const FeedRowPlan& row : plan.rows) {
        // Skipping spent rows also keeps negative fades away from DrawRow, which converts some
        // opacities to bytes without a clamp.
        if (row.fade > 0.0f) DrawRow(row, plan.right);
    }
}

}  // namespace infra::ui
