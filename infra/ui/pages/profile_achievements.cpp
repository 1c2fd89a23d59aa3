// The achievements tab: the unlocked count with its filters, the grid of
// cards with their artwork, progress and colour rewards, and the bevelled
// artwork square.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "application/client/online/player_achievements.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/pages/profile_records.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using ac::i18n::Translate;
using detail::ProfileBox;

// Page number compared with view.currentPage and put into requestedPage when an unlocked reward is
// opened, so both uses must keep the same value.
constexpr int kEquipmentPage = 8;
constexpr Color kBright{246, 242, 233, 255};
constexpr Color kLockedTitle{208, 214, 234, 255};
constexpr Color kText{186, 201, 206, 255};
constexpr Color kUnlocked{137, 200, 255, 255};
constexpr Color kAvailable{164, 176, 202, 255};
constexpr Color kFrame{86, 214, 226, 255};
constexpr Color kLockedTint{150, 160, 184, 255};
constexpr Color kUnavailableTint{112, 122, 146, 255};
constexpr Color kVeil{5, 12, 25, 96};
constexpr Color kBadge{6, 16, 29, 235};
constexpr Color kStrip{16, 24, 29, 235};
constexpr Color kChevron{255, 173, 77, 255};
constexpr Color kAchievementTrack{62, 79, 88, 255};
constexpr Color kNone{0, 0, 0, 0};

// Each row ties an achievement id to the colour number handed to the customization preview, the
// name passed through Translate, and the swatch painted on the card. RewardOf compares ids exactly
// and takes the first match, so an id must be spelled as in the built achievement list and a
// second row with the same id would be ignored.
constexpr detail::AchievementReward kRewards[] = {
    {"wins_1", 4, "RUBY", {255, 70, 100, 255}},
    {"tutorial_chapter_1", 5, "CORAL", {255, 123, 112, 255}},
    {"matches_1", 6, "TANGERINE", {255, 139, 48, 255}},
    {"eliminations_100", 7, "CITRINE", {255, 225, 80, 255}},
    {"modes_2", 8, "ANISE", {195, 242, 72, 255}},
    {"eliminations_1", 9, "MINT", {100, 242, 186, 255}},
    {"matches_10", 10, "LAGOON", {35, 196, 177, 255}},
    {"tutorial_chapter_3", 11, "AZURE", {73, 177, 255, 255}},
    {"wins_10", 12, "SAPPHIRE", {87, 120, 255, 255}},
    {"rounds_25", 13, "INDIGO", {132, 104, 235, 255}},
    {"wins_50", 14, "FUCHSIA", {255, 95, 207, 255}},
    {"eliminations_500", 15, "NACRE", {227, 238, 248, 255}},
};

void AchievementCardFrame(Rectangle r, float s) {
    Modifier m;
    m.fill = kHubPanelTop;
    m.fillEnd = kHubPanelBottom;
    m.gradientAngle = 130.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = hub_style::Outline;
    // The border keeps at least one pixel: at a scale of 0.5 it stays 1 instead of thinning to
    // half a pixel. The grain below is inset by 4 scaled units on each side, which keeps it off
    // the border.
    const float border = std::max(1.0f, s);
    m.borderWidths = {border, border, border, border};
    m.radii = {7.0f * s, 7.0f * s, 7.0f * s, 7.0f * s};
    DrawSdfBox(r, m, false);
    DrawHubGrain(Rectangle{r.x + 4.0f * s, r.y + 4.0f * s, r.width - 8.0f * s, r.height - 8.0f * s}, 6.0f * s);
}

// Ids that begin with "playtime_" are shown as durations, the others as plain counts. Neither
// number is clamped here, unlike the bar's fill, so the text gives the raw progress.
std::string ProgressText(const ac::PlayerAchievement& a) {
    if (a.id.starts_with("playtime_")) return ProfileDuration(a.progress) + " / " + ProfileDuration(a.target);
    return std::to_string(a.progress) + " / " + std::to_string(a.target);
}

