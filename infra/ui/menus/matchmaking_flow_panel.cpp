/*
 * Draws the panel that follows a matchmaking request from the first search to the match, working
 * from the MatchmakingView it is handed and keeping no state between frames. The functions in
 * detail turn that view into a heading, a step index, a sentence and one action, while Geometry
 * decides where each part goes. DrawMatchmakingFlowPanel paints the parts in order and writes what
 * a click asks for into MenuActions, so joining or leaving is left to whoever reads those fields.
 * MatchmakingFlowOverflow repeats the same geometry and text measurements, so spacing changed in
 * one has to change in the other.
 */
#include "infra/ui/menus/matchmaking_flow_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "application/client/online/matchmaking_flow.h"
#include "application/i18n.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/menus/matchmaking_lobby_options.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/ranked_assignment_roster.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

// Page numbers compared with view.currentPage and written to actions.requestedPage, so they have
// to agree with the menu's own numbering.
constexpr int kFlowMatchmakingPage = 2;
constexpr int kFlowPlayHubPage = 7;
constexpr Color kNoticeText{255, 183, 167, 255};
constexpr double kPulsePeriod = 2.4;
// At 95 degrees per second a full turn takes about 3.8 seconds.
constexpr float kSpinnerDegreesPerSecond = 95.0f;

// Where the panel's parts go in its rectangle.
struct FlowGeometry {
    Rectangle art{};
    // Left edge of the text column; cw is its width. The heading, steps, figures and paragraphs
    // all use both.
    float x0 = 0.0f;
    float cw = 0.0f;
    float headingTop = 0.0f;
    bool steps = false;
    float stepsTop = 0.0f;
    bool stats = false;
    float statsTop = 0.0f;
    // Top of the description, already moved below the steps and the figures when those are shown.
    float contentTop = 0.0f;
    Rectangle action{};
};

// From a width of 900 * s the art takes the left 48 % and the text column the rest; below that the
// art is a band 214 * s high with the text under it. With s = 1 and a panel 1000 wide at x = 0, x0
// is 516, cw is 474 and the action is 372 wide.
FlowGeometry Geometry(const ac::MatchmakingView& m, Rectangle r, float s) {
    FlowGeometry g;
    float actionWidth = 0.0f;
    if (r.width >= 900.0f * s) {
        g.art = Rectangle{r.x, r.y, 0.48f * r.width, std::min(r.height, 426.0f * s)};
        g.x0 = r.x + 0.48f * r.width + 36.0f * s;
        g.cw = r.x + r.width - 10.0f * s - g.x0;
        g.headingTop = r.y + 9.0f * s;
        actionWidth = std::min(372.0f * s, g.cw);
    } else {
        g.art = Rectangle{r.x, r.y, r.width, 214.0f * s};
        g.x0 = r.x + 12.0f * s;
        g.cw = r.width - 24.0f * s;
        g.headingTop = r.y + 214.0f * s + 18.0f * s;
        actionWidth = g.cw;
    }
    const detail::FlowState state = detail::ClassifyFlow(m);
    g.steps = state != detail::FlowState::RetryPending && state != detail::FlowState::MatchFinished;
    g.stepsTop = g.headingTop + 61.0f * s;
    // The rows stack down from the heading, and a hidden row gives its space back. With s = 1,
    // headingTop = 9 and both rows shown, the steps start at 70, the figures at 134 and the
    // description at 219.
    g.contentTop = g.headingTop + (g.steps ? 125.0f : 61.0f) * s;
    g.stats = m.snapshot.queue.has_value();
    if (g.stats) {
        g.statsTop = g.contentTop;
        g.contentTop += 85.0f * s;
    }
    // Anchored to the panel's bottom edge, not to the text, so the button stays put when the
    // description changes length. MatchmakingFlowOverflow repeats the 69 * s.
    g.action = Rectangle{g.x0, r.y + r.height - 69.0f * s, actionWidth, 50.0f * s};
    return g;
}

// The description can be m.notice itself, so an error with the same wording is held back instead
// of being printed twice.
bool NoticeShown(const ac::MatchmakingView& m, const std::string& description) {
    return !m.error.empty() && m.error != description;
}

