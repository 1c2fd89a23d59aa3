/*
 * Draws the map library page in immediate mode and turns input into requests instead of loading or
 * saving anything itself. Each draw filters the catalogue into a list of catalogue indices, cuts
 * one page out of it, and lays out tabs, search, pager, cards and either a side preview or a
 * bottom bar. Tab, search, page and scroll offset persist in the shared menu interaction state,
 * while the catalogue, favourites and selected map are read from the view. Choices leave through
 * the actions object as catalogue indices or flags. Any change of tab, search or page must be
 * followed by a new collection before the cards are drawn, since they index into its result.
 */
#include "infra/ui/menus/maps_screen.h"

#include <algorithm>
#include <cmath>

#include "application/client/i18n/format.h"
#include "application/client/menus/play_modes.h"
#include "application/i18n.h"
#include "core/game_map.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/menus/play_mode_card.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_illustration.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::FormatTranslatedString;
using application::client::i18n::Translate;

constexpr Color kDimChevron{110, 126, 151, 255};
constexpr Color kUnreadableBadge{255, 146, 155, 255};
constexpr Color kMapsNotice{255, 170, 155, 255};
constexpr Color kImageGround{23, 33, 40, 255};
constexpr Color kCardLit{47, 63, 70, 255};
constexpr Color kCardRest{29, 42, 49, 255};
constexpr const char* kVaruzod = "Varuzod";
// Side of the square reserved for the heart in a card's top-right corner, before scaling: the
// 43-unit heart plus its 8-unit margin from the edge.
constexpr float kHeartCorner = 51.0f;

// Works on a copy and applies to both the search text and the map name, so "aRe" finds "Arena".
// Unlike std::tolower it does not depend on the current locale, and bytes outside 'A' to 'Z' pass
// through untouched.
std::string AsciiLower(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return lowered;
}

// Favourites are keyed by the map's path, not by its catalogue index or display name, and must
// match exactly. The scan is linear and runs for each catalogue entry on the favourites tab and
// again for each drawn card.
bool Favourite(const ac::MenuViewState& view, const std::string& path) {
    return std::find(view.favouriteMaps.begin(), view.favouriteMaps.end(), path) != view.favouriteMaps.end();
}