// Input comes first and drawing second, because an invisible card returns early but must still be
// registered. Two scales are in use: t, taken from the grid, places the main blocks, while s sizes
// text, icons and strokes. They are equal while s is above 0.1.
void AchievementCard(ac::MenuViewState& view, const ac::PlayerAchievement& a, Rectangle card,
                     const detail::AchievementGrid& grid, float s, const std::string& target, ac::MenuActions* actions) {
    // ResolveAchievementGrid sets the gap to 16 times its scale, so dividing by 16 gives that
    // scale back: a gap of 24 means 1.5.
    const float t = grid.gap / 16.0f;  // the grid's scale, never below 0.1
    const detail::AchievementReward* reward = detail::RewardOf(a.id);
    // A null actions pointer makes the cards display-only. This test is also what guards the write
    // through actions further down.
    const bool clickable = actions != nullptr && a.unlocked && reward != nullptr;
    bool focused = false;
    if (clickable) {
        // Registered before the visibility test, so a card scrolled out of view still has its
        // place among the menu's controls.
        const int index = RegisterMenuControl(card, true, false);
        focused = MenuControlFocused(index);
        if (IsWidgetClicked(card) || MenuControlAccepted(index)) {
            PreviewRewardColorInCustomization(reward->colour);
            // The return page is stored only when coming from another page; otherwise the
            // equipment page would become its own way back.
            if (view.currentPage != kEquipmentPage) {
                view.returnPage = view.currentPage;
                view.returnPageKnown = true;
            }
            actions->requestedPage = kEquipmentPage;
            PlayUiClick();
        }
    }
    if (!ProfileContentVisible(card)) return;

    AchievementCardFrame(card, s);
    // One outline serves three cases: keyboard or pad focus, the targeted achievement, and a
    // hovered clickable card. Focus decides the colour when several apply.
    if (focused || (!target.empty() && a.id == target) || (clickable && IsWidgetHovered(card))) {
        ProfileBox(card, 7.0f * s, kNone, focused ? menu_style::Focus : hub_style::Gold, 2.5f * s);
    }
    const Color accent = a.unlocked ? kUnlocked : a.available ? kAvailable : kText;
    // The artwork square fills the card's height less one gap above and below: at scale 1, 190 -
    // 32 = 158.
    const float side = grid.cardHeight - 2.0f * grid.gap;
    const Rectangle A{card.x + grid.gap, card.y + grid.gap, side, side};
    if (a.unlocked) {
        DrawProfileAchievementIcon(a.id, A, WHITE, 10.0f * t);
        ProfileBox(A, 10.0f * t, kNone, kFrame, 1.5f * s);
    } else {
        DrawProfileAchievementIcon(a.id, A, a.available ? kLockedTint : kUnavailableTint, 10.0f * t);
        ProfileBox(A, 10.0f * t, kVeil, kNone, 0.0f);
        const Rectangle badge{A.x + A.width - 34.0f * t, A.y + 8.0f * t, 26.0f * t, 26.0f * t};
        ProfileBox(badge, 4.0f * s, kBadge, kNone, 0.0f);
        DrawMenuIcon(MenuIcon::Lock,
                     Rectangle{badge.x + 5.0f * s, badge.y + 5.0f * s, badge.width - 10.0f * s, badge.height - 10.0f * s},
                     accent);
    }
    // Locked cards show their reward too, but without the chevron. The chevron starts 20 units
    // before the strip's right end, so an unlocked card's label is cut to end 26 before it, where
    // a locked one may run to 6.
    if (reward != nullptr) {
        const Rectangle S{A.x + 6.0f * s, A.y + A.height - 30.0f * s, A.width - 12.0f * s, 24.0f * s};
        ProfileBox(S, 4.0f * s, kStrip, kNone, 0.0f);
        ProfileBox(Rectangle{S.x + 6.0f * s, S.y + 6.0f * s, 12.0f * s, 12.0f * s}, 3.0f * s, reward->swatch, kNone, 0.0f);
        const std::string label = Translate("Teinte ") + std::string(Translate(reward->name));
        DrawMenuTextFitted(label.c_str(),
                           Rectangle{S.x + 24.0f * s, S.y, S.width - (a.unlocked ? 50.0f : 30.0f) * s, 24.0f * s},
                           15.0f * s, kBright, true);
        if (a.unlocked) {
            DrawMenuIcon(MenuIcon::ChevronRight, Rectangle{S.x + S.width - 20.0f * s, S.y + 4.0f * s, 16.0f * s, 16.0f * s},
                         kChevron);
        }
    }

    // The text column starts after the gap, the artwork and 18 more units: 16 + 158 + 18 = 192
    // from the card's left at scale 1. AchievementBar repeats this sum and the width below; change
    // them together, or the fill will no longer line up with its track.
    const float X = A.x + A.width + 18.0f * t;
    const float TW = card.x + card.width - 18.0f * t - X;
    DrawMenuTextFitted(a.title.c_str(), Rectangle{X, card.y + 15.0f * t, TW, 32.0f * t}, 25.0f * s,
                       a.unlocked ? kBright : kLockedTitle, true);
    MenuParagraph(a.description.c_str(), Rectangle{X, card.y + 52.0f * t, TW, 70.0f * t}, 19.0f * s, kText);

    Rectangle line{X, card.y + grid.cardHeight - 50.0f * t, TW, 22.0f * t};
    const bool bold = a.unlocked || a.available;
    if (a.unlocked) {
        DrawMenuIcon(MenuIcon::Trophy, Rectangle{X, line.y + s, 19.0f * s, 19.0f * s}, hub_style::Gold);
        // The trophy takes 19 units and 7 of space. Moving x and reducing the width by the same 26
        // keeps the text's right edge in place.
        line.x += 26.0f * s;
        line.width -= 26.0f * s;
        DrawMenuTextFitted(Translate("DÉBLOQUÉ"), line, 19.0f * s, accent, bold);
    } else if (a.available) {
        DrawMenuTextFitted(ProgressText(a).c_str(), line, 19.0f * s, accent, bold);
    } else {
        // Without progress data the reason depends on the account: one that can play publicly is
        // told the statistics are unavailable, another is asked to connect.
        DrawMenuTextFitted(view.account.canPlayPublic ? Translate("Statistiques indisponibles")
                                                      : Translate("Connecte ton compte"),
                           line, 19.0f * s, accent, bold);
    }
    // The helper returns the filled part alone. The track borrows its y and height but spans the
    // whole text column, so it stays visible at zero progress.
    const Rectangle bar = detail::AchievementBar(card, grid, a);
    const Rectangle track{X, bar.y, TW, bar.height};
    ProfileBox(track, 2.5f * t, kAchievementTrack, kNone, 0.0f);
    if (bar.width > 0.0f) ProfileBox(bar, 2.5f * t, accent, kNone, 0.0f);
}

}  // namespace