ExpressionPaint Paint(Color c) { return ExpressionPaint{c, c, c, 0.0f}; }

// Later draws cover earlier ones, so the order is artwork, shade, then text. A ranked mode needs
// the bottom for its rank identity: its title moves to the top over a second shade, and the bottom
// shade grows from 116 * s to 173 * s.
void DrawArtwork(const ac::MenuViewState& view, const std::string& modeId, Rectangle art, float s) {
    const bool ranked = detail::FlowModeRanked(view.matchmaking, modeId);
    DrawMatchmakingArtwork(art, modeId, s, view.reduceMenuMotion);
    const float bottom = art.y + art.height;
    // The gradient takes whole pixels, so the edges are widened to cover the art's fractional
    // columns: x = 10.6 with width 100 gives 10 to 111.
    const float left = std::trunc(art.x);
    const float right = std::ceil(art.x + art.width);
    // Kept at or below the art's top edge, so that on short artwork the shade doesn't spill above
    // it.
    const float shadeTop = std::max(art.y, bottom - (ranked ? 173.0f : 116.0f) * s);
    DrawRectangleGradientV((int)left, (int)std::floor(shadeTop), (int)(right - left),
                           (int)(std::ceil(bottom) - std::floor(shadeTop)), Fade(menu_style::Ink, 0.0f),
                           Fade(menu_style::Ink, 0.98f));
    const std::string title = MatchmakingModeTitle(modeId, ac::FindPublicQueue(view.matchmaking, modeId));
    if (ranked) {
        DrawMatchmakingRankIdentity(view, modeId,
                                    Rectangle{art.x + 19.0f * s, bottom - 104.0f * s, art.width - 38.0f * s, 90.0f * s},
                                    s);
        DrawRectangleGradientV((int)left, (int)std::floor(art.y), (int)(right - left), (int)std::ceil(71.0f * s),
                               Fade(menu_style::Ink, 0.7f), Fade(menu_style::Ink, 0.0f));
        DrawMenuTextFitted(title.c_str(), Rectangle{art.x + 22.0f * s, art.y + 15.0f * s, art.width - 44.0f * s, 36.0f * s},
                           30.0f * s, menu_style::White, true, true);
    } else {
        DrawMenuTextFitted(title.c_str(),
                           Rectangle{art.x + 22.0f * s, bottom - 75.0f * s, art.width - 44.0f * s, 58.0f * s}, 46.0f * s,
                           menu_style::White, true, true);
    }
}

