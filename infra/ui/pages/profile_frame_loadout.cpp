/*
 * Lays out and runs the panel where a pilot picks the frame round their portrait: a large preview,
 * then a grid whose first tile follows the current rank and whose others are fixed tiers. Each
 * draw resolves the boxes, reads the account's record, derives the choice in force and then
 * handles the tiles. A click goes to Choose, which checks and saves before it changes the record,
 * so the preview, already drawn, follows on the next draw. The resulting message is kept between
 * draws and dropped when the account changes.
 */
#include "infra/ui/pages/profile_frame_loadout.h"

#include <algorithm>
#include <string>

#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

#include "infra/draw/sdf_box.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"

namespace infra::ui {

namespace ac = application::client;
using ac::i18n::Translate;

namespace detail {

// Works in the largest centred square of r and paints from back to front: dark tile, portrait,
// then the frame over both. A negative tier stands for no rank and gets a plain ring instead.
void FacedFrame(Rectangle r, int tier, const application::CosmeticLoadout& loadout) {
    const float m = std::min(r.width, r.height);
    if (!(m > 0.0f)) return;  // boxes without area draw nothing
    const float sx = r.x + (r.width - m) / 2, sy = r.y + (r.height - m) / 2;

    const Rectangle tile{sx + 0.21f * m, sy + 0.21f * m, 0.58f * m, 0.58f * m};
    Modifier face;
    face.fill = Color{38, 52, 60, 255};
    face.fillEnd = Color{18, 26, 31, 255};
    face.gradientAngle = 0;
    face.radii = {0.04f * m, 0.04f * m, 0.04f * m, 0.04f * m};
    DrawSdfBox(tile, face, false);
    DrawRobotPortrait(tile, loadout);

    if (tier >= 0) {
        DrawRankFrame(r, tier);
        return;
    }
    // The ring starts at 0.19 of the side and the tile at 0.21, so a width of 0.02 just fills the
    // space between them: from 19 to 21 on a side of 100. Small boxes keep one pixel.
    const float width = std::max(0.02f * m, 1.0f);
    Modifier ring;
    ring.borderTop = ring.borderRight = ring.borderBottom = ring.borderLeft = hub_style::Outline;
    ring.borderWidths = {width, width, width, width};
    ring.radii = {0.05f * m, 0.05f * m, 0.05f * m, 0.05f * m};
    DrawSdfBox(Rectangle{sx + 0.19f * m, sy + 0.19f * m, 0.62f * m, 0.62f * m}, ring, false);
}

}  // namespace detail

namespace {

constexpr Color kLockedInk{255, 170, 150, 255};

// Whose message the panel shows, and which: 0 none, 1 the frame is locked,
// 2 the choice was refused.
std::string statusAccount;
// One value serves every draw of the panel. Choose sets it, and a later valid choice or a change
// of account returns it to 0.
int status = 0;

// Tiers 0 to 9 index the ranked table; 10 and 11 lie outside it and are named here. Any other
// number, such as the -1 used without an account, reads as no rank.
std::string TierName(int tier) {
    if (tier >= 0 && tier <= 9) return Translate(ac::RankedTiers[static_cast<size_t>(tier)].label);
    if (tier == 10) return Translate("Obsidienne");
    if (tier == 11) return Translate("Porcelaine");
    return Translate("Aucun rang");
}

bool Administrator(const ac::MenuViewState& view) {
    return view.account.accountState == 3 && view.account.isAdministrator;
}

// The tile's box in its state's colours.
void TileBox(Rectangle rect, bool focused, bool chosen, bool hovered) {
    constexpr Color warmStart{65, 57, 44, 255}, warmEnd{51, 48, 40, 255};
    constexpr Color coolStart{41, 55, 62, 255}, coolEnd{32, 46, 53, 255};
    Color start = coolStart, end = coolEnd, border{61, 77, 85, 255};
    float width = 1;
    // Focus wins over chosen, and chosen over hovered. A focused tile keeps the warm fill if it is
    // also the chosen one, so the current choice stays recognisable under the focus border.
    if (focused) {
        start = chosen ? warmStart : coolStart;
        end = chosen ? warmEnd : coolEnd;
        border = Color{255, 242, 220, 255};
        width = 2;
    } else if (chosen) {
        start = warmStart;
        end = warmEnd;
        border = Color{228, 187, 117, 255};
        width = 2;
    } else if (hovered) {
        border = Color{166, 208, 210, 255};
    }
    Modifier m;
    m.fill = start;
    m.fillEnd = end;
    m.gradientAngle = 145;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {4, 4, 4, 4};
    DrawSdfBox(rect, m, false);
}

// The choice of tier z (-2 automatic) for the record, or the message why not.
void Choose(const ac::MenuViewState& view, ac::frame_detail::AccountFrames& record, int z, bool unlocked) {
    const std::string& id = view.account.playerId;
    // Checked first, so a locked tier gets the message on how to earn it rather than the general
    // refusal.
    if (!unlocked) {
        status = 1;
        return;
    }
    // Tests the request against the account itself. The automatic tile counts as unlocked even
    // without an account, so an empty id does reach this point and is refused here.
    if (id.empty() || ((z == 10 || z == 11) && !Administrator(view)) || (z >= 0 && z <= 9 && z > record.highestTier)) {
        status = 2;
        return;
    }
    // Choosing what is already stored clears the message without a save or a new revision.
    if (z == record.equipped) {
        status = 0;
        return;
    }
    // Saving comes before the record changes, so a failed save leaves the old choice and revision
    // in place. With no save function set, the choice is changed in memory alone.
    const auto& save = ac::frame_detail::Data().saveEquipped;
    if (save && !save(id, z)) {
        status = 2;
        return;
    }
    record.equipped = z;
    ++record.revision;
    status = 0;
}

}  // namespace

ProfileFrameLoadoutLayout ResolveProfileFrameLoadoutLayout(Rectangle area, int count) {
    ProfileFrameLoadoutLayout layout;
    const float x = area.x, y = area.y, w = area.width;
    // The preview takes 36% of the width, between 96 and 168. A width of 400 gives 144, which
    // leaves 400 - 144 - 14 = 242 for the text beside it.
    const float f = std::clamp(0.36f * w, 96.0f, 168.0f);
    const float L = std::max(w - f - 14, 1.0f);
    layout.title = Rectangle{x, y, 0.68f * w, 21};
    layout.status = Rectangle{x + 0.67f * w, y + 3, 0.33f * w, 17};
    layout.preview = Rectangle{x, y + 33, f, f};
    layout.line1 = Rectangle{x + f + 14, y + 47, L, 15};
    layout.line2 = Rectangle{x + f + 14, y + 67, L, 30};
    layout.line3 = Rectangle{x + f + 14, y + 103, L, 18};
    // Subtracting 94 ends the paragraph level with the preview's bottom: for a preview of 144, 127
    // + 50 = 33 + 144. At least 18 is kept for a line of text.
    layout.paragraph = Rectangle{x + f + 14, y + 127, L, std::max(f - 94, 18.0f)};
    // Each column counts 98, a tile of 92 and a space of 6, within 3 to 6 columns. A width of 400
    // gives 406 / 98 = 4 columns, whose tiles then stretch to (400 - 18) / 4 = 95.5.
    const int C = std::clamp(static_cast<int>((w + 6) / 98), 3, 6);
    const float V = (w - 6.0f * static_cast<float>(C - 1)) / static_cast<float>(C);
    const float T = y + 33 + f + 18;
    const int n = std::clamp(count, 0, 13);
    for (int i = 0; i < n; ++i) {
        layout.tiles.push_back(Rectangle{x + static_cast<float>(i % C) * (V + 6), T + static_cast<float>(i / C) * 110, V, 104});
    }
    // Finds the last row by the last tile's index: 11 tiles in 4 columns give 10 / 4 = 2, two
    // steps of 110 below the first. A count of 0 still reserves one row.
    const float lastTop = T + static_cast<float>(std::clamp(n - 1, 0, 12) / C) * 110;
    layout.footer = Rectangle{x, lastTop + 104 + 10, w, 20};
    layout.contentHeight = layout.footer.y + layout.footer.height - y;
    layout.columns = C;
    return layout;
}

float DrawProfileFrameLoadout(const ac::MenuViewState& view, Rectangle area, const application::CosmeticLoadout& loadout,
                              float) {
    const std::string& id = view.account.playerId;
    // The message belongs to the previous account, so it is cleared before anything is drawn for
    // the new one.
    if (id != statusAccount) {
        status = 0;
        statusAccount = id;
    }
    const int automatic = id.empty() ? -1 : AutomaticProfileFrameTier(view);
    // The automatic tile plus tiers 0 to 9 makes 11; administrators also get 10 and 11, which
    // makes 13.
    const int count = Administrator(view) ? 13 : 11;
    const ProfileFrameLoadoutLayout layout = ResolveProfileFrameLoadoutLayout(area, count);

    ac::frame_detail::AccountFrames& record = ac::frame_detail::Account(id);
    const int e = record.equipped;
    // The stored tier is checked again on each draw. With 7 stored and a highest tier of 5, the
    // panel falls back to the automatic choice but leaves the record as it is.
    const bool valid = !id.empty() && ((e >= 0 && e <= 9 && e <= record.highestTier) ||
                                       ((e == 10 || e == 11) && Administrator(view)));
    const int choice = valid ? e : -2;
    // choice marks the tile and may be -2, while shown is the tier really drawn. Keep them apart,
    // or the automatic tile could not be told from the same tier picked by hand.
    const int shown = choice != -2 ? choice : automatic;
    // Tiers count from 0, so a highest tier of 3 means 4 unlocked and -1 means none.
    const int unlockedTiers = id.empty() ? 0 : std::clamp(record.highestTier + 1, 0, 10);

    const std::string counter = std::to_string(unlockedTiers) + " / 10" + Translate(" débloqués");
    DrawMenuTextFitted(Translate("Cadre de profil"), layout.title, 26.796f, hub_style::Label, true);
    DrawMenuTextFitted(counter.c_str(), layout.status, 14.064f, hub_style::Quiet, false);

    Modifier preview;
    preview.fill = Color{41, 55, 62, 255};
    preview.fillEnd = Color{26, 37, 43, 255};
    preview.gradientAngle = 145;
    preview.borderTop = preview.borderRight = preview.borderBottom = preview.borderLeft = Color{61, 77, 85, 255};
    preview.borderWidths = {1, 1, 1, 1};
    preview.radii = {6, 6, 6, 6};
    DrawSdfBox(layout.preview, preview, false);
    const Rectangle p = layout.preview;
    detail::FacedFrame(Rectangle{p.x + 4, p.y + 4, p.width - 8, p.height - 8}, shown, loadout);
    DrawMenuTextFitted(TierName(shown).c_str(), layout.line2, 26, hub_style::Label, true);
    if (choice == -2) DrawMenuTextFitted(Translate("Rang actuel"), layout.line3, 15, hub_style::Gold, false);

    const FrameContext& frame = GetFrameContext();
    const char* hint = nullptr;
    for (size_t i = 0; i < layout.tiles.size(); ++i) {
        const Rectangle tile = layout.tiles[i];
        const int z = i == 0 ? -2 : static_cast<int>(i) - 1;
        // Done before the visibility test, so tiles scrolled out of view stay registered and the
        // order of controls does not shift with scrolling.
        const int control = RegisterMenuControl(tile, true, false);
        if (frame.visibleActive && !CheckCollisionRecs(tile, frame.visible)) continue;
        const bool unlocked = z == -2 || (z <= 9 && !id.empty() && z <= record.highestTier) ||
                              (z >= 10 && !id.empty() && Administrator(view));
        const bool chosen = z == choice;
        const bool focused = MenuControlFocused(control);
        const bool hovered = IsWidgetHovered(tile);
        TileBox(tile, focused, chosen, hovered);
        const float F = std::min(tile.width - 8, 70.0f);
        const Rectangle square{tile.x + (tile.width - F) / 2, tile.y + 4, F, F};
        detail::FacedFrame(square, z == -2 ? automatic : z, loadout);
        if (!unlocked) {
            Modifier veil;
            veil.fill = veil.fillEnd = Color{14, 20, 24, 168};
            veil.radii = {4, 4, 4, 4};
            DrawSdfBox(square, veil, false);
            DrawMenuIcon(MenuIcon::Lock, Rectangle{square.x + F / 2 - 8, square.y + F / 2 - 8, 16, 16}, hub_style::Label);
        }
        if (z == -2) {
            DrawHubMark(3, Rectangle{tile.x + 5, tile.y + 5, 14, 14}, choice == -2 ? hub_style::Gold : hub_style::Quiet);
        }
        const std::string label = z == -2 ? std::string(Translate("Rang actuel")) : TierName(z);
        float size = 17.864f;
        const float measured = MeasureMenuText(label.c_str(), size, true, 0.025f).x;
        // Shrinks a long label in proportion: 100 measured in 87.5 of room scales the size by
        // 0.875. The text is then measured again, since centring needs the final width.
        if (measured > tile.width - 8) size *= (tile.width - 8) / measured;
        const float width = MeasureMenuText(label.c_str(), size, true, 0.025f).x;
        const float band = square.y + F + 8;
        DrawMenuText(label.c_str(), Vector2{tile.x + (tile.width - width) / 2, band + (24 - size) / 2}, size,
                     chosen ? hub_style::Gold : unlocked ? hub_style::Label : hub_style::Quiet, true, false, 0.025f);
        if (!unlocked && (focused || hovered)) hint = Translate("Atteins ce rang en partie classée pour le débloquer.");
        // A locked tile still passes the click on, so that Choose can set its message; the tile
        // already chosen ignores it.
        if ((IsWidgetClicked(tile) || MenuControlAccepted(control)) && !chosen) {
            PlayUiClick();
            Choose(view, record, z, unlocked);
        }
    }

    // A hint for a locked tile under focus or pointer replaces the stored message for that draw,
    // without clearing it.
    if (hint != nullptr) {
        MenuParagraph(hint, layout.paragraph, 13, hub_style::Quiet);
    } else if (status == 1 || status == 2) {
        DrawMenuTextFitted(Translate(status == 1 ? "Atteins ce rang en partie classée pour le débloquer."
                                                 : "Choix impossible pour le moment."),
                           layout.footer, 13, kLockedInk, false);
    }
    // This is the y of the panel's bottom edge, area.y included, and not a height like the
    // layout's contentHeight.
    return layout.footer.y + layout.footer.height;
}

}  // namespace infra::ui
