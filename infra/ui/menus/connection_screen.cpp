/*
 * Draws the screen shown while a connection is being attempted: a backdrop, a bottom panel with
 * title, status and a moving activity bar, and a cancel button. The full version opens and closes
 * its own frame, draws the panel, then runs the button inside the menu frame and reports whether
 * it was used. The contents-only version draws the same panel without button or frame, so its
 * caller must already be drawing. Sizes come from one scale based on a 1280x720 screen.
 */
#include "infra/ui/menus/connection_screen.h"

#include <algorithm>
#include <cmath>

#include "application/client/i18n/translate.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {
namespace {

namespace ac = application::client;

constexpr float kConnectionSpacing = 0.025f;
// Not one of the scopes that remember their focus: each attempt starts on the button.
constexpr int kConnectionScope = 124;
constexpr Color kConnectionButtonSurface{23, 33, 40, 255};
constexpr Color kConnectionHoverSurface{47, 63, 70, 255};

// Without a resolver the source text is shown, and a null translation becomes an empty string.
// Callers can therefore read the first character without a null check.
const char* ConnectionText(const char* text) {
    const auto resolver = ac::i18n::detail::resolver;
    const char* shown = resolver != nullptr ? resolver(text) : text;
    return shown != nullptr ? shown : "";
}

// Artwork is tried only for a shipped map; if there is none or drawing it reports false, the home
// wallpaper fills the screen.
void Backdrop(const ac::MapCatalogEntry* map, float W, float H, bool reduceMotion) {
    if (map != nullptr && map->shipped && render_internal::DrawMapArtwork(map->name, Rectangle{0, 0, W, H})) return;
    DrawMenuWallpaper(render_internal::GetRenderState().assets.mainMenu.homeArtwork, W, H, reduceMotion);
}

void Bar(Rectangle r, float radius, Color color) {
    Modifier m;
    m.fill = m.fillEnd = color;
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(r, m, false);
}

// Draws everything but the button and returns the button's rectangle, so that the caller can
// handle input later. A null setup selects the shorter panel, and a map is named only when the
// setup yields one.
Rectangle DrawPanel(const std::string& status, const char* title, bool reduceMotion, const ac::SessionSetupView* setup) {
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const detail::ConnectionLayout l = detail::ResolveConnectionLayout(W, H, setup != nullptr);
    const float s = l.scale;
    const ac::MapCatalogEntry* map = setup != nullptr ? detail::ConnectionSessionMap(*setup) : nullptr;

    Backdrop(map, W, H, reduceMotion);
    DrawRectangleGradientV(0, 0, (int)W, (int)H, Fade(menu_style::Ink, 0.3f), Fade(menu_style::Ink, 0.95f));
    const Rectangle p = l.panel;
    DrawHubContentPanel(p, s, kHubPanelTop, kHubPanelBottom);

    const float x0 = l.textX, tw = l.textWidth;
    // With a map, the title shrinks to a small line above the map's name; otherwise it takes the
    // large line alone.
    if (map != nullptr) {
        DrawMenuTextFitted(title, Rectangle{x0, p.y + 18.0f * s, tw, 23.0f * s}, 19.0f * s, hub_style::Gold, true);
        DrawMenuTextFitted(map->name.c_str(), Rectangle{x0, p.y + 42.0f * s, tw, 44.0f * s}, 40.0f * s,
                           hub_style::Label, true);
    } else {
        DrawMenuTextFitted(title, Rectangle{x0, p.y + 22.0f * s, tw, 56.0f * s}, 42.0f * s, hub_style::Label, true);
    }
    // Two lines at the paragraph's spacing fit; the rest is not drawn.
    MenuParagraph(status.empty() ? ConnectionText("Préparation en cours…") : status.c_str(),
                  Rectangle{x0, p.y + 95.0f * s, tw, 65.0f * s}, 25.0f * s, hub_style::Quiet);

    const Rectangle track{x0, p.y + 168.0f * s, tw, 4.0f * s};
    Bar(track, 2.0f * s, menu_style::Raised);
    // Swings between 0 and 1 about every 3.1 s; with reduced motion the highlight rests in the
    // middle of the track.
    const float phase = reduceMotion ? 0.5f : 0.5f * (1.0f + std::sin(2.0f * (float)GetTime()));
    Bar(Rectangle{detail::ActivityHighlightX(x0, tw, phase), track.y, tw * 0.25f, track.height}, 2.0f * s,
        hub_style::Gold);
    return l.button;
}

// The cancel button; true when clicked or accepted.
bool CancelButton(Rectangle r, const char* label, float s) {
    // Registration and the click test come before the visibility check, so the button keeps its
    // place in the focus order and can be accepted even when it is not drawn.
    const int index = RegisterMenuControl(r, true, false);
    const bool cancel = IsWidgetClicked(r) || MenuControlAccepted(index);
    if (cancel) PlayUiClick();
    const FrameContext& frame = GetFrameContext();
    // Skips only the drawing; the result already found is still returned.
    if (frame.visibleActive && !CheckCollisionRecs(r, frame.visible)) return cancel;

    const bool focused = MenuControlFocused(index);
    const bool hovered = IsWidgetHovered(r);
    Modifier m;
    m.fill = m.fillEnd = focused || hovered ? kConnectionHoverSurface : kConnectionButtonSurface;
    // Focus takes precedence over hover for the border, while both share one fill.
    const Color border = focused ? menu_style::Focus : hovered ? hub_style::Quiet : hub_style::Outline;
    // Borders never get thinner than one pixel, however small the scale.
    const float width = focused ? std::max(2.0f * s, 1.0f) : std::max(s, 1.0f);
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {5.0f * s, 5.0f * s, 5.0f * s, 5.0f * s};
    DrawSdfBox(r, m, false);

    const float q = std::min(19.0f * s, 0.54f * r.height);
    const float iconY = r.y + (r.height - q) * 0.5f;
    // An empty label leaves the icon alone, centred in the button.
    if (label[0] == '\0') {
        DrawMenuIcon(MenuIcon::Close, Rectangle{r.x + (r.width - q) * 0.5f, iconY, q, q}, hub_style::Label);
        return cancel;
    }
    const float u = std::min(12.0f * s, 0.1f * r.width);
    DrawMenuIcon(MenuIcon::Close, Rectangle{r.x + u, iconY, q, q}, hub_style::Label);
    const float lead = u + q + 7.0f * s;
    const float measured = MeasureMenuText(label, 20.0f * s, true, kConnectionSpacing).x;
    // The label gets its measured width plus one scaled pixel, limited to the room left. At scale
    // 1 a 158 px button has a 12 px margin and a 19 px icon, so the text starts at 38 and may take
    // 108 px. The lower bound stops a narrow button from giving a negative width.
    const float lw = std::max(std::min(measured + s, r.width - lead - u), 0.0f);
    DrawMenuTextFitted(label, Rectangle{r.x + lead, r.y, lw, r.height}, 20.0f * s, hub_style::Label, true);
    return cancel;
}

}  // namespace