void DrawSteps(const ac::MenuViewState& view, const FlowGeometry& g, bool noticeShown, float s) {
    const ac::MatchmakingView& m = view.matchmaking;
    const int current = detail::FlowStepIndex(m);
    const float c = g.cw / 3.0f;
    const float R = g.stepsTop;
    static const char* const kLabels[] = {"Recherche", "Groupe", "Connexion"};
    // The links get their own pass before the dots, so that each dot covers the line ends that
    // meet at its centre.
    for (int i = 0; i < 3; ++i) {
        const Vector2 dot{g.x0 + (float)i * c + 7.0f * s, R + 9.0f * s};
        // Three dots need two links, and a link lights up once the step on its left is done: with
        // current = 1 the first is bright and the second is still dim.
        if (i < 2) {
            DrawUiLine(dot, Vector2{dot.x + c, dot.y}, std::max(1.4f * s, 1.0f),
                       i < current ? menu_style::Text : menu_style::Frame);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const Vector2 dot{g.x0 + (float)i * c + 7.0f * s, R + 9.0f * s};
        if (i == current) {
            DrawCircleV(dot, 4.1f * s, menu_style::Accent);
            // The ring marks plain waiting. It is dropped when the player can rejoin, or when a
            // notice is shown.
            if (!m.canJoinAssignment && !noticeShown) {
                const double t = detail::MatchmakingNow();
                // p swings between 0 and 1 once every 2.4 seconds, or rests at 0.45 with reduced
                // motion. At 0 the ring spans radii 5.8 to 6.9 at opacity 0.7, at 1 it spans 7.3
                // to 8.4 at 0.35. The fmod comes before the cast to float because a large clock
                // value would lose its fractions.
                const float p = view.reduceMenuMotion
                                    ? 0.45f
                                    : 0.5f + 0.5f * std::sin(2.0f * PI * (float)(std::fmod(t, kPulsePeriod) / kPulsePeriod));
                DrawExpressionRing(dot, (5.8f + 1.5f * p) * s, (6.9f + 1.5f * p) * s,
                                   Paint(Fade(menu_style::Accent, 0.7f - 0.35f * p)), 0.0f, PI);
            }
        } else {
            DrawCircleV(dot, 2.8f * s, i < current ? menu_style::Text : menu_style::Muted);
        }
        DrawMenuTextFitted(Translate(kLabels[i]), Rectangle{g.x0 + (float)i * c, R + 20.0f * s, c - 6.0f * s, 22.0f * s},
                           19.0f * s, i == current ? menu_style::White : menu_style::Text, i == current);
    }
}

// Needs snapshot.queue to hold a value, as it is dereferenced without a check; Geometry sets stats
// only in that case.
void DrawStatistics(const ac::MatchmakingView& m, const FlowGeometry& g, float s) {
    const ac::MatchmakingQueue& q = *m.snapshot.queue;
    struct Column {
        const char* label;
        std::string value;
    };
    std::vector<Column> columns{{"ATTENTE", detail::Elapsed(m.waitSeconds)}};
    // Counts and positions of zero or less are left out and the remaining columns widen: with cw =
    // 474, one column takes it all and three take 158 each.
    if (q.queuedPlayers > 0) columns.push_back({"JOUEURS EN FILE", std::to_string(q.queuedPlayers)});
    if (q.position > 0) columns.push_back({"TA POSITION", "#" + std::to_string(q.position)});
    const float c = g.cw / (float)columns.size();
    for (size_t i = 0; i < columns.size(); ++i) {
        const float x = g.x0 + (float)i * c;
        DrawMenuTextFitted(Translate(columns[i].label), Rectangle{x, g.statsTop, c - 7.0f * s, 19.0f * s}, 17.0f * s,
                           menu_style::Text, true);
        DrawMenuTextFitted(columns[i].value.c_str(), Rectangle{x, g.statsTop + 22.0f * s, c - 7.0f * s, 42.0f * s},
                           39.0f * s, menu_style::White, true);
    }
}

void DrawSpinner(Rectangle b, const char* text, bool reduceMotion, float s) {
    // The angle comes straight from the clock, so the speed doesn't depend on the frame rate and
    // nothing has to be stored. Reduced motion freezes it at 125 degrees.
    const float degrees =
        reduceMotion ? 125.0f : kSpinnerDegreesPerSecond * (float)detail::MatchmakingNow() + 125.0f;
    DrawExpressionRing(Vector2{b.x + 18.0f * s, b.y + 25.0f * s}, 8.0f * s, 10.0f * s, Paint(menu_style::Accent),
                       degrees * DEG2RAD, 125.0f * DEG2RAD);
    DrawMenuTextFitted(text, Rectangle{b.x + 42.0f * s, b.y, b.width - 42.0f * s, 50.0f * s}, 23.0f * s,
                       menu_style::Text, false);
}

}  // namespace

