/*
 * Draws the play page in one of two forms, chosen anew each frame from the matchmaking state: a
 * hub for choosing a queue, or a flow panel while a search, queue, assignment or join is under
 * way. DrawMatchmakingScreen settles the menu index, entry fade, scroll slot and layout first,
 * then draws the title, the scrolled body and the header. User choices leave through the actions
 * record, while scroll and focus live in the shared menu interaction state. Two variables in this
 * file also persist between frames: when the current form was entered and whether the search
 * button should take focus.
 */
#include "infra/ui/menus/matchmaking_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "application/client/i18n/format.h"
#include "application/client/online/matchmaking_flow.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/menus/matchmaking_flow_panel.h"
#include "infra/ui/menus/matchmaking_lobby_options.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/menus/play_mode_card.h"
#include "infra/ui/menus/ranked_assignment_roster.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr int kHubMenu = 7;
constexpr int kFlowMenu = 2;
// Joining has its own menu index, so entering it counts as a menu change and restarts the fade,
// but it scrolls with the kFlowMenu slot.
constexpr int kConnectingMenu = 125;
constexpr int kScreenTrainingSetupPage = 12;
constexpr int kTutorialPage = 4;
// Besides picking the picture, this value is sent as playModeChoice when the training tile is
// clicked.
constexpr ac::PlayMode kTrainingPoster = 0;
constexpr ac::PlayMode kDuelPoster = 1;
constexpr ac::PlayMode kClassicPoster = 2;
constexpr ac::PlayMode kTutorialPoster = 3;
constexpr double kEntrySeconds = 0.18;
constexpr Color kScrimTop{16, 20, 24, 0};
constexpr Color kScrimBottom{16, 20, 24, 230};
constexpr Color kChipFill{16, 24, 29, 216};

bool focusSearchOnReturn = false;
double entryTime = 0.0;

// An empty result means no illustration: DrawHubModeImage then draws nothing and the tile keeps
// its plain panel.
std::optional<ac::PlayMode> ModePoster(const std::string& id) {
    if (id == "casual_duel" || id == "ranked_duel") return kDuelPoster;
    if (id == "casual_classic" || id == "ranked_classic") return kClassicPoster;
    return std::nullopt;
}

// Duel and classic titles are the same for casual and ranked, because a hub tile stands for the
// whole family. Other modes use the shared title, which does tell them apart.
std::string TileTitle(const std::string& id, const ac::MatchmakingMode* mode) {
    if (id == "casual_duel" || id == "ranked_duel") return std::string(Translate("Duel")) + " 1v1";
    if (id == "casual_classic" || id == "ranked_classic") return Translate("Chacun pour soi");
    return MatchmakingModeTitle(id, mode);
}

// Pages whose way back to the hub should land on the search button.
bool ReturnsToSearch(int previous) {
    return previous == 3 || previous == 5 || previous == 8 || previous == 10 || previous == 11 || previous == 15;
}