namespace detail {

float ConnectionScale(float W, float H) {
    const float byHeight = H / 720.0f, byWidth = W / 1280.0f;
    // NaN needs its own test: std::min and std::max would let it through or drop it depending on
    // argument order.
    if (std::isnan(byHeight) || std::isnan(byWidth)) return 0.6f;
    // The tighter dimension decides, with a floor of 0.6: 1920x1080 gives 1.5, while 640x360 would
    // give 0.5 and is raised to 0.6.
    return std::max(std::min(byHeight, byWidth), 0.6f);
}

// At 1280x720 with a setup, the panel is 900x256 at (190, 430) and the button starts at (902,
// 620), 30 px from the panel's right edge. Without a setup the panel is 190 high, so the button's
// rectangle begins at its bottom edge and is not meant to be used.
ConnectionLayout ResolveConnectionLayout(float W, float H, bool withSetup) {
    ConnectionLayout l;
    const float s = l.scale = ConnectionScale(W, H);
    const float pw = std::min(W - 48.0f * s, 900.0f * s);
    const float ph = (withSetup ? 256.0f : 190.0f) * s;
    l.panel = Rectangle{(W - pw) * 0.5f, H - ph - 34.0f * s, pw, ph};
    l.textX = l.panel.x + 30.0f * s;
    l.textWidth = pw - 60.0f * s;
    l.button = Rectangle{l.panel.x + pw - 188.0f * s, l.panel.y + 190.0f * s, 158.0f * s, 46.0f * s};
    return l;
}

// Gives a map only to the host and only for an index inside the catalogue. The pointer refers into
// that catalogue, so it must not outlive it or a change to its entries.
const ac::MapCatalogEntry* ConnectionSessionMap(const ac::SessionSetupView& setup) {
    if (!setup.isHost || setup.catalog == nullptr) return nullptr;
    if (setup.selectedMapIndex < 0 || setup.selectedMapIndex >= (int)setup.catalog->size()) return nullptr;
    return &(*setup.catalog)[(size_t)setup.selectedMapIndex];
}

// The highlight is a quarter of the track wide, so it travels the other three quarters. For a
// width of 840, phase 1 puts it at 630 and its right edge meets the track's end.
float ActivityHighlightX(float textX, float textWidth, float phase) { return textX + phase * 0.75f * textWidth; }

}  // namespace detail

bool DrawConnectionAttempt(const ac::MenuViewState& view) {
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const float s = detail::ConnectionScale(W, H);
    BeginDrawing();
    const ac::SessionSetupView& setup = view.sessionSetup;
    // Only a host with a named server sees that name. The pointer refers into the view, which must
    // stay unchanged until the panel is drawn.
    const char* title = setup.isHost && !setup.config.serverName.empty() ? setup.config.serverName.c_str()
                                                                          : ConnectionText("CONNEXION À LA PARTIE");
    const Rectangle r = DrawPanel(view.statusMessage, title, view.reduceMenuMotion, &setup);

    BeginMenuFrame(view);
    // The menu scope must be open before the button registers itself, and the panel is drawn
    // earlier because it supplies the rectangle.
    BeginModernMenu(view, kConnectionScope);
    const bool cancel = CancelButton(r, ConnectionText("Annuler"), s);
    const bool pad = view.gamepadConnected;
    // The hint is right of nothing fixed: its box ends 10 scaled pixels left of the button and
    // widens when the gamepad text is longer.
    const float hw = (pad ? 90.0f : 55.0f) * s;
    // Drawn even when the button was culled.
    DrawMenuTextFitted(ConnectionText(pad ? "Échap / B" : "Échap"), Rectangle{r.x - hw - 10.0f * s, r.y, hw, r.height}, 20.0f * s,
                       hub_style::Quiet, false);
    EndModernMenu();
    EndFrame();
    EndDrawing();
    // Returned only after both the menu and the drawing frame are closed, so a cancel still
    // completes its frame.
    return cancel;
}

// The null setup rules out a map, and the returned button rectangle is dropped.
void DrawConnectionContents(const std::string& status, const char* title) {
    DrawPanel(status, title, MenuMotionReduced(), nullptr);
}

}  // namespace infra::ui