namespace detail {

std::string Elapsed(double seconds) {
    // Infinity is caught here too, so it reads 00:00 and not the cap.
    if (!std::isfinite(seconds) || seconds < 0.0) return "00:00";
    // Checked before the cast, because converting a double too large for long is undefined. 359999
    // seconds is exactly 5999:59.
    if (seconds > 359999.0) return "5999:59";
    // Fractions are cut off, so 125.9 gives 02:05. The minutes are padded to two digits but may
    // take more: 6000 gives 100:00.
    const long n = (long)seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", n / 60, n % 60);
    return text;
}

// The first match wins. The joining, requeueing and result flags come before the snapshot, so a
// queue or assignment it still holds can't hide them. A queue counts as Searching until fillEndsAt
// is filled in, then as GroupForming.
FlowState ClassifyFlow(const ac::MatchmakingView& m) {
    if (m.joining) return FlowState::Connecting;
    if (m.requeueing) return FlowState::RetryPending;
    if (m.resultKnown) return FlowState::MatchFinished;
    if (m.snapshot.queue) return m.snapshot.queue->fillEndsAt.empty() ? FlowState::Searching : FlowState::GroupForming;
    if (m.snapshot.assignment) return m.canJoinAssignment ? FlowState::Resume : FlowState::MatchFound;
    return FlowState::Requesting;
}

const char* FlowHeading(FlowState state) {
    switch (state) {
        case FlowState::Connecting: return Translate("CONNEXION À LA PARTIE");
        case FlowState::RetryPending: return Translate("RELANCE EN ATTENTE");
        case FlowState::MatchFinished: return Translate("PARTIE TERMINÉE");
        case FlowState::Searching: return Translate("RECHERCHE EN COURS");
        case FlowState::GroupForming: return Translate("GROUPE EN FORMATION");
        case FlowState::MatchFound: return Translate("PARTIE TROUVÉE");
        case FlowState::Resume: return Translate("REPRENDRE LA PARTIE");
        // Shares the default label, so a value outside the enum still gets a heading.
        case FlowState::Requesting:
        default: return Translate("DEMANDE DE RECHERCHE");
    }
}

// During a requeue the snapshot may still describe the match just played, so the selected queue
// goes first. Otherwise an assignment outranks a queue, and the selection is the fallback when the
// snapshot has neither.
std::string FlowShownMode(const ac::MatchmakingView& m) {
    if (m.requeueing) return m.selectedQueue;
    if (m.snapshot.assignment) return m.snapshot.assignment->mode;
    if (m.snapshot.queue) return m.snapshot.queue->mode;
    return m.selectedQueue;
}

bool FlowModeRanked(const ac::MatchmakingView& m, const std::string& modeId) {
    const ac::MatchmakingMode* mode = ac::FindPublicQueue(m, modeId);
    // The listed mode's own flag decides; the id's prefix is used only when the lookup finds no
    // such mode.
    return mode != nullptr ? mode->ranked : std::string_view(modeId).starts_with("ranked_");
}

int FlowStepIndex(const ac::MatchmakingView& m) {
    if (m.snapshot.assignment) {
        // The conditional binds more loosely than ||, so any one of the three tests gives 2. An
        // assignment that is not yet ready stays at 1.
        return m.snapshot.assignment->state == "ready" || m.joining || m.canJoinAssignment ? 2 : 1;
    }
    if (m.joining || m.canJoinAssignment) return 2;
    // With no assignment, a queue moves from 0 to 1 when its fill end is set; having no queue at
    // all also gives 0.
    return m.snapshot.queue && !m.snapshot.queue->fillEndsAt.empty() ? 1 : 0;
}

// Tests the flags in much the same order as ClassifyFlow so that the sentence suits the heading
// above it. A new state needs a branch in both.
std::string FlowDescription(const ac::MatchmakingView& m) {
    if (m.joining) return m.notice.empty() ? Translate("Connexion authentifiée et chargement de la carte...") : m.notice;
    if (m.requeueing) return Translate("La prochaine recherche démarre automatiquement à la clôture de la partie précédente.");
    if (m.resultKnown) return Translate("Le serveur enregistre ton résultat. Tu pourras ensuite choisir une nouvelle partie.");
    if (m.snapshot.queue && m.snapshot.queue->fillEndsAt.empty()) {
        return Translate("Tu peux parcourir les menus. Tu rejoindras la partie dès que le groupe sera prêt.");
    }
    if (m.snapshot.queue) {
        // Three cases: no value means no countdown to show, zero or less means the delay has run
        // out, and a positive value is counted down.
        const std::optional<double> left = ac::internal::MatchmakingFillRemaining(m);
        if (!left) return Translate("Le groupe a assez de joueurs. Les dernières places restent ouvertes.");
        if (*left <= 0.0) return Translate("Le délai de remplissage est écoulé. En attente du serveur.");
        // Rounded up so the countdown doesn't read 00:00 while time is left: 0.4 shows 00:01 and
        // 12.3 shows 00:13.
        return std::string(Translate("Le groupe peut encore accueillir des joueurs pendant ")) +
               Elapsed(std::ceil(*left)) + ".";
    }
    if (m.canJoinAssignment) {
        return Translate("Ta partie est toujours attribuée. Reconnecte-toi pour retrouver les autres joueurs.");
    }
    if (m.snapshot.assignment) {
        return m.notice.empty() ? Translate("Le serveur prépare ta partie. Tu seras connecté dès qu'il sera prêt.")
                                : m.notice;
    }
    return Translate("Vérification de la demande auprès du serveur…");
}

// The ways out of a connection, requeue or search are tested before the account, so a player who
// may not play publicly can still leave. Signing in then comes before rejoining.
FlowAction ResolveFlowAction(const ac::MenuViewState& view) {
    const ac::MatchmakingView& m = view.matchmaking;
    if (m.joining) return {FlowAction::MenuButton, FlowAction::InterruptConnection, Translate("INTERROMPRE LA CONNEXION"), true};
    if (m.requeueing) return {FlowAction::MenuButton, FlowAction::Leave, Translate("ANNULER LA RELANCE"), true};
    if (m.snapshot.queue || m.searching) {
        const char* label = "ANNULER LA RECHERCHE";
        // These two labels need searching to be false, and the button is enabled only while it is
        // true, so they appear on a disabled button.
        if (!m.searching && m.busy) label = NoticeShown(m, FlowDescription(m)) ? "VÉRIFICATION..." : "ANNULATION...";
        return {FlowAction::MenuButton, FlowAction::Leave, Translate(label), m.searching};
    }
    if (!view.account.canPlayPublic) return {FlowAction::Primary, FlowAction::SignIn, Translate("CONNECTER MON COMPTE"), !m.busy};
    if (m.canJoinAssignment) return {FlowAction::Primary, FlowAction::Rejoin, Translate("REJOINDRE MA PARTIE"), !m.busy};
    // The default action has kind None and no intent, so the row stays empty.
    if (m.resultKnown) return {};
    return {FlowAction::Spinner, FlowAction::NoIntent, Translate("Le serveur prépare ta connexion..."), false};
}

}  // namespace detail

