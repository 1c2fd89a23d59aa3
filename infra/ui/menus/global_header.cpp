/*
 * Draws the hub's navigation bar and turns clicks or accepted focus on it into page requests. The
 * screen size and the kind of account box first give a geometry; the translated labels are then
 * measured and packed into its row, and the same rectangles serve drawing and input. The view is
 * only read, and results go into the actions. Labels, rectangles and the active index share the
 * order of one destination table. Whether public play is allowed and whether an update is offered
 * decide what the Play, Profile and account entries do.
 */
#include "infra/ui/menus/global_header.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/pages/shop_balance.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {
namespace {

namespace ac = application::client;
using ac::i18n::Translate;

constexpr ac::MenuPage kPlayPage = 7;
constexpr ac::MenuPage kProfilePage = 10;

struct DestinationRow {
    ac::MenuPage page;
    const char* label;
    int glyph;
};
// The order here is the order on screen, and the position is the index returned for the active
// destination. Labels are translation keys and are translated when the list is built, not here.
constexpr std::array<DestinationRow, 6> kDestinations{{{kPlayPage, "Jouer", 0},
                                                       {8, "Équipement", 1},
                                                       {15, "Boutique", 2},
                                                       {kProfilePage, "Profil", 3},
                                                       {3, "Paramètres", 4},
                                                       {5, "Nouveautés", 5}}};

constexpr Color kBarTop{29, 40, 46, 255};
constexpr Color kBarBottom{23, 33, 39, 255};
constexpr Color kActiveInk{255, 226, 164, 255};
constexpr Color kBlockedInk{112, 128, 134, 255};
constexpr Color kActiveTop{48, 54, 51, 255};
constexpr Color kActiveBottom{62, 56, 43, 255};
constexpr Color kUnderline{244, 197, 114, 255};
constexpr Color kBoxFill{40, 54, 59, 255};
constexpr Color kBoxFillEnd{29, 41, 47, 255};
constexpr Color kBoxBorder{78, 96, 102, 255};

// A vertical gradient over the rectangle in whole pixels, each value truncated.
void GradientV(Rectangle r, Color top, Color bottom) {
    DrawRectangleGradientV((int)r.x, (int)r.y, (int)r.width, (int)r.height, top, bottom);
}

// Falls back from the account's display name to the nickname, then to a generic word. The pointer
// can refer to a string inside the view, so it must not outlive the view or a change to that
// string.
const char* PilotName(const ac::MenuViewState& view) {
    if (!view.account.displayName.empty()) return view.account.displayName.c_str();
    if (!view.nickname.empty()) return view.nickname.c_str();
    return Translate("Pilote");
}

}  // namespace

