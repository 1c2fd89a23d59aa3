/*
 * Lays out and draws the shop's scrolling catalogue in one pass: featured cards, title and count,
 * tabs, grid, then footer. The screen width picks columns and sizes in the detail functions, which
 * keep no state of their own. DrawCatalog walks down the page, placing sections from the bottom of
 * what precedes them, and holds a clicked card until the grid is drawn before opening it. Scroll
 * offsets and selected offers are kept per tab in Interaction. Thumb drags pass through the shared
 * menu state between BeginShopScroll and EndShopScroll, so the two must be called in pairs.
 */
#include "infra/ui/pages/shop_catalog_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/pages/shop_card.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::shop {

using application::client::ShopOfferView;
using application::client::i18n::Translate;

namespace {

// Largest extension of the scroll region to the right of the page's area. The backdrop takes the
// same amount off again, so its content width matches the area when the full gutter was available.
constexpr float kGutter = 14.0f;
// Sort rank of an offer without a surface poster. Such offers come last as long as the ranks
// PosterRank takes from the layer table stay below this number.
constexpr int kNoPoster = 59;
// Compared with the account state to choose the footer link: this value asks for the account page,
// other values start a sign-in.
constexpr int kBrowserSignIn = 2;
// The position in this array is the slot: the first id goes to the hero, the next two to the
// smaller cards.
constexpr std::array<std::string_view, 3> kFeaturedArts = {"astre", "nacre", "tison"};
constexpr Color kCurrentTabInk{255, 221, 160, 255};
constexpr Color kTabUnderline{233, 184, 106, 255};
constexpr Color kSeparator{82, 100, 109, 112};

// Left and top edges count as inside, right and bottom edges do not, so a point on the border
// shared by two touching tabs belongs to one of them.
bool InsideCatalog(Vector2 p, Rectangle r) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height; }

// The rank is the layer's index in posters::layers, found by pointer subtraction. This needs
// posters::Find to return a pointer into that very array, and makes the table's order the order of
// the grid.
int PosterRank(const ShopOfferView& offer) {
    const posters::Layer* layer = posters::Find("surface/", ArtForOffer(offer));
    return layer == nullptr ? kNoPoster : static_cast<int>(layer - posters::layers.data());
}

// Drops the open detail and checkout; the page opens another one afresh.
void ResetDetail(Interaction& interaction) {
    // An empty id with a price of -1 means no checkout is pending. The two are cleared together so
    // that an old price can't be paired with a newly opened offer.
    interaction.detail_scroll = Scroll{};
    interaction.checkout_offer_id.clear();
    interaction.checkout_price = -1;
    interaction.page_focus_request = false;
    interaction.detail_focus_request = false;
    interaction.checkout_focus_request = false;
}

// Expects a valid tab index, since it indexes the scroll array directly. DrawCatalog has already
// clamped the current category by the time the tabs can call this.
void ChooseCategory(Interaction& interaction, int category) {
    PlayUiClick();
    // Copied before the category changes, because the next lines write to the new tab's entry and
    // need the old tab's offset.
    const Scroll previous = interaction.category_scrolls[static_cast<size_t>(interaction.category)];
    interaction.category = category;
    // The page stays where it was so the tab bar stays under the pointer.
    interaction.category_scrolls[static_cast<size_t>(category)] = Scroll{previous.offset, previous.drag_anchor, false};
    interaction.detail_open = false;
    ResetDetail(interaction);
    interaction.opened_from_outside = false;
}