void DrawMatchmakingFlowPanel(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle r, float s) {
    const ac::MatchmakingView& m = view.matchmaking;
    const FlowGeometry g = Geometry(m, r, s);
    const std::string modeId = detail::FlowShownMode(m);
    DrawArtwork(view, modeId, g.art, s);

    DrawMenuTextFitted(detail::FlowHeading(detail::ClassifyFlow(m)), Rectangle{g.x0, g.headingTop, g.cw, 50.0f * s},
                       42.0f * s, menu_style::White, true, true);
    // Worked out before the steps are drawn, because noticeShown decides whether the current step
    // pulses.
    const std::string description = detail::FlowDescription(m);
    const bool noticeShown = NoticeShown(m, description);
    if (g.steps) DrawSteps(view, g, noticeShown, s);
    if (g.stats) DrawStatistics(m, g, s);

    const float actionTop = g.action.y;
    MenuParagraph(description.c_str(),
                  Rectangle{g.x0, g.contentTop, g.cw, std::max(0.0f, actionTop - g.contentTop - 14.0f * s)}, 21.0f * s,
                  menu_style::Text);
    if (noticeShown) {
        // Measured with the same width and size as the paragraph just drawn, which puts the notice
        // 8 * s under its last line.
        const float T = g.contentTop + MenuParagraphHeight(description.c_str(), g.cw, 21.0f * s) + 8.0f * s;
        MenuParagraph(m.error.c_str(), Rectangle{g.x0, T, g.cw, std::max(0.0f, actionTop - T - 8.0f * s)}, 19.0f * s,
                      kNoticeText);
    }

    const detail::FlowAction action = detail::ResolveFlowAction(view);
    bool activated = false;
    // Only the two button kinds can set activated, so a spinner or an empty row never reaches the
    // intent switch.
    switch (action.kind) {
        case detail::FlowAction::MenuButton:
            activated = MenuButton(g.action, action.label.c_str(), s, false, false, action.enabled, MenuIcon::Close);
            break;
        case detail::FlowAction::Primary:
            activated = MatchmakingPrimaryButton(g.action, action.label.c_str(),
                                                 action.intent == detail::FlowAction::SignIn ? MenuIcon::User
                                                                                             : MenuIcon::ChevronRight,
                                                 s, action.enabled, view.reduceMenuMotion);
            break;
        case detail::FlowAction::Spinner: DrawSpinner(g.action, action.label.c_str(), view.reduceMenuMotion, s); break;
        case detail::FlowAction::None:
        default: break;
    }
    if (!activated) return;
    switch (action.intent) {
        // Interrupting only asks for the matchmaking page; no leave flag is set here.
        case detail::FlowAction::InterruptConnection: actions.requestedPage = kFlowMatchmakingPage; break;
        case detail::FlowAction::Leave: actions.leaveMatchmaking = true; break;
        case detail::FlowAction::SignIn: actions.signIn = true; break;
        // The same flag as the lobby's retry button, so its reader has to tell the two situations
        // apart from the view.
        case detail::FlowAction::Rejoin: actions.retryMatchmaking = true; break;
        case detail::FlowAction::NoIntent:
        default: break;
    }
}