// The gradient always ends in the image ground colour, so a card's state shows through the first
// colour and the border alone.
Modifier CardBox(Color first, Color border, float width, float radius) {
    Modifier m;
    m.fill = first;
    m.fillEnd = kImageGround;
    m.gradientAngle = 120.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

// The box goes to the draw recorder as well as to the screen. Painting with DrawRectangleRec
// directly would leave it out of the recording.
void Fill(Rectangle r, Color color) {
    detail::RecordUiDraw(UiDrawKind::Box, {}, r, color);
    DrawRectangleRec(r, color);
}

// The hand-made picture of a built-in map, or the top-right poster of the
// play-modes illustration for the one map that has none of its own.
bool DrawCatalogArtwork(const ac::MapCatalogEntry& entry, Rectangle rect) {
    // A personal map that happens to share a built-in map's name must not receive that map's
    // picture. False means nothing was drawn, and the caller picks the fallback.
    if (!entry.shipped) return false;
    if (render_internal::DrawMapArtwork(entry.name, rect)) return true;
    const Texture2D& modes = render_internal::GetRenderState().assets.mainMenu.playModes;
    // A texture id of 0 is raylib's mark for a texture that is not loaded.
    if (entry.name != kVaruzod || modes.id == 0) return false;
    DrawMenuIllustration(modes, PlayIllustrationRegion(modes, application::client::kDuelPlay), rect, 0.0f, WHITE);
    return true;
}

// Answers without drawing whether DrawCatalogArtwork would succeed, so its conditions have to stay
// in step with that function. If this returned true where the drawing fails, the card would never
// ask for a thumbnail and would have nothing to fall back on.
bool HasOwnPicture(const ac::MapCatalogEntry& entry) {
    if (!entry.shipped) return false;
    if (render_internal::HasMapArtwork(entry.name)) return true;
    return entry.name == kVaruzod && render_internal::GetRenderState().assets.mainMenu.playModes.id != 0;
}

struct Results {
    // Catalogue indices of every match across all pages. Positions in this list and catalogue
    // indices are different numbers: first and last count positions, and the value found there is
    // what indexes the catalogue.
    std::vector<int> all;
    int pages = 1;
    int first = 0;  // the shown page's results [first, last)
    int last = 0;
};

// Also writes to the interaction state: the stored page is pulled back into range when a search or
// a smaller catalogue leaves fewer pages. With 13 matches and a stored page of 5, pages is 3, the
// page becomes 2, and the shown range is [12, 13).
Results Collect(const ac::MenuViewState& view, MenuInteraction& m) {
    Results r;
    r.all = detail::MapsMatches(view, m.mapsTab, m.mapsSearch);
    const int n = (int)r.all.size();
    r.pages = detail::MapsPageCount(n);
    m.mapsPage = std::clamp(m.mapsPage, 0, r.pages - 1);
    r.first = kMapCardsPerPage * m.mapsPage;
    r.last = std::min(n, r.first + kMapCardsPerPage);
    return r;
}

// Drawn over a button with an empty label, so it has to come after that button. The offsets centre
// a 10 by 18 mark in the pager's 60 by 42 buttons: 25 + 10 + 25 and 12 + 18 + 12.
void Chevron(Rectangle button, bool right, bool enabled, float s) {
    DrawUiChevron(Rectangle{button.x + 25.0f * s, button.y + 12.0f * s, 10.0f * s, 18.0f * s}, right,
                  enabled ? hub_style::Label : kDimChevron, 2.0f * s);
}

const char* EmptyText(const MenuInteraction& m) {
    // An active search takes precedence over the tab, because the tab may well hold maps that the
    // search text hides.
    if (!m.mapsSearch.empty()) return Translate("Essaie un autre nom de carte ou efface ta recherche.");
    if (m.mapsTab == 2) return Translate("Ajoute une carte aux favoris avec le cœur de sa vignette.");
    if (m.mapsTab == 1) return Translate("Les cartes que tu ajoutes avec l'éditeur apparaissent ici.");
    return Translate("Aucune carte installée.");
}

// The preview panel of the wide layout; true when its button was used.
bool PreviewPanel(const ac::MenuViewState& view, const ac::MapCatalogEntry* selected, Rectangle panel, float s) {
    DrawHubContentPanel(panel, s, kHubPanelTop, kHubPanelBottom);
    const float o = panel.x + 20.0f * s, v = panel.width - 40.0f * s;
    const core::GameMap* map = nullptr;
    if (selected != nullptr) {
        const float H = panel.height;
        // std::clamp needs its lower bound not to exceed its upper one, so a panel under 400
        // scaled units takes the minimum height directly. Otherwise 300 units stay free below the
        // image for the texts and the button: at scale 1, a panel 400 wide and 502 high wants 288
        // but gets 202.
        const float I = H - 300.0f * s < 100.0f * s ? 100.0f * s
                                                     : std::clamp(0.72f * panel.width, 100.0f * s, H - 300.0f * s);
        const Rectangle image{panel.x + 4.0f * s, panel.y + 4.0f * s, panel.width - 8.0f * s, I};
        Fill(image, kImageGround);
        // From here on a non-null map means the selection can be used: it decides between live
        // preview and artwork, between size and the unavailable text, and whether the button is
        // enabled. It stays null with no selection or after a failed preview.
        if (!selected->previewFailed) map = view.sessionSetup.selectedMap.get();
        // Until the rendered preview is ready the catalogue artwork takes its place, and a map
        // without artwork leaves the plain ground filled above.
        if (map != nullptr && render_internal::MenuMapPreviewReady()) {
            render_internal::DrawCachedMenuMapPreview(image);
        } else {
            (void)DrawCatalogArtwork(*selected, image);
        }
        const float kind = image.y + image.height + 16.0f * s;
        DrawMenuTextFitted(selected->shipped ? Translate("CARTE INTÉGRÉE") : Translate("CARTE PERSONNELLE"),
                           Rectangle{o, kind, v, 27.0f * s}, 20.0f * s, hub_style::Gold, true);
        DrawMenuTextFitted(selected->name.c_str(), Rectangle{o, kind + 30.0f * s, v, 50.0f * s}, 39.0f * s,
                           hub_style::Label, true);
        const float divider = kind + 98.0f * s;
        // The line keeps a thickness of at least one pixel when the scale drops below 1.
        Fill(Rectangle{o, divider, v, std::max(s, 1.0f)}, hub_style::Outline);
        if (map != nullptr) {
            // The size is the extent of the playable bounds: x from -32 to 32 and y from -18 to 18
            // reads "64 × 36 unités".
            const core::MapBounds b = map->PlayableBounds();
            const std::string size = FormatTranslatedString("%.0f × %.0f unités", (double)(b.maxX - b.minX),
                                                            (double)(b.maxY - b.minY));
            DrawMenuTextFitted(Translate("ZONE JOUABLE"), Rectangle{o, divider + 13.0f * s, v, 25.0f * s}, 18.0f * s,
                               hub_style::Quiet, true);
            DrawMenuTextFitted(size.c_str(), Rectangle{o, divider + 41.0f * s, v, 39.0f * s}, 29.0f * s,
                               hub_style::Label, false);
        } else {
            MenuParagraph(Translate("L’aperçu de cette carte est indisponible."),
                          Rectangle{o, divider + 16.0f * s, v, 67.0f * s}, 23.0f * s, hub_style::Quiet);
        }
    } else {
        DrawMenuIcon(MenuIcon::Map, Rectangle{o, panel.y + 28.0f * s, 52.0f * s, 52.0f * s}, hub_style::Gold);
        DrawMenuTextFitted(Translate("APERÇU DE CARTE"), Rectangle{o, panel.y + 101.0f * s, v, 44.0f * s}, 34.0f * s,
                           hub_style::Label, true);
        MenuParagraph(Translate("Sélectionne une carte pour voir son terrain et préparer ta partie."),
                      Rectangle{o, panel.y + 160.0f * s, v, 128.0f * s}, 25.0f * s, hub_style::Quiet);
    }
    // Anchored to the panel's bottom and drawn with or without a selection, so the button keeps
    // its place and is merely disabled while there is no usable map.
    return HubInlineButton(Rectangle{o, panel.y + panel.height - 76.0f * s, v, 54.0f * s},
                           Translate("Utiliser cette carte"), MenuIcon::PlayAgain, s, map != nullptr,
                           HubButtonStyle::Primary);
}

}  // namespace