Modifier Box(Color fill, Color fillEnd, float angle, Color border, float width, float radius) {
    Modifier m;
    m.fill = fill;
    m.fillEnd = fillEnd;
    m.gradientAngle = angle;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

// When the selected queue is not found, for example before its data has arrived, the id prefix
// decides: "ranked_duel" still counts as ranked.
bool SelectedIsRanked(const ac::MatchmakingView& m) {
    const ac::MatchmakingMode* mode = ac::FindPublicQueue(m, m.selectedQueue);
    return mode != nullptr ? mode->ranked : std::string_view(m.selectedQueue).starts_with("ranked_");
}

// Casual modes get the queue size alone; ranked ones add the player's rating. With 3 players
// queued and a rating of 1234.4 the French text reads "3 joueurs en file  ·  1234 Elo".
std::string QueueChip(const ac::MatchmakingView& m, const ac::MatchmakingMode& mode) {
    std::string text;
    if (mode.queuedPlayers < 1) {
        text = Translate("Personne en file");
    } else {
        text = std::to_string(mode.queuedPlayers) + Translate(mode.queuedPlayers == 1 ? " joueur en file" : " joueurs en file");
    }
    if (!mode.ranked) return text;
    text += "  ·  ";
    for (const ac::MatchmakingRating& r : m.snapshot.ratings) {
        if (r.mode != mode.id) continue;
        // A rating counts only once a game has been played and the number is finite. Otherwise the
        // loop stops at this entry and the text says the rating is still to be established.
        if (r.played > 0 && std::isfinite(r.rating)) {
            char rating[64];
            ac::i18n::FormatTranslated(rating, sizeof rating, "%.0f Elo", r.rating);
            return text + rating;
        }
        break;
    }
    return text + Translate("Cote à établir");
}

void DrawFeatureCard(const MatchmakingMenuLayout& l, const ac::MatchmakingView& m, bool emptyCatalog) {
    const float s = l.scale;
    DrawHubContentPanel(l.featureCard, s, kHubPanelTop, kHubPanelBottom);
    const Rectangle image = l.featureImage;
    const ac::MatchmakingMode* mode = ac::FindPublicQueue(m, m.selectedQueue);
    std::string title;
    // The empty message needs a received snapshot, because an empty catalogue before that may only
    // mean that data is still on its way. Until then the title comes from the selected id.
    if (emptyCatalog && m.snapshotReceived) {
        title = Translate("Aucun mode ouvert pour le moment.");
    } else {
        DrawHubModeImage(image, ModePoster(m.selectedQueue), 6.0f * s, false);
        title = mode == nullptr && m.snapshotReceived ? Translate("Multijoueur") : TileTitle(m.selectedQueue, mode);
    }
    DrawMenuTextFitted(title.c_str(), Rectangle{l.options.x, image.y + image.height + 5.0f * s, l.options.width, 42.0f * s},
                       33.0f * s, hub_style::Label, true);
    if (mode == nullptr || !mode->available) return;
    const std::string chip = QueueChip(m, *mode);
    const float textWidth = MeasureMenuText(chip.c_str(), 14.0f * s, false, 0.025f).x;
    // The chip is 20 units wider than its text but stays 8 units inside the image on both sides.
    // At scale 1, a 120 wide text in a 300 wide image gives 140, and the cap would be 284. The
    // text box below takes 16 of those 20 units as padding, which leaves 4 spare so that a text
    // that fits is not squeezed.
    const Rectangle box{image.x + 8.0f * s, image.y + image.height - 30.0f * s,
                        std::min(20.0f * s + textWidth, image.width - 16.0f * s), 23.0f * s};
    DrawSdfBox(box, Box(kChipFill, kChipFill, 0.0f, Color{}, 0.0f, 4.0f * s), true);
    DrawMenuTextFitted(chip.c_str(), Rectangle{box.x + 8.0f * s, box.y, box.width - 16.0f * s, box.height}, 14.0f * s,
                       hub_style::Label, false);
}

// Dims an area during the entry fade: 30 % ink at e = 1, nothing once e reaches 0.
void Veil(Rectangle r, float e) {
    if (e > 0.0f) DrawRectangleRec(r, Fade(menu_style::Ink, 0.3f * e));
}

// The title starts 5 scaled units low and rises into place as e falls from 1 to 0. Joining takes
// precedence over the flow and hub titles.
void DrawTitleBlock(const ac::MenuViewState& view, const MatchmakingMenuLayout& l, bool flow, float e) {
    const float s = l.scale;
    const bool connecting = view.matchmaking.joining;
    const char* title = connecting ? Translate("Accès à la partie") : Translate(flow ? "Suivi de la partie" : "Jouer");
    if (l.showcase) {
        const float h = l.title.height;
        // The font is larger than its box, so half of the negative difference lifts the text to
        // keep it centred: a height of 40 gives a size of 51.04 and a shift of -5.52.
        DrawMenuText(title, Vector2{l.title.x, l.title.y + 5.0f * s * e + (h - 1.276f * h) / 2.0f}, 1.276f * h,
                     hub_style::Label, true, false, -0.031f);
        return;
    }
    const char* eyebrow = connecting ? Translate(view.gamepadConnected ? "Échap ou B pour interrompre"
                                                                       : "Échap pour interrompre")
                                     : Translate("MULTIJOUEUR");
    DrawMenuTextFitted(eyebrow, l.eyebrow, 19.0f * s, menu_style::Text, true);
    DrawMenuTextFitted(title, Rectangle{l.title.x, l.title.y + 5.0f * s * e, l.title.width, l.title.height}, 48.0f * s,
                       Fade(hub_style::Label, 1.0f - 0.25f * e), true);
}

// Runs inside the scroll region that DrawMatchmakingScreen has already opened and must close it
// exactly once. The selected family is looked up over the whole catalogue, so it is known to the
// lobby options even if its tile has no place in the layout.
void DrawHub(ac::MenuViewState& view, ac::MenuActions& actions, const MatchmakingMenuLayout& l,
             const std::vector<ac::MatchmakingFamily>& catalog, float& scroll, float e) {
    const ac::MatchmakingView& m = view.matchmaking;
    const float s = l.scale;
    const std::vector<std::string> queues = detail::HubTileQueues(m);
    const ac::MatchmakingFamily* selectedFamily = nullptr;
    for (const ac::MatchmakingFamily& f : catalog) {
        if (!m.selectedQueue.empty() && (m.selectedQueue == f.casualQueue || m.selectedQueue == f.rankedQueue)) {
            selectedFamily = &f;
        }
    }
    // queues runs parallel to catalog, as both come from the same view in the same order. The
    // second bound skips families for which the layout has no tile.
    for (size_t i = 0; i < catalog.size() && i < l.tiles.size(); ++i) {
        const ac::MatchmakingFamily& f = catalog[i];
        const std::string& queue = queues[i];
        const ac::MatchmakingMode* mode = ac::FindPublicQueue(m, queue);
        const Rectangle tile = l.tiles[i];
        bool clicked = false;
        if (l.showcase) {
            const bool selected =
                !m.selectedQueue.empty() && (m.selectedQueue == f.casualQueue || m.selectedQueue == f.rankedQueue);
            // A showcase tile is inert until the snapshot has arrived, while the menu is busy, or
            // when its mode is absent or disabled.
            const bool enabled = mode != nullptr && m.snapshotReceived && mode->enabled && !m.busy;
            clicked = HubModeTile(tile, TileTitle(queue, mode).c_str(), ModePoster(queue), s, selected, enabled);
        } else {
            clicked = MatchmakingModeCard(tile, queue, m, s, view.reduceMenuMotion);
            Veil(tile, e);
        }
        if (clicked) actions.matchmakingQueue = queue;
    }
    if (catalog.empty() && !l.showcase && m.snapshotReceived) {
        const Rectangle v = l.viewport;
        // The viewport stays put while its content moves, so the message has to subtract the
        // scroll itself when the whole page scrolls.
        DrawMenuTextFitted(Translate("Aucun mode ouvert pour le moment."),
                           Rectangle{v.x, v.y - (l.scrollsWhole ? scroll : 0.0f), v.width, std::min(76.0f * s, v.height)},
                           26.0f * s, menu_style::Text, true);
    }
    if (l.showcase) {
        if (HubModeTile(l.trainingTile, Translate("Entraînement"), kTrainingPoster, s, false, true)) {
            actions.requestedPage = kScreenTrainingSetupPage;
            actions.playModeChoice = kTrainingPoster;
        }
        if (HubModeTile(l.tutorialTile, Translate("Tutoriel"), kTutorialPoster, s, false, true)) {
            actions.requestedPage = kTutorialPage;
        }
    }
    // When only the tiles scroll, the region ends here so that the feature card, options and
    // secondary actions stay fixed. When the whole page scrolls, it ends after them instead. The
    // two conditions are opposites, so one of the two calls runs.
    if (!l.scrollsWhole) EndMenuScroll(l.viewport, scroll, l.contentHeight);
    if (l.showcase) DrawFeatureCard(l, m, catalog.empty());
    DrawMatchmakingLobbyOptions(view, actions, selectedFamily, l.options, s, focusSearchOnReturn);
    DrawPlaySecondaryActions(view, actions, l);
    if (l.scrollsWhole) EndMenuScroll(l.viewport, scroll, l.contentHeight);
}

}  // namespace