float MatchmakingFlowOverflow(const ac::MenuViewState& view, Rectangle r, float s) {
    const ac::MatchmakingView& m = view.matchmaking;
    // With neither a notice nor an error, the panel asks for no extra height and nothing is
    // measured.
    if (m.notice.empty() && m.error.empty()) return 0.0f;
    const FlowGeometry g = Geometry(m, r, s);
    const std::string description = detail::FlowDescription(m);
    float needed = MenuParagraphHeight(description.c_str(), g.cw, 21.0f * s);
    if (!m.error.empty() && m.error != description) needed += 8.0f * s + MenuParagraphHeight(m.error.c_str(), g.cw, 19.0f * s);
    // The room between contentTop and 14 * s above the action. With s = 1, a panel 400 high at y =
    // 0 and contentTop = 219, that is 98; a description of 60 and a notice of 50 need 118, so the
    // result is 20.
    const float available = std::max(0.0f, r.y + r.height - 69.0f * s - g.contentTop - 14.0f * s);
    return std::max(0.0f, needed - available);
}

// Returns whether the button was drawn, not whether it was clicked; a click only shows up in
// actions.requestedPage.
bool DrawMatchmakingHeaderStatus(const ac::MenuViewState& view, ac::MenuActions& actions, Rectangle box, float s) {
    const ac::MatchmakingView& m = view.matchmaking;
    if (!m.snapshot.queue && !m.snapshot.assignment && !m.searching) return false;
    // Hidden on the matchmaking page and on the play hub, the page the button leads to.
    if (view.currentPage == kFlowMatchmakingPage || view.currentPage == kFlowPlayHubPage) return false;
    // A finished match no longer needs the button, unless a requeue is pending.
    if (m.resultKnown && !m.requeueing) return false;
    std::string label;
    if (m.requeueing) {
        label = Translate("RELANCE EN ATTENTE");
    } else if (m.snapshot.queue) {
        label = std::string(Translate("RECHERCHE  ")) + detail::Elapsed(m.waitSeconds);
    } else if (m.snapshot.assignment) {
        label = Translate(m.canJoinAssignment ? "REPRENDRE LA PARTIE" : "PARTIE TROUVÉE");
    } else {
        // Reached when searching is set but the snapshot holds neither a queue nor an assignment,
        // so there is no waiting time to show.
        label = Translate("RECHERCHE…");
    }
    const bool primary = m.snapshot.assignment.has_value() && !m.resultKnown;
    if (MenuButton(box, label.c_str(), s, primary, false, true, MenuIcon::PlayAgain)) actions.requestedPage = kFlowPlayHubPage;
    return true;
}

}  // namespace infra::ui
