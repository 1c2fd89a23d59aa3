// The shop page: the catalogue in the page shell, or an opened offer as a
// modal panel over the dimmed, inert catalogue. The page decides whose shop
// state it keeps, what entering and leaving forget, how another page's
// request opens an offer, and what the back input closes first.
#include "infra/ui/pages/shop_screen.h"

#include <algorithm>
#include <cmath>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/robot/robot_preview.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/pages/shop_catalog_page.h"
#include "infra/ui/pages/shop_offer.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace ac = application::client;
using application::client::i18n::Translate;
using shop::Interaction;

namespace {

// Besides naming this page, it works as a signal: while a detail or checkout is open, a request
// for this page means "close one level", not "go there".
constexpr int kShopPage = 15;
// Alpha 227 of 255 lets about 11% of the catalogue show through.
constexpr Color kScrim{7, 11, 14, 227};
constexpr Color kPanelFill{27, 40, 46, 255};
constexpr Color kPanelBorder{113, 133, 141, 255};
constexpr Color kCloseFill{26, 37, 43, 245};
constexpr Color kCloseBorder{116, 134, 142, 255};

Modifier Box(Color fill, Color border, float radius) {
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {1, 1, 1, 1};
    m.radii = {radius, radius, radius, radius};
    return m;
}

// The result also indexes selected_offer_ids; a kind not listed here lands in category 0.
int CategoryOfKind(std::string_view kind) {
    if (kind == "weapon_skin") return 1;
    if (kind == "aura") return 2;
    if (kind == "munition") return 3;
    if (kind == "pack") return 4;
    return 0;
}

// The empty offer id is what marks the checkout as closed.
void CloseCheckout(Interaction& in) {
    in.checkout_offer_id.clear();
    in.checkout_price = -1;
    in.checkout_focus_request = false;
}

// Resets what belongs to one opening of the detail. The category, the selections, the pending
// request and return_on_back survive, which the entry step and Leave rely on.
void ForgetDetail(Interaction& in) {
    in.detail_scroll = shop::Scroll{};
    in.page_focus_request = false;
    in.detail_focus_request = false;
    in.opened_from_outside = false;
    in.detail_open = false;
    CloseCheckout(in);
}

// Closes the checkout, else the detail.
void BackOneLevel(ac::MenuActions& actions, Interaction& in) {
    // Drops a page change asked for by the same input, so closing a level does not also leave the
    // shop.
    actions.requestedPage = -1;
    // The press is used up here; otherwise a control handled later in the frame could take it as
    // its own.
    MenuInteractionState().accepted = false;
    if (!in.checkout_offer_id.empty()) {
        CloseCheckout(in);
        in.detail_focus_request = true;
        return;
    }
    in.detail_open = false;
    in.focus_return = true;
}

// Leaves for the page that asked for an offer; otherwise the menu's own back
// handling takes the input.
void Leave(const ac::MenuViewState& view, ac::MenuActions& actions, const Interaction& in) {
    if (!in.return_on_back) return;
    // Without a recorded return page the equipment page is the fallback.
    actions.requestedPage = view.returnPageKnown ? view.returnPage : ac::kEquipmentPage;
    actions.backConsumed = true;
    actions.backNavigation = true;
    MenuInteractionState().accepted = false;
}

const ac::ShopOfferView* FindOffer(const std::vector<const ac::ShopOfferView*>& offers, const std::string& id) {
    for (const ac::ShopOfferView* offer : offers) {
        if (offer->id == id) return offer;
    }
    return nullptr;
}

// Draws the title and a link to the equipment page, with the player's robot to the right on wide
// content, below on tall content, and left out when neither has room.
void EmptyState(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle content, float s) {
    const float W = (float)view.screenWidth, H = (float)view.screenHeight;
    const float cx = content.x, cy = content.y, cw = content.width, ch = content.height;
    const bool wide = cw >= 680 * s && ch >= 202 * s;
    const float t = std::min(0.26f * ch, 55 * s);
    // Block height is title, 19 s gap and 45 s link. With s = 1 and ch = 400, t = 55 and b = 119,
    // so the wide layout starts the text at 281 * 0.36, about 101.
    const float b = t + 45 * s + 19 * s;
    bool robot = wide;
    float top = std::max(0.0f, (ch - b) * 0.36f);
    // Narrow content needs room under the text: with s = 1 and b = 119 the robot appears from ch =
    // 283, where its area is 283 - 13 - 119 - 18 = 133 high.
    if (!wide && ch >= 164 * s + b) {
        robot = true;
        top = 13 * s;
    }
    const float m = std::min(0.045f * cw, 32 * s);
    const float tw = (wide ? 0.55f * cw : cw) - 2 * m;
    const char* title = Translate("Aucune offre pour le moment");
    DrawMenuTextFitted(title, Rectangle{cx + m, cy + top, tw, t}, 0.85f * t, Color{243, 245, 250, 255}, true, true);
    const float blockBottom = cy + top + b;
    if (robot) {
        float areaTop = 0, a = 0, left = 0;
        if (wide) {
            a = std::min(ch, 360 * s);
            areaTop = cy + (ch - a) * 0.25f;
            left = cx + 0.56f * cw;
        } else {
            areaTop = blockBottom + 18 * s;
            a = std::min(cy + ch - areaTop, 360 * s);
            left = cx + m;
        }
        const float aw = cx + cw - m - left;
        const float h = a - 24 * s;
        // The tighter of height and width decides the robot's size, with 8% kept free.
        const float R = 0.92f * std::min(h / 64, aw / 70);
        float x = left + 0.56f * aw;
        float y = areaTop + 0.8f * h;
        const Texture2D& wallpaper = render_internal::GetRenderState().assets.mainMenu.homeArtwork;
        if (wallpaper.id != 0 && wallpaper.width > 0 && wallpaper.height > 0) {
            // Stands on the wallpaper's ground spot, the wallpaper fitted as the home page fits it.
            const float k = std::max(H / (float)wallpaper.height, W / (float)wallpaper.width);
            const float iw = std::max((float)wallpaper.width * k, W), ih = std::max((float)wallpaper.height * k, H);
            float ox = (W - iw) / 2;
            // If the ground spot falls right of 82% of the screen, the wallpaper slides left. With
            // W = 1000 and iw = 1400, ox starts at -200 and the spot at about 907; ox becomes
            // about -287 and the spot 820. The clamp below keeps the wallpaper covering the full
            // width.
            const float excess = ox + 0.79066986f * iw - 0.82f * W;
            if (excess > 0) ox -= excess;
            ox = std::clamp(ox, W - iw, 0.0f);
            // The right limit is applied last, so it wins when the area is too narrow for both
            // limits.
            x = std::min(left + aw - 14 * R, std::max(left + 40 * R, ox + 0.79066986f * iw));
            // The lower limit stays 35 s above the content's bottom, which is exactly the label's
            // 11 s offset plus its 24 s height.
            y = std::min(std::max((H - ih) / 2 + 0.77470773f * ih, areaTop + 39 * R), cy + ch - 24 * s - 11 * s);
        }
        // Only a degenerate scale leaves the area no room; a robot of no size is not drawn.
        if (R > 0.0f) {
            DrawEllipse((int)x, (int)(y + 0.5f * R), 11 * R, 1.7f * R, Color{0, 0, 0, 102});
            // Reduced motion passes a constant time of 0 instead of the running clock.
            DrawGroundedMenuRobot(Vector2{x, y}, R, view.equipped, view.reduceMenuMotion ? 0.0 : GetTime(), 0.0f);
            const char* label = Translate("Équipement actuel");
            const float lw = std::min(MeasureMenuText(label, 19 * s, false, 0.025f).x + 1, aw);
            DrawMenuTextFitted(label, Rectangle{x - lw / 2, y + 11 * s, lw, 24 * s}, 19 * s, Color{179, 190, 208, 255},
                               false);
        }
    }
    if (PageTextLink(Rectangle{cx + m, blockBottom - 45 * s, std::min(240 * s, tw), 45 * s},
                     Translate("Voir mon équipement"), MenuIcon::Bot, s, false, true, false)) {
        // The equipment page must not be recorded as its own return page, or going back would lead
        // nowhere.
        if (view.currentPage != ac::kEquipmentPage) {
            view.returnPage = view.currentPage;
            view.returnPageKnown = true;
        }
        actions.requestedPage = ac::kEquipmentPage;
    }
}

}  // namespace