namespace detail {

// Without an account service there is nothing to grant permission, so play is allowed; with one,
// the account's own flag decides.
bool PublicPlayAllowed(const ac::MenuViewState& view) {
    return !view.account.hasAccountService || view.account.canPlayPublic;
}

// States 4 and 5 count even without a version string, while state 2 cancels a known version. A
// true result blocks the Play destination in the header.
bool UpdateOffered(const ac::MenuViewState& view) {
    return (!view.updateVersion.empty() && view.updateState != 2) || view.updateState == 4 || view.updateState == 5;
}

// The wide box has room for the credits, so it is used only when the shop has loaded a balance to
// show.
bool WideAccountBox(const ac::MenuViewState& view) {
    return PublicPlayAllowed(view) && view.shop.enabled && view.shop.loaded;
}

// Widths up to 830 put the destinations on a second row; above that they share one row with the
// brand and the box. At 1280 by 720 with the wide box, the margin is 48.64, the brand 115.2 and
// the gap 26.88, so the destinations start at 190.72 and have 828.76 pixels.
GlobalHeaderGeometry ResolveGlobalHeaderGeometry(float W, float H, bool wideBox) {
    GlobalHeaderGeometry g;
    const bool low = H < 460.0f;
    if (W <= 830.0f) {
        g.twoRows = true;
        g.scale = W <= 600.0f || low ? 0.82f : 1.0f;
        g.barHeight = g.scale < 1.0f ? 82.0f : 100.0f;
        g.topRowHeight = 50.0f * g.scale;
    } else {
        g.scale = low ? 0.82f : 1.0f;
        // The full height of 74 times the reduced scale of 0.82, written out; changing one value
        // means changing the other.
        g.barHeight = low ? 60.68f : 74.0f;
        g.topRowHeight = g.barHeight;
    }
    const float f = g.scale;
    if (W <= 830.0f) {
        g.margin = 16.0f;
        g.gap = 10.0f;
    } else if (W <= 1060.0f) {
        g.margin = 20.0f;
        g.gap = 10.0f;
    } else {
        // On wide screens the second term centres a column of 1512 pixels: at 1920 it gives 204
        // against 72.96. At 1280 it is negative and the proportional margin wins.
        g.margin = std::max(0.038f * W, (W - 1512.0f) * 0.5f);
        g.gap = std::min(0.021f * W, 38.0f);
    }
    const float b = std::clamp(0.09f * W, 112.0f, 145.0f);
    g.brand = Rectangle{g.margin, 0.0f, b, g.topRowHeight};
    const float boxWidth = wideBox ? 185.0f : 115.0f;
    // Centred in the top row, not in the whole bar, so with two rows it stays level with the
    // brand. Its height follows the scale but its width does not.
    g.accountBox =
        Rectangle{W - g.margin - boxWidth, (g.topRowHeight - 43.0f * f) * 0.5f, boxWidth, 43.0f * f};
    if (g.twoRows) {
        // The last pixel of the bar is left to the line drawn along its bottom edge: at full scale
        // the row is 100 - 50 - 1 = 49 pixels high.
        g.row = Rectangle{g.margin, 50.0f * f, W - 2.0f * g.margin, g.barHeight - 50.0f * f - 1.0f};
    } else {
        const float left = g.margin + b + g.gap;
        g.row = Rectangle{left, 0.0f, W - g.margin - boxWidth - g.gap - left, g.barHeight - 1.0f};
    }
    const bool compact = W <= 1060.0f;
    g.labelSize = (compact ? 20.416f : 22.968f) * f;
    g.glyphSize = (compact ? 24.0f : 27.0f) * f;
    g.extraWidth = std::clamp(0.02f * W, 14.0f, 34.0f);
    g.itemGap = 4.0f * f;
    return g;
}

// The news entry turns into the update entry when a version is known and the state is not 2. This
// is narrower than the test that blocks Play: states 4 and 5 without a version leave the label
// alone.
std::array<HeaderDestination, 6> HeaderDestinations(const ac::MenuViewState& view) {
    std::array<HeaderDestination, 6> list{};
    const bool relabel = !view.updateVersion.empty() && view.updateState != 2;
    for (size_t i = 0; i < list.size(); ++i) {
        const DestinationRow& row = kDestinations[i];
        const char* label = row.page == 5 && relabel ? "Mise à jour" : row.label;
        list[i] = HeaderDestination{row.page, Translate(label), row.glyph};
    }
    return list;
}

// Sub-pages light up the section they belong to: page 14 marks Play and page 11 marks Profile. A
// page that is neither mapped nor in the table, such as home (0), gives -1 and nothing is marked.
int ActiveHeaderDestination(ac::MenuPage page) {
    ac::MenuPage target = page;
    switch (page) {
    case 1: case 2: case 4: case 9: case 12: case 13: case 14: target = kPlayPage; break;
    case 6: case 11: target = kProfilePage; break;
    default: break;
    }
    for (size_t i = 0; i < kDestinations.size(); ++i) {
        if (kDestinations[i].page == target) return (int)i;
    }
    return -1;
}

std::array<Rectangle, 6> HeaderItemRects(const GlobalHeaderGeometry& g, const std::array<float, 6>& natural) {
    float sum = 0.0f;
    for (const float q : natural) sum += q;
    // The factor only shrinks, and the gaps are taken off first because they keep their size. With
    // 828.76 pixels and gaps of 4, 808.76 remain: natural widths totalling 1000 are scaled by
    // about 0.81, while a total of 700 stays as it is and leaves free space on the right. A zero
    // sum skips the division.
    const float k = sum > 0.0f ? std::min(1.0f, (g.row.width - 5.0f * g.itemGap) / sum) : 1.0f;
    std::array<Rectangle, 6> rects{};
    float x = g.row.x;
    for (size_t i = 0; i < rects.size(); ++i) {
        const float w = k * natural[i];
        rects[i] = Rectangle{x, g.row.y, w, g.row.height};
        x += w + g.itemGap;
    }
    return rects;
}

std::array<Rectangle, 6> HeaderItemsFor(const ac::MenuViewState& view, const GlobalHeaderGeometry& g) {
    const std::array<HeaderDestination, 6> list = HeaderDestinations(view);
    std::array<float, 6> natural{};
    for (size_t i = 0; i < list.size(); ++i) {
        // The text is measured with the size, weight and spacing used for drawing, then the glyph,
        // the space beside it and the padding are added. A longer translation therefore gets a
        // wider item before the common shrinking.
        natural[i] = MeasureMenuText(list[i].label, g.labelSize, true, 0.0f).x + 8.0f * g.scale + g.glyphSize +
                     g.extraWidth * g.scale;
    }
    return HeaderItemRects(g, natural);
}

}  // namespace detail