// Returns the height used below rect.y, header included; rect.height is not read. A null filter
// gives a plain section title and the full list, and a non-empty target outlines the card with
// that id.
float DrawProfileAchievements(ac::MenuViewState& view, Rectangle rect, float s, const std::string& target,
                              ac::MenuActions* actions, AchievementFilter* filter) {
    const std::vector<ac::PlayerAchievement> list = ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary);
    const int total = (int)list.size();
    // Counted over the full list before filtering, so the title reads the same under each tab.
    const int unlocked = (int)std::count_if(list.begin(), list.end(), [](const ac::PlayerAchievement& a) { return a.unlocked; });
    const float x = rect.x, y = rect.y, w = rect.width;
    const float H = ProfileAchievementHeaderHeight(w, s, filter != nullptr);
    const std::string title =
        std::to_string(unlocked) + " / " + std::to_string(total) + Translate(" SUCCÈS DÉBLOQUÉS");
    if (filter != nullptr) {
        // The three tabs share at most 410 scaled units, less two spaces of 6: at scale 1 each is
        // (410 - 12) / 3, about 132.7. From a width of 850 they sit right of the title; below that
        // they drop to a second row 46 lower.
        const float T = std::min(w, 410.0f * s);
        const bool wide = w >= 850.0f * s;
        const Rectangle titleBox = wide ? Rectangle{x, y, w - (T + 14.0f * s), 42.0f * s} : Rectangle{x, y, w, 42.0f * s};
        DrawMenuTextFitted(title.c_str(), titleBox, 26.0f * s, kBright, true);
        const Vector2 tabs = wide ? Vector2{x + w - T, y} : Vector2{x, y + 46.0f * s};
        const float tw = (T - 12.0f * s) / 3.0f;
        static const char* const kLabels[3] = {"Tous", "À obtenir", "Obtenus"};
        for (uint32_t i = 0; i < 3; ++i) {
            const Rectangle tab{tabs.x + (float)i * (tw + 6.0f * s), tabs.y, tw, 42.0f * s};
            if (PageTextLink(tab, Translate(kLabels[i]), MenuIcon::None, s, *filter == i, true, false)) {
                *filter = i;
                // The newly filtered list may be shorter, so the page goes back to its top rather
                // than keep an offset past the end. The clamp keeps the page number inside the
                // saved offsets.
                MenuInteractionState().scrollOffset[(size_t)std::clamp((int)view.currentPage, 0, kSavedMenuCount - 1)] =
                    0.0f;
            }
        }
    } else {
        MenuSection(title.c_str(), Vector2{x, y}, s);
    }

    // Read after the tabs have run, so a click changes the cards within the same frame.
    const uint32_t shownFilter = filter != nullptr ? *filter : 0u;
    // Holds pointers into list, which must therefore not be resized or reordered until the cards
    // are drawn.
    std::vector<const ac::PlayerAchievement*> shown;
    for (const ac::PlayerAchievement& a : list) {
        if (shownFilter == 1 && a.unlocked) continue;
        if (shownFilter == 2 && !a.unlocked) continue;
        shown.push_back(&a);
    }
    // Filter 1 is empty once everything is unlocked. The other message covers filter 2 and also an
    // empty list without a filter.
    if (shown.empty()) {
        const Rectangle r{x, y + H, w, 190.0f * s};
        if (shownFilter == 1) {
            PageEmptyState(r, Translate("Tous les succès sont débloqués"),
                           Translate("Retrouve les récompenses de ta collection dans l’onglet Obtenus."), MenuIcon::Trophy,
                           s);
        } else {
            PageEmptyState(r, Translate("Aucun succès obtenu pour le moment"),
                           Translate("Choisis « À obtenir » pour découvrir les objectifs et leurs récompenses."),
                           MenuIcon::Trophy, s);
        }
        return H + 190.0f * s;
    }
    const detail::AchievementGrid grid = detail::ResolveAchievementGrid(w, s);
    // k is the position in the filtered list, not the full one, so the remaining cards close up
    // without holes.
    for (size_t k = 0; k < shown.size(); ++k) {
        AchievementCard(view, *shown[k], grid.Card(x, y, H, (int)k), grid, s, target, actions);
    }
    return H + grid.Height((int)shown.size());
}