namespace detail {

std::vector<int> MapsMatches(const ac::MenuViewState& view, int tab, const std::string& search) {
    std::vector<int> found;
    const auto& catalog = view.sessionSetup.catalog;
    // A missing catalogue gives an empty list, which callers treat like a search without results.
    if (!catalog) return found;
    const std::string needle = AsciiLower(search);
    for (size_t i = 0; i < catalog->size(); ++i) {
        const ac::MapCatalogEntry& entry = (*catalog)[i];
        // The tests only reject, so a tab value outside 0 to 2 passes all three and lists every
        // map.
        if (tab == 0 && !entry.shipped) continue;
        if (tab == 1 && entry.shipped) continue;
        if (tab == 2 && !Favourite(view, entry.path)) continue;
        // An empty search accepts every name, and the check avoids lowering them for nothing.
        if (!needle.empty() && AsciiLower(entry.name).find(needle) == std::string::npos) continue;
        found.push_back((int)i);
    }
    return found;
}

// Adding 5 before the integer division rounds up: 6 results give 11 / 6 = 1 page and 7 give 12 / 6
// = 2. Zero results still count as one page, which keeps the upper bound of the page clamp at 0
// instead of -1.
int MapsPageCount(int results) { return std::max(1, (results + kMapCardsPerPage - 1) / kMapCardsPerPage); }

}  // namespace detail