// An equipped frame is used if the player is entitled to it; otherwise the best ranked tier from
// the profile is shown. Having no player id, or no usable rating, gives -1.
int ChooseAccountFrame(const ac::MenuViewState& view) {
    const std::string& player = view.account.playerId;
    if (player.empty()) return -1;
    const ac::frame_detail::AccountFrames& record = ac::frame_detail::Account(player);
    const int e = record.equipped;
    // Frames 0 to 9 need a highest tier at least as high: with 7 equipped and 5 reached, the
    // choice falls through to the ratings.
    if (e >= 0 && e <= 9 && record.highestTier >= e) return e;
    // Frames 10 and 11 do not depend on the tier reached; they need account state 3 and the
    // administrator flag together.
    if ((e == 10 || e == 11) && view.account.accountState == 3 && view.account.isAdministrator) return e;
    // The summary must carry this player's id, or the header could show a tier earned by somebody
    // else. Ratings that are not loaded yet also give no frame.
    const std::optional<ac::PlayerProfileSummary>& summary = view.profile.summary;
    if (!summary || summary->id != player || !summary->ratingsLoaded) return -1;
    int best = -1;
    for (const ac::MatchmakingRating& rating : summary->ratings) {
        // A mode without a played match says nothing about rank, and a rating that is not finite
        // must not reach the tier conversion.
        if (rating.played <= 0 || !std::isfinite(rating.rating)) continue;
        if (rating.mode != "ranked_duel" && rating.mode != "ranked_classic") continue;
        // The better of the two ranked modes counts, so tiers 3 and 5 give 5.
        best = std::max(best, (int)ac::RankedTierOfRating(rating.rating));
    }
    return best;
}

void DrawGlobalMenuHeader(const ac::MenuViewState& view, ac::MenuActions& actions) {
    DrawGlobalMenuHeader(view, actions, false);
}