// The id's position in AchievementArtworkIds selects the atlas cell, so that list's order must
// follow the texture. An unknown id, a texture not loaded, an empty box or a fully transparent
// tint draws nothing.
void DrawProfileAchievementIcon(const std::string& id, Rectangle rect, Color tint, float bevel) {
    const auto& ids = render_internal::AchievementArtworkIds;
    const auto found = std::find_if(ids.begin(), ids.end(), [&](const char* k) { return id == k; });
    if (found == ids.end()) return;
    const Texture texture = render_internal::GetRenderState().assets.mainMenu.achievementAtlas;
    const float d = std::min(rect.width, rect.height);
    if (texture.id == 0 || !(d > 0.0f) || tint.a == 0) return;
    const int i = (int)(found - ids.begin());
    const float l = rect.x + (rect.width - d) / 2.0f, top = rect.y + (rect.height - d) / 2.0f;
    const float r = l + d, b = top + d;
    // The bevel is capped at half the side, so cuts from neighbouring corners cannot meet: a side
    // of 158 allows 0.586 * 79, about 46.3, and leaves some 65 of straight edge. A bevel of 0 or
    // less gives a plain square.
    const float c = bevel < 0.0f ? 0.0f : 0.586f * std::min(bevel, d / 2.0f);
    const Vector2 points[8] = {{l + c, top}, {r - c, top}, {r, top + c}, {r, b - c},
                               {r - c, b},   {l + c, b},   {l, b - c},   {l, top + c}};
    // Cells lie four to a row, 272 apart, with the 256 picture inset by 8. Index 5 is column 1,
    // row 1, so its source starts at (280, 280).
    const Rectangle source{272.0f * (float)(i % 4) + 8.0f, 272.0f * (float)(i / 4) + 8.0f, 256.0f, 256.0f};
    DrawUiTexturedPolygon(points, 8, texture, source, tint);
}