// Runs once per drawn frame. Nothing returns between BeginPageShell and EndPageShell or between
// BeginMenuScroll and EndMenuScroll, and an early exit added there would leave them unpaired.
void DrawMapsScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    MenuInteraction& m = MenuInteractionState();
    const ac::SessionSetupView& setup = view.sessionSetup;
    // Stands in for a missing catalogue and has to live as long as the reference bound to it
    // below.
    const ac::MapCatalog empty;
    const ac::MapCatalog& catalog = setup.catalog ? *setup.catalog : empty;
    // The clamp keeps the array index valid whatever the current page number is. The offset is
    // held by reference, so changes made here last into the next frame.
    const int scrollSlot = std::clamp(view.currentPage, 0, kSavedMenuCount - 1);
    float& offset = m.scrollOffset[(size_t)scrollSlot];

    Results results = Collect(view, m);
    // Only the shown cards ask for their maps, and only those without a picture of their own.
    for (int j = results.first; j < results.last; ++j) {
        const int index = results.all[(size_t)j];
        const ac::MapCatalogEntry& entry = catalog[(size_t)index];
        if (HasOwnPicture(entry)) continue;
        // The index is queued on every draw in which the card is shown, whether or not its preview
        // has arrived. The thumbnail is prepared once entry.preview is set.
        actions.catalogPreviews.push_back(index);
        if (entry.preview) render_internal::PrepareCatalogThumbnail(entry.preview);
    }
    render_internal::PrepareMenuMapPreview(setup.selectedMap);

    const PageLayout layout =
        BeginPageShell(view, Translate("Choisir une carte"), 0, actions, false, view.mapsReturnPage, true);
    const float s = layout.scale;
    const Rectangle content = PageContentWithoutSidebar(layout);
    const float x = content.x, top = content.y, W = content.width, right = x + W;
    const float bottom = content.y + content.height;
    const bool compact = layout.stacked;

    // Tabs.
    const int tabAtStart = m.mapsTab;
    const std::string searchAtStart = m.mapsSearch;
    const char* tabLabels[3] = {Translate("Cartes intégrées"), Translate("Mes cartes"), Translate("Favoris")};
    // Stacked, three tabs and two gaps of 10 fill the width: 400 at scale 1 gives 380 / 3, about
    // 126.7 each. Otherwise they take 3 × 198 + 20 = 614, which leaves 31 before the search field
    // at 645.
    const float tabWidth = compact ? (W - 20.0f * s) / 3.0f : 198.0f * s;
    const float tabHeight = compact ? 44.0f * s : 56.0f * s;
    for (int i = 0; i < 3; ++i) {
        const Rectangle tab{x + (float)i * (tabWidth + 10.0f * s), top, tabWidth, tabHeight};
        if (HubInlineButton(tab, tabLabels[i], MenuIcon::None, s, true,
                            i == m.mapsTab ? HubButtonStyle::Outlined : HubButtonStyle::Plain)) {
            m.mapsTab = i;
            m.mapsPage = 0;
            offset = 0.0f;
        }
    }

    // Search, and "Effacer" beside it while there is something to clear.
    const bool searching = !m.mapsSearch.empty();
    Rectangle search = compact ? Rectangle{x, top + 54.0f * s, W, 45.0f * s}
                               : Rectangle{x + 645.0f * s, top, W - 645.0f * s, 56.0f * s};
    // Makes room for the 90-unit clear button and the 4-unit gap before it.
    if (searching) search.width -= 94.0f * s;
    MenuInput(search, m.mapsSearch, m.mapsSearchEditing, s, Translate("Rechercher une carte…"), kMapSearchBytes, false,
              true);
    if (searching && HubInlineButton(Rectangle{search.x + search.width + 4.0f * s, search.y, 90.0f * s, search.height},
                                     Translate("Effacer"), MenuIcon::None, s, true, HubButtonStyle::Plain)) {
        m.mapsSearch.clear();
        m.mapsSearchEditing = false;
    }
    // The list still holds the old filter's indices, so it is collected again before anything is
    // counted or drawn. Page and scroll return to the start because the old position means nothing
    // in the new list.
    if (m.mapsTab != tabAtStart || m.mapsSearch != searchAtStart) {
        m.mapsPage = 0;
        offset = 0.0f;
        results = Collect(view, m);
    }
    const int n = (int)results.all.size();

    // Counter and pager.
    const float y1 = top + (compact ? 54.0f : 90.0f) * s;
    if (results.pages == 1) {
        if (!compact) {
            const std::string count = FormatTranslatedString("%d carte%s", n, n == 1 ? "" : "s");
            DrawMenuTextFitted(count.c_str(), Rectangle{right - 200.0f * s, y1, 195.0f * s, 42.0f * s}, 24.0f * s,
                               hub_style::Quiet, false);
        }
    } else {
        const float y = y1 + (compact ? 55.0f * s : 0.0f);
        const Rectangle previous{right - 134.0f * s, y, 60.0f * s, 42.0f * s};
        const Rectangle next{right - 60.0f * s, y, 60.0f * s, 42.0f * s};
        const bool hasPrevious = m.mapsPage > 0, hasNext = m.mapsPage + 1 < results.pages;
        // Clicks change a copy, so both buttons and the page text describe the same page for this
        // frame. The new page is stored after the pager is drawn, and the cards below already
        // follow it.
        int page = m.mapsPage;
        if (HubInlineButton(previous, "", MenuIcon::None, s, hasPrevious, HubButtonStyle::Plain)) page -= 1;
        Chevron(previous, false, hasPrevious, s);
        if (HubInlineButton(next, "", MenuIcon::None, s, hasNext, HubButtonStyle::Plain)) page += 1;
        Chevron(next, true, hasNext, s);
        const std::string line = FormatTranslatedString("Page %d / %d", m.mapsPage + 1, results.pages);
        DrawMenuTextFitted(line.c_str(), Rectangle{right - 302.0f * s, y, 155.0f * s, 42.0f * s}, 24.0f * s,
                           hub_style::Quiet, false);
        if (compact) {
            // The plural needs no test here: more than one page means at least 7 maps.
            const std::string count = FormatTranslatedString("%d cartes", n);
            DrawMenuTextFitted(count.c_str(), Rectangle{x, y, std::max(W - 311.0f * s, 1.0f), 42.0f * s}, 22.0f * s,
                               hub_style::Quiet, false);
        }
        if (page != m.mapsPage) {
            m.mapsPage = page;
            offset = 0.0f;
            results = Collect(view, m);
        }
    }

    // The selection counts only while its card is on the shown page. Another page, tab or search
    // leaves this null, which empties the preview panel and disables the button, although the view
    // still has a selected map.
    const ac::MapCatalogEntry* selected = nullptr;
    const int selectedIndex = setup.selectedMapIndex;
    for (int j = results.first; j < results.last; ++j) {
        if (results.all[(size_t)j] == selectedIndex && selectedIndex >= 0 && (size_t)selectedIndex < catalog.size()) {
            selected = &catalog[(size_t)selectedIndex];
        }
    }

    // The grid's scroll region.
    const float g = y1 + (compact ? (results.pages == 1 ? 55.0f : 106.0f) : 60.0f) * s;
    const bool notice = !setup.statusText.empty();
    const float noticeReserve = notice ? 32.0f * s : 0.0f;
    // Room for the fixed bar of 72 plus a gap of 8. With no results the bar is not drawn and
    // nothing is reserved.
    const float barReserve = compact && n > 0 ? 80.0f * s : 0.0f;
    const Rectangle viewport{x, g, W, std::max(1.0f, bottom - g - noticeReserve - barReserve)};
    const Rectangle inner = BeginMenuScroll(viewport, offset);

    // Without results there is no side panel, so the empty message gets the full width.
    const bool panel = !compact && n > 0;
    const float G = panel ? 0.65f * inner.width : inner.width;
    const int shown = results.last - results.first;
    int columns = compact ? 2 : (G >= 800.0f ? 3 : 2);
    // Fewer cards than columns lets the cards grow into the free width. The lower limit of 1
    // protects the divisions by columns when the page is empty.
    columns = std::max(1, std::min(columns, shown));
    const float gap = 18.0f * s;
    // The cap stops a lone card from filling the row. At scale 1 with 900 available, three columns
    // give (900 - 36) / 3 = 288, while a single card stops at 470.
    const float w = std::min((G - (float)(columns - 1) * gap) / (float)columns, std::max(340.0f, 470.0f * s));
    const float h = std::min(340.0f * s, std::max(140.0f * s, 0.72f * w));
    // Rounds up, so 5 cards in 3 columns make 7 / 3 = 2 rows.
    const int rows = (shown + columns - 1) / columns;
    // The panel fills the viewport but never drops under 502 units. In a lower window it exceeds
    // the viewport and scrolls with the cards.
    const float Hp = std::max(502.0f * s, viewport.height);
    float contentHeight = std::max(240.0f * s, (float)rows * (h + gap));
    if (panel) contentHeight = std::max(contentHeight, Hp);
    // Content can shrink between frames, for example after a resize. Clamping before the cards are
    // placed keeps them from being drawn at an offset past the end.
    offset = std::clamp(offset, 0.0f, std::max(0.0f, contentHeight - viewport.height));

    const FrameContext& frame = GetFrameContext();
    for (int j = 0; j < shown; ++j) {
        const int index = results.all[(size_t)(results.first + j)];
        const ac::MapCatalogEntry& entry = catalog[(size_t)index];
        const bool readable = !entry.previewFailed;
        const Rectangle card{inner.x + (float)(j % columns) * (w + gap), g + (float)(j / columns) * (h + gap) - offset,
                             w, h};
        const Rectangle heart{card.x + card.width - kHeartCorner * s, card.y + 8.0f * s, 43.0f * s, 43.0f * s};
        const Rectangle corner{card.x + card.width - kHeartCorner * s, card.y, kHeartCorner * s, kHeartCorner * s};
        const int control = RegisterMenuControl(card, readable, false);
        const bool focused = MenuControlFocused(control);
        // Pointing at the heart does not light the card, since a click there does not choose the
        // map.
        const bool hovered = readable && IsWidgetHovered(card) && !IsWidgetHovered(heart);
        // Both pointers refer to entries of the same catalogue, so comparing addresses compares
        // indices.
        const bool isSelected = &entry == selected;

        Color border = hub_style::Outline;
        if (hovered) {
            border = focused ? menu_style::Focus : hub_style::Gold;
        } else if (focused) {
            border = menu_style::Focus;
        } else if (isSelected) {
            border = hub_style::Gold;
        }
        const float borderWidth = isSelected || focused ? std::max(2.0f * s, 1.0f) : std::max(s, 1.0f);
        DrawSdfBox(card, CardBox(hovered || isSelected ? kCardLit : kCardRest, border, borderWidth, 7.0f * s), false);

        // Height of the text strip: 32% of the card, held between 60 and 82 units. A card 207 high
        // gets about 66, and the image takes the rest less 6 for margins.
        const float L = std::min(82.0f * s, std::max(60.0f * s, 0.32f * h));
        const Rectangle image{card.x + 4.0f * s, card.y + 4.0f * s, w - 8.0f * s, h - L - 6.0f * s};
        Fill(image, kImageGround);
        // Pictures are tried in order: artwork, then the prepared thumbnail, then a centred map
        // icon.
        if (!DrawCatalogArtwork(entry, image)) {
            if (entry.preview) {
                render_internal::DrawCatalogThumbnail(entry.preview, image);
            } else {
                const float z = std::min(48.0f * s, 0.6f * image.height);
                DrawMenuIcon(MenuIcon::Map,
                             Rectangle{image.x + (image.width - z) * 0.5f, image.y + (image.height - z) * 0.5f, z, z},
                             menu_style::Muted);
            }
        }
        const float cardBottom = card.y + card.height;
        DrawMenuTextFitted(entry.name.c_str(), Rectangle{card.x + 13.0f * s, cardBottom - L, w - 26.0f * s, 0.58f * L},
                           27.0f * s, readable ? hub_style::Label : hub_style::Quiet, true);
        // An unreadable file is reported even when that map is selected, and the selection hides
        // the origin.
        const char* badge = !readable   ? Translate("FICHIER ILLISIBLE")
                            : isSelected ? Translate("SÉLECTIONNÉE")
                            : entry.shipped ? Translate("INTÉGRÉE")
                                            : Translate("PERSONNELLE");
        const Color badgeColor = !readable ? kUnreadableBadge : isSelected ? hub_style::Gold : hub_style::Quiet;
        DrawMenuTextFitted(badge,
                           Rectangle{card.x + 13.0f * s, cardBottom - L + 0.57f * L, w - 26.0f * s, 0.34f * L},
                           17.0f * s, badgeColor, true);

        // The heart's corner belongs to the heart: a click there never chooses the map.
        const bool clicked = IsWidgetClicked(card) && !CheckCollisionPointRec(frame.releasePoint, corner);
        // The corner test applies to pointer clicks alone, so accepting the focused card by other
        // means still chooses it. An unreadable card cannot be chosen, but its heart below stays
        // active.
        if (readable && (MenuControlAccepted(control) || clicked)) {
            actions.selectLocalMap = index;
            PlayUiClick();
        }
        if (HubInlineButton(heart, "", MenuIcon::Heart, s, true,
                            Favourite(view, entry.path) ? HubButtonStyle::Outlined : HubButtonStyle::Plain)) {
            // Sends a request and leaves the view as it is. The heart changes its look once
            // view.favouriteMaps does.
            actions.favouriteToggle = index;
        }
    }

    if (n == 0) {
        PageEmptyState(Rectangle{x, g - offset, G, 240.0f * s},
                       m.mapsSearch.empty() ? Translate("AUCUNE CARTE") : Translate("AUCUN RÉSULTAT"), EmptyText(m),
                       MenuIcon::Map, s);
    } else if (panel) {
        // Placed with the same offset as the cards, so it scrolls with them. An inner width of
        // 1000 at scale 1 gives the cards 650 and the panel 328 after a gap of 22.
        const Rectangle previewPanel{x + G + 22.0f * s, g - offset, inner.width - G - 22.0f * s, Hp};
        if (PreviewPanel(view, selected, previewPanel, s)) actions.openLocalSetup = true;
    }
    EndMenuScroll(viewport, offset, contentHeight);

    // Drawn after EndMenuScroll, so the bar stays in place while the cards move.
    if (compact && n > 0) {
        const Rectangle bar{x, bottom - noticeReserve - 72.0f * s, W, 72.0f * s};
        DrawHubContentPanel(bar, s, kHubPanelTop, kHubPanelBottom);
        const float b = std::min(280.0f * s, 0.55f * W);
        const float textWidth = std::max(W - b - 34.0f * s, 1.0f);
        DrawMenuTextFitted(Translate("CARTE SÉLECTIONNÉE"), Rectangle{x + 12.0f * s, bar.y + 6.0f * s, textWidth, 24.0f * s},
                           17.0f * s, hub_style::Quiet, false);
        DrawMenuTextFitted(selected != nullptr ? selected->name.c_str() : Translate("Aucune carte"),
                           Rectangle{x + 12.0f * s, bar.y + 30.0f * s, textWidth, 34.0f * s}, 27.0f * s,
                           hub_style::Label, true);
        // The same condition that enables the wide panel's button, repeated here because the
        // stacked layout never calls PreviewPanel.
        const bool usable = selected != nullptr && !selected->previewFailed && setup.selectedMap != nullptr;
        if (HubInlineButton(Rectangle{bar.x + bar.width - b - 10.0f * s, bar.y + 10.0f * s, b, 52.0f * s},
                            Translate("Utiliser cette carte"), MenuIcon::PlayAgain, s, usable,
                            HubButtonStyle::Primary)) {
            actions.openLocalSetup = true;
        }
    }
    if (notice) {
        DrawMenuTextFitted(setup.statusText.c_str(), Rectangle{x, bottom - 24.0f * s, W, 22.0f * s}, 21.0f * s,
                           kMapsNotice, false);
    }
    EndPageShell(nullptr);
}

}  // namespace infra::ui