namespace detail {

// Gives one queue per family, in catalogue order, which DrawHub relies on when it indexes by tile.
// The kind of the current selection carries over to every family that offers it: with
// "ranked_duel" selected, a family with both queues shows its ranked one, and a casual-only family
// still shows casual. A ranked-only family shows ranked in either case.
std::vector<std::string> HubTileQueues(const ac::MatchmakingView& m) {
    const bool ranked = SelectedIsRanked(m);
    std::vector<std::string> queues;
    for (const ac::MatchmakingFamily& f : ac::BuildMatchmakingCatalog(m)) {
        if (ranked && !f.rankedQueue.empty()) {
            queues.push_back(f.rankedQueue);
        } else {
            queues.push_back(!f.casualQueue.empty() ? f.casualQueue : f.rankedQueue);
        }
    }
    return queues;
}

// Joining wins over the other busy states, so an assignment that is being joined shows the
// connecting index rather than the flow index.
int MatchmakingMenuIndex(const ac::MatchmakingView& m) {
    const bool busy = m.snapshot.queue || m.snapshot.assignment || m.joining || m.searching;
    if (!busy) return kHubMenu;
    return m.joining ? kConnectingMenu : kFlowMenu;
}

// Returns -1 for no roster at all, which differs from 0, a ranked assignment whose list is empty:
// the caller draws a roster for 0. A known result or a casual match gives -1. An assignment whose
// mode is not found is judged by its id prefix.
int MatchmakingRosterCount(const ac::MatchmakingView& m) {
    const auto& assignment = m.snapshot.assignment;
    if (!assignment || m.resultKnown) return -1;
    const int count = (int)assignment->participants.size();
    const ac::MatchmakingMode* mode = ac::FindPublicQueue(m, assignment->mode);
    const bool ranked = mode != nullptr ? mode->ranked : std::string_view(assignment->mode).starts_with("ranked_");
    return ranked ? count : -1;
}

// Both breakpoints are inclusive: a width of 600 still uses the narrow value. Below 460 in height
// the two wider classes get a smaller offset, while the narrow one keeps 82.
float MatchmakingTitleOffset(float w, float h) {
    if (w <= 600.0f) return 82.0f;
    if (w <= 830.0f) return h < 460.0f ? 82.0f : 100.0f;
    return h < 460.0f ? 60.68f : 74.0f;
}

// Returns 1 on entry and 0 from 0.18 s onwards, squared so that most of the change comes early: at
// 0.09 s half the time is left and the value is 0.25. Reduced motion gives 0 from the first frame.
float MatchmakingEntryFade(double elapsed, bool reduceMotion) {
    if (reduceMotion) return 0.0f;
    const float t = std::clamp(1.0f - (float)(elapsed / kEntrySeconds), 0.0f, 1.0f);
    return t * t;
}

// Traces the outline clockwise on screen from the left end of the top left corner, with six points
// per corner. Five steps of 18 degrees make each quarter turn. The count stays at 24 even for
// square corners, so the caller can draw every shape with the same loop.
std::array<Vector2, 24> HubImageOutline(Rectangle r, float radius, bool allCornersRound) {
    // The radius is held between 0 and half the shorter side, so opposite arcs cannot cross: 20 on
    // a 100 by 30 rectangle becomes 15.
    const float k = radius < 0.0f ? 0.0f : std::min(radius, 0.5f * std::min(r.width, r.height));
    const Vector2 centres[4] = {{r.x + k, r.y + k},
                                {r.x + r.width - k, r.y + k},
                                {r.x + r.width - k, r.y + r.height - k},
                                {r.x + k, r.y + r.height - k}};
    const Vector2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    std::array<Vector2, 24> points{};
    for (int c = 0; c < 4; ++c) {
        for (int j = 0; j < 6; ++j) {
            Vector2& p = points[(size_t)(c * 6 + j)];
            // Corners 2 and 3 are the bottom ones. When they are square, their six points
            // coincide, which yields slices without area instead of a special case.
            if (!allCornersRound && c >= 2) {
                p = corners[c];
                continue;
            }
            const float angle = (180.0f + 90.0f * (float)c + 18.0f * (float)j) * DEG2RAD;
            p = Vector2{centres[c].x + k * std::cos(angle), centres[c].y + k * std::sin(angle)};
        }
    }
    return points;
}

void ResetMatchmakingScreen() {
    focusSearchOnReturn = false;
    entryTime = 0.0;
}

bool MatchmakingFocusSearchPending() { return focusSearchOnReturn; }

}  // namespace detail

