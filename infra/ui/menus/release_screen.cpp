/*
 * Draws the news page from top to bottom: collection cards, community link, update button and
 * release notes, handing a running y from one block to the next. ResolveCollectionCards and
 * DrawCollectionNews derive the same sizes from the same inputs, so a card's height and its
 * contents have to change together. LayoutNotes wraps the notes into a static cache, and DrawNotes
 * paints just the part in view. The try-on button writes the workshop outfit and asks for the
 * equipment page through MenuActions.
 */
#include "infra/ui/menus/release_screen.h"

#include <algorithm>

#include "application/client/i18n/translate.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/pages/shop_offer.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace ac = application::client;
using ac::i18n::Translate;

namespace release {

namespace {

constexpr int kEquipmentPage = 8;

struct NewsCard {
    const char* key;
    const char* eyebrow;
    const char* title;
    const char* description;
    Color bandStart, bandEnd;
};

// The order matters: the index is the k passed to CardOffer and CardPack, and CardOffer has a
// special case for 0. The key is not translated, as it selects the artwork and matches offers.
constexpr std::array<NewsCard, 2> kNewsCards = {{
    {"astre", "Équipement", "Les ailes stellaires", "Une armure indigo et or aux ailes mécaniques articulées.",
     {132, 113, 139, 255}, {57, 48, 66, 255}},
    {"forge-aura", "Boutique", "La collection Forge",
     "Le lance-grenades Forge et l’aura solaire se portent séparément. Essayez l’ensemble dans l’atelier.",
     {153, 105, 66, 255}, {55, 42, 38, 255}},
}};

struct NewsSizes {
    float f, e, g, d, h, l;
};

// Above 600 pixels of screen width d is half of w less the gap, otherwise all of w; l is the text
// width left between the e margins. With w 1200 on a 1920 by 1080 screen, f is 1.08, e is 30 *
// 1.08 = 32.4, d is (1200 - 15.12) / 2 = 592.44 and l is 527.64.
NewsSizes Sizes(float w, float screenWidth, float screenHeight) {
    NewsSizes s{};
    s.f = std::clamp(screenHeight / 1000.0f, 1.0f, 1.35f);
    s.e = std::clamp(0.022f * screenWidth, 15.0f, 30.0f) * s.f;
    s.g = 14.0f * s.f;
    s.d = screenWidth > 600 ? (w - s.g) / 2 : w;
    s.h = std::clamp(0.03f * screenWidth, 30.0f, 44.0f) * s.f;
    s.l = s.d - 2 * s.e;
    return s;
}

// Takes the taller of the two translated descriptions, so both cards reserve the same space and
// their buttons line up when side by side.
float DescriptionHeight(const NewsSizes& s) {
    float p = 0.0f;
    for (const NewsCard& card : kNewsCards) {
        p = std::max(p, MenuParagraphHeight(Translate(card.description), s.l, 18.0f * s.f));
    }
    return p;
}

float ButtonWidth(const char* label, float scale, float limit) {
    return std::min(MeasureMenuText(label, 20.0f * scale, true, 0.025f).x + 51.0f * scale, limit);
}

// Places each recognised piece of the pack in the try-on outfit and opens the
// equipment page on the section of the first.
void TryPack(ac::MenuViewState& view, ac::MenuActions& actions, const ac::ShopOfferView& pack) {
    equipment::WorkshopOutfit& outfit = equipment::OutfitFor(view);
    bool first = true;
    for (const ac::ShopItemView& item : pack.items) {
        // An id ItemById does not know is skipped. If two pieces fall in the same section the
        // later one replaces the earlier, while the section opened is still that of the first
        // recognised piece.
        const std::optional<equipment::Item> piece = equipment::ItemById(item.id);
        if (!piece) continue;
        const int section = equipment::SectionOf(*piece);
        outfit.slots[static_cast<size_t>(section)] = *piece;
        if (first) MenuInteractionState().equipmentSection = section;
        first = false;
    }
    // The return page is recorded only when coming from another page; otherwise page 8 would
    // become its own return target.
    if (view.currentPage != kEquipmentPage) {
        view.returnPage = view.currentPage;
        view.returnPageKnown = true;
    }
    actions.requestedPage = kEquipmentPage;
}

float DrawCollectionNews(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle area) {
    const float W = static_cast<float>(GetScreenWidth()), H0 = static_cast<float>(GetScreenHeight());
    const NewsSizes s = Sizes(area.width, W, H0);
    const detail::CollectionCards layout = detail::ResolveCollectionCards(area, W, H0);
    const float P = DescriptionHeight(s);
    for (int k = 0; k < 2; ++k) {
        const NewsCard& news = kNewsCards[static_cast<size_t>(k)];
        const Rectangle box = layout.cards[static_cast<size_t>(k)];
        const float cx = box.x, cy = box.y, f = s.f;
        DrawHubContentPanel(box, f, kHubPanelTop, kHubPanelBottom);

        Modifier band;
        band.fill = news.bandStart;
        band.fillEnd = news.bandEnd;
        band.gradientAngle = 150;
        band.radii = {6 * f, 6 * f, 0, 0};
        DrawSdfBox(Rectangle{cx + f, cy + f, s.d - 2 * f, 158 * f}, band, false);
        const HubItemRegion* region = FindHubItemRegion(news.key);
        if (region != nullptr && EnsureHubCollectionSheet()) {
            const Rectangle r = region->source;
            // The smaller ratio fits the whole image in the slot without distortion. At f 1 and d
            // 592, a 400 by 300 source gives min(1.45, 0.5) = 0.5, so it is drawn 200 by 150 and
            // centred.
            const float q = std::min((s.d - 12 * f) / r.width, 150 * f / r.height);
            const Rectangle slot{cx + 6 * f, cy + 5 * f, s.d - 12 * f, 150 * f};
            DrawTexturePro(hubCollectionSheet, r,
                           Rectangle{slot.x + (slot.width - r.width * q) / 2, slot.y + (slot.height - r.height * q) / 2,
                                     r.width * q, r.height * q},
                           Vector2{0, 0}, 0, WHITE);
        }

        const float tx = cx + s.e, ey = cy + 158 * f + s.e;
        DrawMenuTextFitted(Translate(news.eyebrow), Rectangle{tx, ey, s.l, 18 * f}, 14 * f, hub_style::Gold, false);
        const float ty = ey + 19 * f;
        DrawMenuTextFitted(Translate(news.title), Rectangle{tx, ty, s.l, s.h}, s.h, hub_style::Label, true);
        const float py = ty + s.h + 10 * f;
        MenuParagraph(Translate(news.description), Rectangle{tx, py, s.l, P}, 18 * f, hub_style::Quiet);

        // The offsets down to here, 158 f, e, 19 f, h, 10 f, P and 14 f, are the terms of H in
        // ResolveCollectionCards; with the 35 f button and the bottom margin e they fill the card
        // exactly.
        const float by = py + P + 14 * f;
        const ac::ShopOfferView* offer = detail::CardOffer(view, k);
        // The card leads to the shop only when the shop is enabled and loaded and has a matching
        // offer; otherwise it falls back to the try-on.
        if (view.shop.enabled && view.shop.loaded && offer != nullptr) {
            const char* label = Translate("Voir l’offre");
            if (HubInlineButton(Rectangle{tx, by, ButtonWidth(label, f, s.l), 35 * f}, label, MenuIcon::ChevronRight, f,
                                true, HubButtonStyle::Plain)) {
                OpenCollectionOffer(view, *offer, std::string{}, actions);
            }
        } else {
            const char* label = Translate("Essayer le pack");
            const ac::ShopOfferView* pack = detail::CardPack(k);
            // Without a pack the button is still drawn, but as disabled; the second test guards
            // the dereference below whatever the button returns.
            if (HubInlineButton(Rectangle{tx, by, ButtonWidth(label, f, s.l), 35 * f}, label, MenuIcon::ChevronRight, f,
                                pack != nullptr, HubButtonStyle::Plain) &&
                pack != nullptr) {
                TryPack(view, actions, *pack);
            }
        }
    }
    return layout.used;
}

NotesLayout& Cache() {
    static NotesLayout layout;
    return layout;
}

void DrawNotes(const NotesLayout& notes, float x, float Y, float w, float L) {
    const FrameContext& frame = GetFrameContext();
    const float viewTop = frame.visibleActive ? frame.visible.y : 0.0f;
    const float viewBottom = frame.visibleActive ? frame.visible.y + frame.visible.height
                                                 : static_cast<float>(GetScreenHeight());
    // The binary search needs card bottoms in ascending order, which LayoutNotes ensures by
    // stacking. With viewTop 0, Y -500 and two cards of height 300 at tops 0 and 312, the bottoms
    // are at -200 and 112, so drawing starts at the second.
    const auto first = std::partition_point(notes.cards.begin(), notes.cards.end(), [&](const NoteCard& card) {
        return Y + card.top + card.height <= viewTop;
    });
    for (auto it = first; it != notes.cards.end(); ++it) {
        const NoteCard& card = *it;
        const float top = Y + card.top;
        if (top > viewBottom) break;
        DrawHubContentPanel(Rectangle{x, top, w, card.height}, L, kHubPanelTop, kHubPanelBottom);
        DrawMenuTextFitted(card.heading.c_str(), Rectangle{x + 19 * L, top + 19 * L, w - 38 * L, 20 * L}, 17 * L,
                           card.current ? hub_style::Gold : hub_style::Quiet, true);
        for (const NoteLine& line : card.lines) {
            const float ly = top + line.y;
            if (ly + line.size < viewTop || ly > viewBottom) continue;
            if (line.title_line) {
                DrawMenuTextFitted(line.text.c_str(), Rectangle{x + 19 * L, ly, w - 38 * L, line.size}, line.size,
                                   hub_style::Label, true);
            } else {
                // The 13 L indent and the reduced width repeat those LayoutNotes wrapped with; if
                // they differ, the lines no longer match the room they were broken for.
                DrawMenuTextFitted(line.text.c_str(),
                                   Rectangle{x + 32 * L, ly, std::max(1.0f, w - 38 * L - 13 * L), line.size}, line.size,
                                   hub_style::Quiet, false);
            }
        }
    }
}

}  // namespace

// Returns a reference to the one shared cache, so a later call with other arguments changes what
// it shows. The info is compared by pointer; because the cache holds a shared_ptr, the old object
// stays alive and its address cannot be reused by a new one that would pass for it.
const NotesLayout& LayoutNotes(const std::shared_ptr<const ac::ReleaseInfo>& info, float width, float scale) {
    NotesLayout& cache = Cache();
    const std::string language(ac::i18n::CurrentLanguage());
    if (cache.info == info && cache.language == language && cache.width == width && cache.scale == scale) return cache;
    const int builds = cache.builds + 1;
    cache = NotesLayout{};
    cache.info = info;
    cache.language = language;
    cache.width = width;
    cache.scale = scale;
    cache.builds = builds;
    // A null info is cached like any other, with no cards and height 0, because the keys are
    // already stored.
    if (!info) return cache;
    const float L = scale;
    const float tw = std::max(1.0f, width - 38 * L);
    float top = 0.0f;
    for (const ac::Release& release : info->releases) {
        NoteCard card;
        card.top = top;
        card.heading = "v" + release.version;
        card.current = release.version == info->currentVersion;
        // c runs down from the card's top, starting below the heading. At scale 1 with a one-line
        // title and a single one-line change, the title is at 43, the change at 43 + 31.98 + 7 =
        // 81.98, and the height is 81.98 + 23.37 + 5 + 19 = 129.35, which puts the next card at
        // 141.35.
        float c = 43 * L;
        for (std::string& text : WrapMenuParagraph(Translate(release.title.c_str()), tw, 26 * L)) {
            card.lines.push_back(NoteLine{c, 26 * L, true, std::move(text)});
            c += 1.23f * 26 * L;
        }
        c += 7 * L;
        for (const std::string& change : release.changes) {
            for (std::string& text : WrapMenuParagraph(Translate(change.c_str()), std::max(1.0f, tw - 13 * L), 19 * L)) {
                card.lines.push_back(NoteLine{c, 19 * L, false, std::move(text)});
                c += 1.23f * 19 * L;
            }
            c += 5 * L;
        }
        card.height = c + 19 * L;
        top += card.height + 12 * L;
        cache.cards.push_back(std::move(card));
    }
    cache.height = top;
    return cache;
}

namespace detail {

CollectionCards ResolveCollectionCards(Rectangle area, float screenWidth, float screenHeight) {
    const NewsSizes s = Sizes(area.width, screenWidth, screenHeight);
    const float f = s.f;
    const float H = 2 * s.e + 158 * f + 19 * f + s.h + 10 * f + DescriptionHeight(s) + 14 * f + 35 * f;
    CollectionCards result;
    // Must use the same 600 threshold as Sizes; a mismatch would push the second card out of the
    // area or leave half of each row empty.
    const bool stacked = screenWidth <= 600;
    for (int k = 0; k < 2; ++k) {
        const float fk = static_cast<float>(k);
        result.cards[static_cast<size_t>(k)] = stacked ? Rectangle{area.x, area.y + fk * (H + s.g), s.d, H}
                                                       : Rectangle{area.x + fk * (s.d + s.g), area.y, s.d, H};
    }
    result.used = stacked ? 2 * H + s.g + 20 * f : H + 20 * f;
    return result;
}

// Returns the first match in the offers' order: an offer of several items whose artwork is the
// card's key or, for card 0, the single astre skin as well. The pointer leads into
// view.shop.offers and is valid only while that vector is unchanged.
const ac::ShopOfferView* CardOffer(const ac::MenuViewState& view, int k) {
    const std::string key = kNewsCards[static_cast<size_t>(k)].key;
    for (const ac::ShopOfferView& offer : view.shop.offers) {
        if (offer.items.size() > 1 && shop::ArtForOffer(offer) == key) return &offer;
        if (k == 0 && offer.items.size() == 1 && offer.items[0].kind == "robot_skin" && offer.items[0].id == "astre") {
            return &offer;
        }
    }
    return nullptr;
}

const ac::ShopOfferView* CardPack(int k) {
    const std::string key = kNewsCards[static_cast<size_t>(k)].key;
    for (const ac::ShopOfferView& offer : shop::FittingOffers()) {
        if (offer.items.size() > 1 && shop::ArtForOffer(offer) == key) return &offer;
    }
    return nullptr;
}

}  // namespace detail

}  // namespace release

void DrawReleaseScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    const PageLayout page = BeginPageShell(view, Translate("Nouveautés"), -1, actions, false, 0, true);
    const Rectangle content = PageContentWithoutSidebar(page);
    const std::shared_ptr<const ac::ReleaseInfo> info = view.releaseInfo;
    const Rectangle inner = BeginMenuScroll(content, view.pageScroll);
    const float x = inner.x, y = inner.y, w = inner.width;
    // The notes have their own scale, apart from the cards' f: on a 1080 pixel high screen L is
    // 1.2 while f is 1.08.
    const float L = std::clamp(static_cast<float>(GetScreenHeight()) / 900.0f, 0.9f, 1.35f);
    float Y = y - view.pageScroll;
    Y += release::DrawCollectionNews(view, actions, Rectangle{x, Y, w, 0});

    const float M = std::min(MeasureMenuText("Discord", 20 * L, true, 0.025f).x + 51 * L, 0.35f * w);
    DrawMenuTextFitted(Translate("Notes de version"), Rectangle{x, Y, std::max(1.0f, w - M - 12 * L), 46 * L}, 34 * L,
                       hub_style::Label, true);
    if (HubInlineButton(Rectangle{x + w - M, Y + 4 * L, M, 35 * L}, "Discord", MenuIcon::Discord, L, true,
                        HubButtonStyle::Plain)) {
        actions.openCommunityLink = true;
    }
    Y += 55 * L;

    // Without a version, or in state 2, the block takes no space at all. In states 4 and 5 the
    // label shows the percentage and the button is passed as disabled.
    if (!view.updateVersion.empty() && view.updateState != 2) {
        const bool busy = view.updateState == 4 || view.updateState == 5;
        const std::string label = busy ? std::string(Translate("Mise à jour ")) + std::to_string(view.updatePercent) + " %"
                                       : std::string(Translate("Mettre à jour"));
        const float bw = std::min(MeasureMenuText(label.c_str(), 20 * L, true, 0.025f).x + 51 * L, w);
        if (HubInlineButton(Rectangle{x, Y, bw, 38 * L}, label.c_str(), MenuIcon::ChevronRight, L, !busy,
                            HubButtonStyle::Plain)) {
            actions.downloadUpdate = true;
        }
        Y += 46 * L;
        if (!view.updateMessage.empty()) {
            const float P = MenuParagraphHeight(view.updateMessage.c_str(), w, 18 * L);
            MenuParagraph(view.updateMessage.c_str(), Rectangle{x, Y, w, P}, 18 * L, hub_style::Quiet);
            Y += P + 8 * L;
        }
    }

    float bottom = Y;
    if (!info || info->releases.empty()) {
        const char* text = info && !info->error.empty() ? Translate(info->error.c_str())
                                                        : Translate("Aucune note disponible dans cette installation.");
        const float tw = std::max(1.0f, w - 36 * L);
        const float P = MenuParagraphHeight(text, tw, 19 * L);
        DrawHubContentPanel(Rectangle{x, Y, w, 36 * L + P}, L, kHubPanelTop, kHubPanelBottom);
        MenuParagraph(text, Rectangle{x + 18 * L, Y + 18 * L, tw, P}, 19 * L, hub_style::Quiet);
        bottom = Y + 36 * L + P;
    } else {
        const release::NotesLayout& notes = release::LayoutNotes(info, w, L);
        release::DrawNotes(notes, x, Y, w, L);
        bottom = Y + notes.height;
    }
    // Adding the scroll back and taking off y gives a height that does not change as the page
    // moves. With y 100, a scroll of 50 and bottom at 950, at L 1 the content is 950 + 50 - 100 +
    // 20 = 920 high.
    EndMenuScroll(content, view.pageScroll, bottom + view.pageScroll - y + 20 * L);
    EndPageShell(nullptr);
}

}  // namespace infra::ui