namespace detail {

// Fills row by row: with three columns, k = 4 lands in column 1 of row 1, both counted from 0.
Rectangle AchievementGrid::Card(float x, float y, float header, int k) const {
    return Rectangle{x + (float)(k % columns) * (cardWidth + gap), y + header + (float)(k / columns) * (cardHeight + gap),
                     cardWidth, cardHeight};
}

float AchievementGrid::Height(int shown) const {
    // Rounds up to whole rows: 7 cards in 3 columns make (7 + 2) / 3 = 3 rows, 3 * 190 + 2 * 16 =
    // 602 high at scale 1. No cards give 0 rows, which must not count a negative gap.
    const int rows = (shown + columns - 1) / columns;
    return rows <= 0 ? 0.0f : (float)rows * cardHeight + (float)(rows - 1) * gap;
}

AchievementGrid ResolveAchievementGrid(float width, float s) {
    const float t = s > 0.1f ? s : 0.1f;
    AchievementGrid g;
    g.gap = 16.0f * t;
    g.cardHeight = 190.0f * t;
    // The thresholds scale with t. At scale 1 a width of 1280 gives three cards of (1280 - 32) / 3
    // = 416, and 840 gives two of 412; anything narrower is a single full-width column.
    g.columns = width >= 1280.0f * t ? 3 : width >= 840.0f * t ? 2 : 1;
    g.cardWidth = (width - (float)(g.columns - 1) * g.gap) / (float)g.columns;
    return g;
}

Rectangle AchievementBar(Rectangle card, const AchievementGrid& grid, const ac::PlayerAchievement& a) {
    const float t = grid.gap / 16.0f;
    const float X = card.x + grid.gap + (grid.cardHeight - 2.0f * grid.gap) + 18.0f * t;
    const float TW = card.x + card.width - 18.0f * t - X;
    float fill = 0.0f;
    // The target is tested before dividing, and progress beyond it stops at a full bar: 30 of 40
    // fills 0.75, 50 of 40 fills 1.
    if (a.available && a.target > 0) fill = (float)std::min(1.0, (double)a.progress / (double)a.target);
    return Rectangle{X, card.y + grid.cardHeight - 21.0f * t, TW * fill, 5.0f * t};
}

// The pointer refers to the constant table, so callers may keep it and must not free it. Null
// means the achievement has no colour reward.
const AchievementReward* RewardOf(const std::string& id) {
    for (const AchievementReward& r : kRewards) {
        if (id == r.id) return &r;
    }
    return nullptr;
}

}  // namespace detail

}  // namespace infra::ui