// The tabs from `top`; returns the bottom of their last row.
float DrawTabs(const application::client::MenuViewState& view, const detail::OfferList&, float left, float top,
               float width, Interaction& interaction, bool interactive) {
    // Tab sizes follow the screen width, whereas wrapping below follows the width of the column.
    const detail::TabMetrics t = detail::ResolveTabMetrics(static_cast<float>(view.screenWidth));
    const FrameContext& frame = GetFrameContext();
    float x = left, y = top;
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(Categories.size()); ++i) {
        const char* label = Translate(Categories[static_cast<size_t>(i)].label);
        const float labelWidth = MeasureMenuText(label, 1.276f * t.labelSize, true, 0.0f).x;
        // Both margins, the mark, its gap and the label, capped at the column width so that a long
        // translation can't make a tab wider than the page.
        const float w = std::min(2 * t.margin + t.mark + t.markGap + labelWidth, width);
        // The first tab is exempt, so a row is never left empty above it. With a column of 350, no
        // gap and tabs 100 wide, three fit and the fourth, which would end at 400, starts the next
        // row.
        if (i > 0 && x + w > left + width) {
            x = left;
            y += t.height + t.gap;
        }
        const Rectangle tab{x, y, w, t.height};
        // Stored for each tab on every draw, interactive or not, so the rectangles follow wrapping
        // and scrolling.
        interaction.tab_rects[static_cast<size_t>(i)] = tab;
        const int control = RegisterMenuControl(tab, interactive, false);
        const bool focused = MenuControlFocused(control);
        // Hover is tested on the part of the tab inside the active clip. Without the intersection,
        // a tab scrolled out of view could still light up under the pointer.
        const Rectangle hit = frame.clipActive ? GetCollisionRec(tab, frame.clip) : tab;
        const bool hovered = hit.width > 0.0f && hit.height > 0.0f && InsideCatalog(frame.position, hit);
        const bool current = i == interaction.category;
        Color ink = (focused || hovered) ? Ivory : Quiet;
        if (current) {
            Modifier glow;
            glow.fill = Color{234, 197, 133, 0};
            glow.fillEnd = Color{234, 197, 133, 18};
            DrawSdfBox(tab, glow, false);
            DrawRectangleRec(Rectangle{x, y + t.height - 2, w, 2}, kTabUnderline);
            ink = kCurrentTabInk;
        }
        if (focused) {
            Modifier outline;
            outline.borderTop = outline.borderRight = outline.borderBottom = outline.borderLeft = menu_style::Focus;
            outline.borderWidths = {1, 1, 1, 1};
            outline.radii = {3, 3, 3, 3};
            DrawSdfBox(tab, outline, false);
        }
        DrawHubMark(Categories[static_cast<size_t>(i)].hubMark,
                    Rectangle{x + t.margin, y + (t.height - t.mark) / 2 - 1, t.mark, t.mark}, WHITE);
        // Without the cap on w, this leaves the measured label width plus one unit, a small margin
        // against rounding. The height stops 2 short to stay above the underline.
        Label(label, Rectangle{x + t.margin + t.mark + t.markGap, y, w - 2 * t.margin - t.mark - t.markGap + 1, t.height - 2},
              t.labelSize, ink, true, 0.0f);
        // The choice is noted here and applied after the loop, so the five tabs of one frame are
        // drawn against the same current category.
        if (interactive && (IsWidgetClicked(tab) || MenuControlAccepted(control))) chosen = i;
        x += w + t.gap;
    }
    // Pressing the current tab changes nothing: no click sound, and an open detail stays as it
    // was.
    if (chosen >= 0 && chosen != interaction.category) ChooseCategory(interaction, chosen);
    const float bottom = y + t.height;
    DrawRectangleRec(Rectangle{left, bottom, width, 1}, kSeparator);
    return bottom;
}

// Files the offer under the current category, which is the new one if a tab was chosen earlier in
// the same frame. Reopening the same offer keeps its detail scroll and checkout; a different one
// starts afresh.
void OpenOffer(const ShopOfferView& offer, bool featured, Interaction& interaction) {
    interaction.opened_from_featured = featured;
    std::string& selected = interaction.selected_offer_ids[static_cast<size_t>(interaction.category)];
    if (selected != offer.id) ResetDetail(interaction);
    selected = offer.id;
    interaction.opened_from_outside = false;
    interaction.detail_open = true;
    // Set after ResetDetail, which clears this flag and would otherwise lose the request.
    interaction.page_focus_request = true;
}

}  // namespace

// The menu state holds a single thumb drag for whichever list is being drawn. Loading this list's
// own drag first keeps a drag begun in another list from moving this one.
Rectangle BeginShopScroll(Rectangle area, const Scroll& scroll) {
    MenuInteraction& m = MenuInteractionState();
    m.thumbDragging = scroll.dragging;
    m.thumbGrab = scroll.drag_anchor;
    return BeginMenuScroll(area, scroll.offset);
}

// Saves the drag back after EndMenuScroll has had its chance to update it. The scroll given here
// should be the one whose drag is to continue on the next frame.
void EndShopScroll(Rectangle area, Scroll& scroll, float contentHeight) {
    EndMenuScroll(area, scroll.offset, contentHeight);
    const MenuInteraction& m = MenuInteractionState();
    scroll.dragging = m.thumbDragging;
    scroll.drag_anchor = m.thumbGrab;
}