// Fills the rectangle with a centred crop of the poster and clips it to rounded corners by drawing
// a textured fan around the centre. The texture stays owned by the render state.
void DrawHubModeImage(Rectangle r, std::optional<ac::PlayMode> poster, float radius, bool allCornersRound) {
    const Texture texture = render_internal::GetRenderState().assets.mainMenu.playModes;
    // The comparisons are negated so that a NaN size is rejected along with zero and negative
    // ones, before the divisions below.
    if (!poster || texture.id == 0 || !(r.width > 0.0f) || !(r.height > 0.0f)) return;
    const Rectangle region = PlayIllustrationRegion(texture, *poster);
    const float aspect = r.width / r.height;
    // Takes the full height unless that would need more width than the region has. For a 400 by
    // 300 region and a 200 by 100 target the aspect is 2, so the width is capped at 400, the
    // height becomes 200 and 50 is cut from both top and bottom.
    const float sw = std::min(region.height * aspect, region.width);
    const float sh = sw / aspect;
    const Rectangle src{region.x + (region.width - sw) / 2.0f, region.y + (region.height - sh) / 2.0f, sw, sh};
    const std::array<Vector2, 24> p = detail::HubImageOutline(r, radius, allCornersRound);
    auto vertex = [&](Vector2 v) {
        // Maps each point's relative position in the target onto the crop, then divides by the
        // texture size because rlgl expects coordinates from 0 to 1.
        rlTexCoord2f((src.x + (v.x - r.x) / r.width * src.width) / (float)texture.width,
                     (src.y + (v.y - r.y) / r.height * src.height) / (float)texture.height);
        rlVertex2f(v.x, v.y);
    };
    const Vector2 centre{r.x + r.width / 2.0f, r.y + r.height / 2.0f};
    // Room for 24 slices of 4 vertices must be secured before rlBegin, so that the batch does not
    // run full halfway through the shape. A change in the number of outline points must change
    // this figure too.
    rlCheckRenderBatchLimit(96);
    rlSetTexture(texture.id);
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2 a = p[i], b = p[(i + 1) % p.size()];
        // Counter-clockwise on screen, as the library's own quads.
        vertex(centre);
        vertex(b);
        vertex(a);
        // The last vertex is repeated because quads mode needs four per slice; the quad collapses
        // into a triangle.
        vertex(a);
    }
    rlEnd();
    // Unbinds the poster so that later shapes do not sample it.
    rlSetTexture(0);
}