// Draws from back to front and handles the input of each control right after its registration. The
// account box comes last because the matchmaking status may take its place and end the function.
void DrawGlobalMenuHeader(const ac::MenuViewState& view, ac::MenuActions& actions, bool requestCurrent) {
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const bool wide = detail::WideAccountBox(view);
    const bool publicPlay = detail::PublicPlayAllowed(view);
    const bool blocked = detail::UpdateOffered(view);
    const detail::GlobalHeaderGeometry g = detail::ResolveGlobalHeaderGeometry(W, H, wide);
    const float f = g.scale;

    GradientV(Rectangle{0.0f, 0.0f, W, g.barHeight}, kBarTop, kBarBottom);
    DrawRectangleRec(Rectangle{0.0f, g.barHeight - 1.0f, W, 1.0f}, hub_style::Outline);

    DrawMenuBrand(g.brand, WHITE);
    // The returned index links the rectangle to focus and acceptance below, so registration has to
    // come before both queries.
    const int brand = RegisterMenuControl(g.brand, true, false);
    if (MenuControlFocused(brand)) {
        DrawUiLine(Vector2{g.margin, g.topRowHeight - 2.0f}, Vector2{g.margin + g.brand.width, g.topRowHeight - 2.0f},
                   2.0f, menu_style::Focus);
    }
    if (IsWidgetClicked(g.brand) || MenuControlAccepted(brand)) {
        PlayUiClick();
        actions.requestedPage = 0;
    }

    const std::array<detail::HeaderDestination, 6> list = detail::HeaderDestinations(view);
    // Built from the same view and geometry as the list, so position i means the same destination
    // in both arrays.
    const std::array<Rectangle, 6> items = detail::HeaderItemsFor(view, g);
    const int active = detail::ActiveHeaderDestination(view.currentPage);

    for (size_t i = 0; i < list.size(); ++i) {
        const detail::HeaderDestination& entry = list[i];
        const Rectangle r = items[i];
        const bool isActive = (int)i == active;
        const bool isBlocked = entry.page == kPlayPage && blocked;
        // A blocked Play entry is still registered, but as disabled, so the number and order of
        // the destination controls do not change with the update state.
        const int index = RegisterMenuControl(r, !isBlocked, false);
        const bool focused = MenuControlFocused(index);
        Color ink = hub_style::Quiet;
        bool background = false, hoverBackground = false, underline = false;
        // Blocking comes before hover and focus, so a blocked entry does not react to them. If the
        // player is already in that section it keeps the active look, so the current place stays
        // marked.
        if (isBlocked) {
            if (isActive) {
                ink = kActiveInk;
                background = underline = true;
            } else {
                ink = kBlockedInk;
            }
        } else if (isActive) {
            ink = kActiveInk;
            background = underline = true;
        } else if (IsWidgetHovered(r) || focused) {
            hoverBackground = true;
            underline = focused;
        }
        if (background) GradientV(r, kActiveTop, kActiveBottom);
        if (hoverBackground) GradientV(r, kActiveTop, hub_style::Surface);

        const float G = g.glyphSize;
        // Below this width a label would be squeezed too far to read, so the glyph stands alone in
        // the centre.
        if (r.width < 46.0f * f) {
            DrawHubMark(entry.glyph, Rectangle{r.x + (r.width - G) * 0.5f, r.y + (r.height - G) * 0.5f, G, G}, ink);
        } else {
            // Eight pixels separate glyph and label and four stay free. A 100-pixel item with a
            // 27-pixel glyph leaves 61 for the text, and the floor of 1 keeps the size below
            // positive.
            const float room = std::max(r.width - G - 8.0f - 4.0f, 1.0f);
            const float measured = MeasureMenuText(entry.label, g.labelSize, true, 0.0f).x;
            float size = g.labelSize, labelWidth = measured;
            if (measured > room) {
                // Text width is taken as proportional to its size: a label measuring 122 in a room
                // of 61 is drawn at half size. The room then stands in for a second measurement
                // when the pair is centred.
                size = g.labelSize * room / measured;
                labelWidth = room;
            }
            const float glyphX = r.x + (r.width - G - 8.0f - labelWidth) * 0.5f;
            DrawHubMark(entry.glyph, Rectangle{glyphX, r.y + (r.height - G) * 0.5f, G, G}, ink);
            DrawMenuText(entry.label, Vector2{glyphX + G + 8.0f, r.y + (r.height - size) * 0.5f}, size, ink, true,
                         false, 0.0f);
        }
        if (underline) {
            DrawRectangleRec(Rectangle{r.x + 9.0f, r.y + r.height - 3.0f, r.width - 18.0f, 3.0f},
                             focused ? menu_style::Focus : kUnderline);
        }
        // Skips the click sound and the request for a blocked entry even when the pointer clicks
        // on it.
        if (isBlocked) continue;
        if (IsWidgetClicked(r) || MenuControlAccepted(index)) {
            PlayUiClick();
            // The click sound has already played, so choosing the current page is still audible
            // without requesting it again, unless the caller wants that request.
            if (requestCurrent || entry.page != view.currentPage) {
                // Without public play, Play leads to page 0, the one the brand opens, and Profile
                // to page 6, the same target as the account box in that case.
                if (!publicPlay && entry.page == kPlayPage) {
                    actions.requestedPage = 0;
                } else if (!publicPlay && entry.page == kProfilePage) {
                    actions.requestedPage = 6;
                } else {
                    actions.requestedPage = entry.page;
                }
            }
        }
    }

    const Rectangle box = g.accountBox;
    // Evaluated left to right: the status is not drawn at all without public play. When it is
    // shown, the account box is neither registered nor drawn, so two controls do not compete for
    // one rectangle.
    if (publicPlay && DrawMatchmakingHeaderStatus(view, actions, box, 0.54f * f)) return;
    const int boxIndex = RegisterMenuControl(box, true, false);
    const bool boxFocused = MenuControlFocused(boxIndex);
    Modifier m;
    m.fill = kBoxFill;
    m.fillEnd = kBoxFillEnd;
    m.gradientAngle = 130.0f;
    const Color border = boxFocused ? menu_style::Focus : kBoxBorder;
    const float borderWidth = boxFocused ? 2.0f : 1.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {borderWidth, borderWidth, borderWidth, borderWidth};
    m.radii = {5.0f, 5.0f, 5.0f, 5.0f};
    DrawSdfBox(box, m, false);

    const int frame = ChooseAccountFrame(view);
    if (frame >= 0) {
        // Portrait and frame share a centre, 22.5 across and 21.5 down from the box's corner, so
        // moving one means moving the other. Without a frame the portrait grows from 23 to 30
        // pixels.
        DrawRobotPortrait(Rectangle{box.x + 11.0f, box.y + 10.0f, 23.0f, 23.0f}, view.equipped);
        DrawRankFrame(Rectangle{box.x + 2.0f, box.y + 1.0f, 41.0f, 41.0f}, frame);
    } else {
        DrawRobotPortrait(Rectangle{box.x + 6.0f, box.y + 6.0f, 30.0f, 30.0f}, view.equipped);
    }
    // The name starts 45 pixels in. In the wide box it gets 185 - 128 = 57 pixels and ends 4
    // before the separator; in the narrow one it gets 62 and ends 8 before the edge.
    DrawMenuTextFitted(PilotName(view),
                       Rectangle{box.x + 45.0f, box.y, box.width - (wide ? 128.0f : 53.0f), box.height}, 19.0f,
                       hub_style::Label, true);
    if (wide) {
        DrawRectangleRec(Rectangle{box.x + box.width - 79.0f, box.y + 10.0f, 1.0f, box.height - 20.0f},
                         hub_style::Outline);
        DrawHubMark(6, Rectangle{box.x + box.width - 72.0f, box.y + (box.height - 19.0f) * 0.5f, 19.0f, 19.0f}, WHITE);
        // The credit mark beside it names the currency: in 45 pixels the
        // currency's word left the figure too small to read in every
        // language, and smaller still where the word is long ("Esquirlas").
        // The figure is the wallet as the services hold it: a match's
        // credits are written with its result, so a first match the player
        // left still reads 0 while it is assigned; the client reads the shop
        // again once the service stops assigning it.
        const std::string balance = shop::FormatShopBalanceFigure(view, view.shop.balance);
        // The figure starts 4 pixels after the credit mark and ends 4 before the box's edge; the
        // fitted drawing has to keep long balances within these 45 pixels.
        DrawMenuTextFitted(balance.c_str(), Rectangle{box.x + box.width - 49.0f, box.y, 45.0f, box.height}, 22.0f,
                           hub_style::Gold, true);
    }
    if (IsWidgetClicked(box) || MenuControlAccepted(boxIndex)) {
        PlayUiClick();
        actions.requestedPage = publicPlay ? kProfilePage : 6;
    }
}

}  // namespace infra::ui