namespace detail {

// Works in two passes, named pictures first and then the gaps. For a catalogue of A, nacre, B the
// first pass gives null, nacre, null and the second gives A, nacre, B. The named pass must finish
// first, or a filler could take a slot that belongs to a later match.
std::array<const ShopOfferView*, 3> FeaturedSlots(const OfferList& catalogue) {
    std::array<const ShopOfferView*, 3> slots{};
    for (size_t i = 0; i < slots.size(); ++i) {
        for (const ShopOfferView* offer : catalogue) {
            if (ArtForOffer(*offer) == kFeaturedArts[i]) {
                slots[i] = offer;
                break;
            }
        }
    }
    // Shared by the gaps, so the search resumes where the previous one stopped. An offer already
    // in a slot is skipped, and once the catalogue runs out the remaining slots stay null.
    size_t next = 0;
    for (const ShopOfferView*& slot : slots) {
        if (slot != nullptr) continue;
        for (; next < catalogue.size(); ++next) {
            const ShopOfferView* candidate = catalogue[next];
            if (std::find(slots.begin(), slots.end(), candidate) == slots.end()) {
                slot = candidate;
                ++next;
                break;
            }
        }
    }
    return slots;
}

// Ranks are looked up once per offer before sorting. The stable sort keeps catalogue order among
// equal ranks: ranks 59, 3, 59, 1 give the fourth offer, the second, the first, then the third.
OfferList GridTiles(const OfferList& catalogue, int category) {
    std::vector<std::pair<const ShopOfferView*, int>> tiles;
    for (const ShopOfferView* offer : catalogue) {
        if (OfferInCategory(category, *offer)) tiles.emplace_back(offer, PosterRank(*offer));
    }
    std::stable_sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    OfferList ordered;
    for (const auto& tile : tiles) ordered.push_back(tile.first);
    return ordered;
}

// Width 500 gives 2 columns with a 145 poster and a 200.2 card. Width 1000 gives 4 columns, a gap
// of 11.5, a poster raised from 106 to 123 and a card of 188.2. From 1200 up there are 5 columns
// and the limits become upper ones.
GridMetrics ResolveGridMetrics(float W) {
    GridMetrics g;
    const bool narrow = W <= 600;
    if (narrow) {
        g = {2, 8, std::clamp(0.29f * W, 105.0f, 150.0f)};
    } else if (W <= 830) {
        g = {3, 10, 123};
    } else if (W < 1200) {
        g = {4, std::max(0.0115f * W, 10.0f), std::max(0.106f * W, 123.0f)};
    } else {
        g = {5, std::min(0.0115f * W, 19.0f), std::min(0.106f * W, 170.0f)};
    }
    g.cardHeight = narrow ? g.posterHeight + 55.2f : g.posterHeight + 45.2f + std::clamp(0.016f * W, 20.0f, 25.0f);
    return g;
}

// Up to 600 the hero spans the column above two half-width cards. Beyond that it stands on the
// left, with the two cards stacked beside it. DrawCatalog relies on these heights to place the
// title.
FeaturedLayout ResolveFeaturedLayout(float left, float top, float width, float W) {
    FeaturedLayout l;
    if (W <= 600) {
        const float heroHeight = std::clamp(0.49f * W, 197.0f, 264.0f);
        l.hero = {left, top, width, heroHeight};
        const float w = (width - 7) / 2;
        l.first = {left, top + heroHeight + 7, w, 111};
        l.second = {left + w + 7, top + heroHeight + 7, w, 111};
        return l;
    }
    float g = 0, heroHeight = 0, featuredHeight = 0, heroWidth = 0;
    if (W <= 830) {
        // Splits the width left after the gap in the ratio 1.35 to 1. A column of 478 gives a hero
        // of 270 and cards of 200. Two heights of 135.5 plus the gap of 8 equal the hero's 279.
        g = 8, heroHeight = 279, featuredHeight = 135.5f, heroWidth = (width - 8) * 1.35f / 2.35f;
    } else {
        g = 12;
        heroHeight = std::clamp(0.245f * W, 288.0f, 392.0f);
        // Two cards and the gap add up to the hero's height, so both sides end on one line: a
        // width of 1400 gives a hero of 343 and cards of 165.5.
        featuredHeight = (heroHeight - 12) / 2;
        heroWidth = (width - 12) * 1.58f / 2.58f;
    }
    l.hero = {left, top, heroWidth, heroHeight};
    const float fx = left + heroWidth + g, fw = width - heroWidth - g;
    l.first = {fx, top, fw, featuredHeight};
    l.second = {fx, top + featuredHeight + g, fw, featuredHeight};
    return l;
}

TabMetrics ResolveTabMetrics(float W) {
    if (W <= 600) return TabMetrics{8, 0, 15, 31, 14, 3};
    return TabMetrics{13, 5, 17, 36, 17, 5};
}

}  // namespace detail