// Draws a hub tile and returns true in the frame it is clicked or accepted through focus; a
// disabled tile never returns true.
bool HubModeTile(Rectangle r, const char* title, std::optional<ac::PlayMode> poster, float s, bool selected,
                 bool enabled) {
    // Registration and the click test come before the visibility test, so a tile scrolled out of
    // view keeps its place in the focus order and can still be accepted. Moving the early return
    // above this would shift the indices of the controls after it.
    const int index = RegisterMenuControl(r, enabled, false);
    const bool clicked = enabled && (IsWidgetClicked(r) || MenuControlAccepted(index));
    if (clicked) PlayUiClick();
    const FrameContext& frame = GetFrameContext();
    if (frame.cullActive && !CheckCollisionRecs(frame.cull, r)) return clicked;

    DrawHubContentPanel(r, s, kHubPanelTop, kHubPanelBottom);
    DrawHubModeImage(r, poster, 7.0f * s, true);
    Color border = hub_style::Outline;
    float width = s;
    // The order sets the precedence: focus hides the selection border, and selection hides hover.
    // A focused tile that is also selected still shows its gold title.
    if (MenuControlFocused(index)) {
        border = menu_style::Focus, width = 2.0f * s;
    } else if (selected) {
        border = hub_style::Gold;
    } else if (enabled && IsWidgetHovered(r)) {
        border = hub_style::Quiet;
    }
    // This box goes over the picture and under the title: its gradient from clear to dark keeps
    // the text readable on bright artwork.
    DrawSdfBox(r, Box(kScrimTop, kScrimBottom, 0.0f, border, width, 7.0f * s), true);
    DrawMenuTextFitted(title, Rectangle{r.x + 14.0f * s, r.y + r.height - 48.0f * s, r.width - 28.0f * s, 38.0f * s},
                       28.0f * s, selected ? hub_style::Gold : hub_style::Label, true);
    return clicked;
}