namespace shop::detail {

void DrawShopEmptyState(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle content, float scale) {
    EmptyState(view, actions, content, scale);
}

// Centres the panel and splits it from the screen size alone. For 1280 by 720 it is 820 by 384 at
// (230, 168), with the close button at (1009, 177) and the artwork taking 47.8% of the inner
// width.
ShopPanel ResolveShopPanel(float W, float H) {
    ShopPanel p;
    float pw = W - 32;
    float limit = 384;
    // Screens up to 33 pixels wide keep a panel width of 1 rather than zero or less.
    if (pw <= 1) {
        pw = 1;
        limit = 424;
    } else if (pw < 820) {
        // Below 590 there is no picture column, so the panel may grow to 424 for the artwork drawn
        // inline.
        limit = pw < 590 ? 424.0f : 384.0f;
    } else {
        pw = 820;
    }
    const float ph = std::min(limit, H - 40);
    p.panel = Rectangle{(W - pw) / 2, (H - ph) / 2, pw, ph};
    p.close = Rectangle{p.panel.x + pw - 41, p.panel.y + 9, 32, 32};
    const float margin = std::clamp(0.015f * W, 12.0f, 22.0f);
    p.wide = pw >= 590;
    if (p.wide) {
        p.art = Rectangle{p.panel.x + 1, p.panel.y + 1, (pw - 2) * 0.478f, ph - 2};
        const float x = p.art.x + p.art.width + margin;
        p.body = Rectangle{x, p.panel.y + 37, p.panel.x + pw - margin - x, ph - 48};
    } else {
        // The body starts 37 below the panel's top and, being ph - 48 high, ends 11 above its
        // bottom.
        p.body = Rectangle{p.panel.x + margin, p.panel.y + 37, pw - 2 * margin, ph - 48};
    }
    return p;
}

}  // namespace shop::detail