void DrawCatalog(const application::client::MenuViewState& view, const detail::OfferList& catalogue, Rectangle area,
                 float scale, Interaction& interaction, application::client::MenuActions& actions, bool interactive) {
    const float W = static_cast<float>(view.screenWidth);
    const bool narrow = W <= 600;
    // The category indexes fixed arrays below, so it is brought into range and written back before
    // anything reads it.
    const size_t category = static_cast<size_t>(std::clamp(interaction.category, 0, kCategoryCount - 1));
    interaction.category = static_cast<int>(category);
    FrameContext& frame = GetFrameContext();

    // 1. Area and scrolling.
    Rectangle widened = area;
    // Takes at most the gutter from the free space right of the area, and nothing when the area
    // already reaches the screen edge.
    widened.width += std::min(std::max(W - area.x - area.width, 0.0f), kGutter);
    Rectangle content{};
    float offset = interaction.category_scrolls[category].offset;
    int fadeHandle = -1;
    float fade = 0.0f;
    const bool savedVisibleActive = frame.visibleActive;
    const Rectangle savedVisible = frame.visible;
    if (interactive) {
        content = BeginShopScroll(widened, interaction.category_scrolls[category]);
    } else {
        content = Rectangle{area.x, area.y, widened.width - kGutter, area.height};
        // A quarter of the height up to 16: an area 40 high fades over 10, and from 64 upwards the
        // fade is the full 16.
        fade = std::clamp(0.25f * area.height, 0.0f, 16.0f);
        const ScrollFadeOperations& hooks = ScrollFadeBackend();
        if (hooks.capture != nullptr) {
            // The top fade grows with the distance scrolled, so an unscrolled list has a sharp top
            // edge and an offset of 5 fades over 5. An offset that isn't finite counts as
            // unscrolled.
            const float top = (std::isfinite(offset) && offset >= 0.0f) ? std::min(fade, offset) : 0.0f;
            fadeHandle = hooks.capture(content, ScrollAxis::Vertical, ScrollFadeEdges{top, fade});
        }
        ApplyMenuScissor(content);
        frame.visibleActive = true;
        frame.visible = content;
    }
    const float left = content.x, top = content.y, width = content.width;
    const float y0 = top - offset;

    // 2 and 3. Featured slots.
    const auto slots = detail::FeaturedSlots(catalogue);
    const detail::FeaturedLayout featured = detail::ResolveFeaturedLayout(left, y0, width, W);
    const std::string& selectedId = interaction.selected_offer_ids[category];
    const ShopOfferView* opened = nullptr;
    bool openedFeatured = false;
    const std::array<std::pair<Rectangle, Card>, 3> places = {
        {{featured.hero, Card::Hero}, {featured.first, Card::Featured}, {featured.second, Card::Featured}}};
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] == nullptr) continue;
        if (DrawCard(view, *slots[i], places[i].first, places[i].second, 0.0f, selectedId, interaction, interactive)) {
            opened = slots[i];
            openedFeatured = true;
        }
    }

    // 4. Title and count.
    const float heroHeight = featured.hero.height;
    const float v = narrow ? 29.0f : std::clamp(0.0255f * W, 29.0f, 42.0f);
    // The narrow branch repeats the 7 gap and 111 card height of ResolveFeaturedLayout, and must
    // change with them. On wider screens the side cards end level with the hero, so its height is
    // enough.
    const float ty = narrow ? y0 + heroHeight + 7 + 111 + 23 : y0 + heroHeight + std::clamp(0.0245f * W, 23.0f, 38.0f);
    const char* title = Translate("Collection");
    const float measured = MeasureMenuText(title, 1.276f * v, true, -0.024f).x;
    Label(title, Rectangle{left, ty, measured + 1, v}, v, hub_style::Label, true, -0.024f);
    int count = 0;
    for (const ShopOfferView* offer : catalogue) count += OfferInCategory(static_cast<int>(category), *offer) ? 1 : 0;
    // Zero takes the plural label; the singular is for exactly one.
    const std::string countText = std::to_string(count) + " " + Translate(count == 1 ? "offre" : "offres");
    Label(countText.c_str(), Rectangle{left + measured + 13, ty + v - 15, width - measured - 13, 15}, 13, Quiet, false,
          0.0f);

    // 5. Tabs; a change of tab takes effect from the grid on.
    const float tabsBottom =
        DrawTabs(view, catalogue, left, ty + v + (narrow ? 9.0f : 12.0f), width, interaction, interactive);
    // Read again because DrawTabs may have changed it. The count above and the featured selection
    // still belong to the tab the frame began with.
    const size_t shown = static_cast<size_t>(interaction.category);

    // 6. Grid.
    const float gt = tabsBottom + 1 + (narrow ? 12.0f : 16.0f);
    const detail::OfferList tiles = detail::GridTiles(catalogue, static_cast<int>(shown));
    const detail::GridMetrics grid = detail::ResolveGridMetrics(W);
    // Only the gaps between cards are taken off: a width of 1000 with 4 columns and a gap of 10
    // leaves cards of 242.5.
    const float cardWidth = (width - static_cast<float>(grid.columns - 1) * grid.gap) / static_cast<float>(grid.columns);
    const std::string& gridSelected = interaction.selected_offer_ids[shown];
    for (size_t i = 0; i < tiles.size(); ++i) {
        const float column = static_cast<float>(i % static_cast<size_t>(grid.columns));
        const float row = static_cast<float>(i / static_cast<size_t>(grid.columns));
        const Rectangle card{left + column * (cardWidth + grid.gap), gt + row * (grid.cardHeight + grid.gap), cardWidth,
                             grid.cardHeight};
        if (DrawCard(view, *tiles[i], card, Card::Grid, grid.posterHeight, gridSelected, interaction, interactive)) {
            opened = tiles[i];
            openedFeatured = false;
        }
    }
    // Rounds up: 7 tiles in 3 columns make 3 rows, and an empty tab makes 0, which puts the footer
    // directly at the grid's top.
    const size_t rows = (tiles.size() + static_cast<size_t>(grid.columns) - 1) / static_cast<size_t>(grid.columns);
    const float gb = gt + static_cast<float>(rows) * (grid.cardHeight + grid.gap);

    // 7. Opening an offer.
    if (opened != nullptr) OpenOffer(*opened, openedFeatured, interaction);

    // 8. Footer.
    float bottom = gb;
    if (interactive) {
        const application::client::ShopView& shop = view.shop;
        const float s = scale;
        // The first matching case wins: the balance once the shop is loaded, otherwise its
        // message, otherwise the sign-in link. A busy shop that isn't loaded shows none of them
        // and adds no height.
        if (shop.enabled && shop.loaded) {
            const float h = width < 650 * s ? 106 * s : 64 * s;
            DrawCredits(view, Rectangle{left, gb, width, h}, s);
            bottom += h;
        } else if (shop.enabled && !shop.busy && !shop.message.empty()) {
            DrawMenuTextFitted(shop.message.c_str(), Rectangle{left, gb, width, 42 * s}, 20 * s, hub_style::Quiet, false);
            bottom += 42 * s;
        } else if (view.account.hasAccountService && !view.account.canPlayPublic && !shop.busy) {
            const bool browser = view.account.accountState == kBrowserSignIn;
            const char* label = Translate(browser ? "Continuer la connexion" : "Se connecter");
            if (PageTextLink(Rectangle{left, gb, width, 42 * s}, label, MenuIcon::User, s, false, true, false)) {
                if (browser) {
                    actions.openAccountPage = true;
                } else {
                    actions.signIn = true;
                }
            }
            bottom += 42 * s;
        }
    }

    // 9. Closing.
    if (interactive) {
        // Adding the offset back makes the height independent of scrolling: top 100, offset 40 and
        // bottom 900 give 840. The tab shown may differ from the one the scroll began with, and
        // ChooseCategory gave it the same offset so this sum still holds.
        EndShopScroll(widened, interaction.category_scrolls[shown], bottom - top + offset);
        return;
    }
    const ScrollFadeOperations& hooks = ScrollFadeBackend();
    // A capture is finished only if one was started, which the handle's initial -1 tells apart.
    if (hooks.finish != nullptr && fadeHandle >= 0) {
        ScrollFadeEdges edges{};
        if (std::isfinite(offset)) {
            const float contentHeight = bottom - top + offset;
            // The final edges need the full height, known only now. Content of 1000 in a view of
            // 600 at offset 390 has 10 left below, so the bottom fades over 10 and the top over
            // 16.
            const float maxScroll = std::max(contentHeight - content.height, 0.0f);
            const float clamped = std::clamp(offset, 0.0f, maxScroll);
            edges = ScrollFadeEdges{std::min(fade, clamped), std::min(fade, std::max(contentHeight - clamped - content.height, 0.0f))};
        }
        hooks.finish(fadeHandle, edges);
    }
    // The enclosing clip comes back rather than none, so a backdrop drawn inside another region keeps its scissor.
    frame.visibleActive = savedVisibleActive;
    frame.visible = savedVisible;
    if (savedVisibleActive) {
        ApplyMenuScissor(savedVisible);
    } else {
        EndScissorMode();
    }
}

}  // namespace infra::ui::shop