// Expects to be called once per frame outside any drawing block, since it opens and closes its
// own.
void DrawMatchmakingScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    const ac::MatchmakingView& m = view.matchmaking;
    const bool locked = m.snapshot.queue || m.snapshot.assignment || m.joining ? true : m.searching;
    // When the server access step takes over the frame, nothing below runs, so the menu state,
    // fade and focus flag keep their values.
    if (DrawPlayServerAccess(view, actions, locked)) return;

    MenuInteraction& menu = MenuInteractionState();
    // Must be read before BeginModernMenu receives the new index, since the transitions below
    // compare the last menu with the one about to be shown.
    const int previous = menu.menuId;
    const int index = detail::MatchmakingMenuIndex(m);
    const bool flow = index != kHubMenu;
    const std::vector<ac::MatchmakingFamily> catalog = flow ? std::vector<ac::MatchmakingFamily>{}
                                                            : ac::BuildMatchmakingCatalog(m);
    const int rosterCount = flow ? detail::MatchmakingRosterCount(m) : -1;

    if (flow) {
        // A flow entered from the hub starts at the top with the first focus slot, not where an
        // earlier search left them. Entering the joining state resets the scroll again below,
        // because it shares that slot.
        if (previous == kHubMenu) {
            menu.scrollOffset[kFlowMenu] = 0.0f;
            menu.savedFocus[kFlowMenu] = 0;
        }
        if (m.joining && previous != kConnectingMenu) menu.scrollOffset[kFlowMenu] = 0.0f;
    }
    const double now = detail::MatchmakingNow();
    // Any change of index restarts the fade, including the step from flow to connecting. The
    // search focus flag is recomputed here as well, so it cannot survive a move into the flow.
    if (previous != index) {
        focusSearchOnReturn = !flow && ReturnsToSearch(previous);
        entryTime = now;
    }
    const ac::MenuInput& in = view.input;
    // Any navigation or press cancels the pending search focus, even in the frame that set it, so
    // that the user's own move is not overridden. This has to happen before DrawHub passes the
    // flag on.
    if (in.next || in.previous || in.right || in.left || in.pageStep != 0 || in.primaryPressed || in.accept || in.back) {
        focusSearchOnReturn = false;
    }
    const float e = detail::MatchmakingEntryFade(now - entryTime, view.reduceMenuMotion);

    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    float& scroll = menu.scrollOffset[flow ? kFlowMenu : kHubMenu];
    MatchmakingMenuLayout l =
        ResolveMatchmakingMenuLayout(W, H, scroll, flow, rosterCount, detail::MatchmakingTitleOffset(W, H),
                                     m.snapshot.queue.has_value() && !m.error.empty(), (int)catalog.size());
    const float s = l.scale;
    if (flow) {
        // The panel's extra need is known only after the layout is resolved. Growing it by, say,
        // 40 must also push the roster down by 40 and lengthen the content by 40, or the two would
        // overlap and the scroll range would end too early.
        const float extra = MatchmakingFlowOverflow(view, l.flowPanel, s);
        l.flowPanel.height += extra;
        l.roster.y += extra;
        l.contentHeight += extra;
    }

    BeginDrawing();
    DrawHubBackdrop(W, H, s);
    BeginMenuFrame(view);
    BeginModernMenu(view, index);
    DrawTitleBlock(view, l, flow, e);
    BeginMenuScroll(l.viewport, scroll);
    if (flow) {
        DrawMatchmakingFlowPanel(view, actions, l.flowPanel, s);
        if (rosterCount >= 0) DrawRankedAssignmentRoster(view, l.roster, s);
        // The flow leaves no text field focused, so focus held by a field on the hub does not
        // carry on behind it.
        view.focusedTextField = 0;
        Veil(l.flowPanel, e);
        EndMenuScroll(l.viewport, scroll, l.contentHeight);
    } else {
        DrawHub(view, actions, l, catalog, scroll, e);
    }

    // While joining, neither the global header nor the back link is drawn; the title block names
    // the keys for interrupting instead.
    if (m.joining) {
        DrawMenuBrand(Rectangle{24.0f * s, 9.0f * s, 178.0f * s, 53.0f * s});
    } else {
        DrawGlobalMenuHeader(view, actions);
        const float factor = W <= 600.0f || H < 460.0f ? 0.82f : 1.0f;
        if (PageTextLink(l.back, Translate("Retour"), MenuIcon::ArrowLeft, factor, false, true, true)) {
            // Page 0 is the fallback when no return page was recorded.
            actions.requestedPage = view.returnPageKnown ? view.returnPage : 0;
            actions.backNavigation = true;
        }
    }
    // The three endings close the menu, the frame and the drawing in the reverse order of their
    // openings.
    EndModernMenu();
    EndFrame();
    EndDrawing();
}

// The play menu entry point shares the whole screen, so both routes use the same menu state and
// transitions.
void DrawPlayMenuScreen(ac::MenuViewState& view, ac::MenuActions& actions) { DrawMatchmakingScreen(view, actions); }

}  // namespace infra::ui