// Runs one frame in a fixed order: settle the state, begin the frame, handle back and close, then
// draw from what is left open. Input is settled before drawing, so a level closed this frame is
// not drawn again.
void DrawShopScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    Interaction& in = shop::ShopInteraction();
    MenuInteraction& menu = MenuInteractionState();
    const float W = (float)view.screenWidth, H = (float)view.screenHeight;

    // 1. Owner.
    if (in.account_id != view.account.playerId) {
        in = Interaction{};
        // Set after the reset, which wiped it. A change of player also drops the selections, the
        // checkout and a pending request.
        in.account_id = view.account.playerId;
    }
    // 2. Entering keeps the category, the selections and the offsets.
    if (menu.menuId != kShopPage) {
        // Must run before the request step below, which sets detail_open and opened_from_outside
        // that this call would clear again.
        ForgetDetail(in);
        // Ends a drag left over from the last visit while its offset stays.
        for (shop::Scroll& scroll : in.category_scrolls) scroll.dragging = false;
        // Read before the request step empties the id; it decides for the whole visit whether back
        // returns to the asking page.
        in.return_on_back = !in.pending_offer_id.empty();
    }
    // 3. A request from another page, once the shop is read.
    if (view.shop.loaded && !in.pending_offer_id.empty()) {
        for (const ac::ShopOfferView& offer : view.shop.offers) {
            if (offer.id != in.pending_offer_id || offer.items.empty()) continue;
            in.category = CategoryOfKind(shop::OfferKind(offer));
            in.selected_offer_ids[(size_t)in.category] = offer.id;
            in.detail_open = true;
            in.opened_from_outside = true;
            in.page_focus_request = true;
            break;
        }
        // Cleared even when no offer matched or the match has no items, so the page then shows the
        // catalogue instead of retrying. While the shop is not loaded the request stays pending.
        in.pending_offer_id.clear();
    }
    // 4 and 5.
    const bool inner = !in.checkout_offer_id.empty() || (in.detail_open && !in.opened_from_outside);
    // A detail opened by another page, without a checkout, does not count as inner: back then
    // leaves for that page instead of uncovering the catalogue.
    const ac::MenuPage returnPage = in.return_on_back ? ac::kEquipmentPage : 0;
    const shop::detail::ShopPanel panel = shop::detail::ResolveShopPanel(W, H);
    const bool back = view.input.back;

    // 6 and 7. The frame, and what the close and back inputs close.
    const bool detailMode = in.detail_open;
    // detailMode is taken before input is handled, because closing clears detail_open while the
    // frame must still end the way it began.
    PageLayout layout{};
    int close = -1;
    if (detailMode) {
        layout = ResolveHubPageLayout(W, H);
        BeginDrawing();
        DrawHubBackdrop(W, H, layout.scale);
        BeginMenuFrame(view);
        BeginModernMenu(view, kShopPage);
        if (in.page_focus_request) {
            // The next control registered gets this index, and that is the close button below.
            // Clearing accepted keeps the press that opened the offer from closing it at once.
            menu.focusIndex = menu.controlCount;
            menu.accepted = false;
            menu.navigated = menu.focusShown;
            in.page_focus_request = false;
        }
        close = RegisterMenuControl(panel.close, true, false);
        bool closing = back;
        if (IsWidgetClicked(panel.close) || MenuControlAccepted(close)) {
            PlayUiClick();
            closing = true;
        }
        if (closing) {
            if (inner) {
                // Consumed only for a real back input; a click on the close button leaves it
                // false.
                actions.backConsumed = back;
                BackOneLevel(actions, in);
            } else {
                Leave(view, actions, in);
            }
        } else if (inner && actions.requestedPage == kShopPage) {
            // The frame's own navigation asked for the shop while a level is open, so it closes
            // that level.
            actions.backConsumed = false;
            BackOneLevel(actions, in);
        }
    } else {
        // With a level open the shell gets the shop itself as its return page, and the branch
        // below turns that request into closing the level.
        layout = BeginPageShell(view, Translate("Boutique"), 0, actions, true, inner ? kShopPage : returnPage, true);
        if (inner) {
            if (back) {
                actions.backConsumed = true;
                BackOneLevel(actions, in);
            } else if (actions.requestedPage == kShopPage) {
                actions.backConsumed = false;
                BackOneLevel(actions, in);
            }
        } else if (back) {
            Leave(view, actions, in);
        }
    }
    // 8.
    if (actions.requestedPage >= 0 && actions.requestedPage != kShopPage) in.pending_offer_id.clear();

    // 9. The catalogue, or the empty state.
    const float s = layout.scale;
    const Rectangle content = PageContentWithoutSidebar(layout);
    const std::vector<const ac::ShopOfferView*> offers = shop::Catalog(view.shop);
    // Ends the frame as it was begun, the empty state included: a detail frame has no page shell to close.
    const auto finish = [&] {
        // Checked after drawing, so page changes asked for by the catalogue, the detail or the
        // empty state count too, and the shop is not left with an open offer.
        if (actions.requestedPage >= 0 && actions.requestedPage != kShopPage) {
            CloseCheckout(in);
            in.detail_open = false;
        }
        if (detailMode) {
            EndModernMenu();
            EndFrame();
            EndDrawing();
        } else {
            EndPageShell(nullptr);
        }
    };
    if (offers.empty()) {
        // The offers can vanish while a detail is open; its state goes, but finish still ends the
        // detail frame because detailMode is unchanged.
        in.category = 0;
        ForgetDetail(in);
        EmptyState(view, actions, content, s);
        finish();
        return;
    }

    // 10. The selection falls back to the category's first offer.
    const size_t category = (size_t)std::clamp(in.category, 0, shop::kCategoryCount - 1);
    // Writes the clamped value back, so an out-of-range category does not persist.
    in.category = (int)category;
    const ac::ShopOfferView* selected = FindOffer(offers, in.selected_offer_ids[category]);
    // The selected offer is gone or was never set. The pointer stays null for this frame, which
    // draws the plain catalogue; the new id is looked up on the next one.
    if (selected == nullptr) {
        ForgetDetail(in);
        // Cleared first so that a category without offers ends with no selection instead of a
        // stale id.
        in.selected_offer_ids[category].clear();
        for (const ac::ShopOfferView* offer : offers) {
            if (shop::OfferInCategory((int)category, *offer)) {
                in.selected_offer_ids[category] = offer->id;
                break;
            }
        }
    }

    // 11. Drawing.
    if (in.detail_open && selected != nullptr) {
        // Drawn back to front: inert catalogue, scrim, panel, detail. The last argument turns the
        // catalogue's input off.
        shop::DrawCatalog(view, offers, content, s, in, actions, false);
        DrawRectangleRec(Rectangle{0, 0, W, H}, kScrim);
        DrawSdfBox(panel.panel, Box(kPanelFill, kPanelBorder, 8), false);
        // The text scale is held between 0.86 and 1 whatever the page scale; the empty rectangle
        // makes a narrow panel draw its picture inline.
        shop::DrawDetail(view, *selected, panel.body, std::clamp(s, 0.86f, 1.0f), !panel.wide, actions, in,
                         panel.wide ? panel.art : Rectangle{});
        // Registered first so the opening focus lands on it, drawn last over the panel.
        const bool focused = MenuControlFocused(close);
        DrawSdfBox(panel.close, Box(kCloseFill, focused ? menu_style::Focus : kCloseBorder, 16), false);
        const float x = panel.close.x, y = panel.close.y;
        // The cross spans 11 to 21 on both axes, centred on the 32 pixel button, whose radius of
        // 16 makes it round.
        DrawUiLine(Vector2{x + 11, y + 11}, Vector2{x + 21, y + 21}, 1.6f, hub_style::Label);
        DrawUiLine(Vector2{x + 21, y + 11}, Vector2{x + 11, y + 21}, 1.6f, hub_style::Label);
    } else {
        // On the frame that closes the detail, detailMode is still true, so the catalogue is drawn
        // inert once more and the closing click cannot reach a card.
        shop::DrawCatalog(view, offers, content, s, in, actions, !detailMode);
    }
    // 12 and 13.
    finish();
}

}  // namespace infra::ui
