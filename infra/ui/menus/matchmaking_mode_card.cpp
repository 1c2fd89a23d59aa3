/*
 * Draws the cards a player picks a matchmaking queue from, plus the same artwork without a card,
 * and builds the queue titles. The queue id decides the look: four known ids map to two families
 * with a painted quarter of one shared texture, a fixed title and an eased highlight, while other
 * ids get a drawn backdrop and a title taken from their label or id. A card handles input first,
 * then paints back to front: picture, fire, particles, shades, texts and marks. The highlight of
 * each family persists between frames in file-level state, timed by a clock that can be replaced.
 */
#include "infra/ui/menus/matchmaking_mode_card.h"

#include <algorithm>
#include <cmath>

#include "application/client/i18n/format.h"
#include "application/client/online/matchmaking_flow.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/arena_poster_brazier.h"
#include "infra/render/robot/robot_preview.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/play_mode_card.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/menu_illustration.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
namespace i18n = application::client::i18n;

enum class Family { None, Duel, Classic };

// Matches whole ids only, so "ranked_duel_2" has no family and takes the generic look throughout.
Family FamilyOf(const std::string& id) {
    if (id == "casual_duel" || id == "ranked_duel") return Family::Duel;
    if (id == "casual_classic" || id == "ranked_classic") return Family::Classic;
    return Family::None;
}

bool IsBuiltIn(const std::string& id) { return FamilyOf(id) != Family::None; }

// A negative time means the card has not been drawn yet, which makes the first frame take its
// highlight without easing.
struct CardHighlight {
    float value = 0.0f;
    double time = -1.0;
};
// Kept per family, not per id: the casual and ranked cards of a family share one highlight, so
// switching between them continues the same light.
CardHighlight duelState;
CardHighlight ffaState;

// A function-local static is built on first use, whatever the order of static initialisation.
// While it is empty, Now falls back to GetTime.
std::function<double()>& CardClock() {
    static std::function<double()> clock;
    return clock;
}
double Now() { return CardClock() ? CardClock()() : GetTime(); }

std::string FamilyTitle(const std::string& id, const ac::MatchmakingMode* mode) {
    switch (FamilyOf(id)) {
        case Family::Duel:
            return "DUEL";
        case Family::Classic:
            return "FFA";
        case Family::None:
            break;
    }
    // A label equal to the id counts as no label, so the readable form of the id is used instead.
    if (mode != nullptr && !mode->label.empty() && mode->label != id) return mode->label;
    std::string title = id;
    // Both prefixes are 7 characters long, and an id that is only a prefix keeps it.
    // "ranked_team_battle" becomes "Team battle".
    if (title.size() > 7 && (title.starts_with("ranked_") || title.starts_with("casual_"))) title.erase(0, 7);
    std::replace(title.begin(), title.end(), '_', ' ');
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = (char)(title[0] - 'a' + 'A');
    return title.empty() ? std::string(i18n::Translate("Multijoueur")) : title;
}

// (quarter of the texture, fraction of the spare height the band starts at)
int QuarterOf(Family family) { return family == Family::Duel ? 1 : 2; }
// 0 would keep the top of the quarter and 1 the bottom. Only DrawMatchmakingArtwork uses it; the
// card places its band with its own offsets.
float BiasOf(Family family) { return family == Family::Duel ? 0.18f : 0.34f; }

// Replaces the alpha of c instead of scaling it. The clamp keeps an opacity outside 0 to 1 from
// wrapping in the byte.
Color WithAlpha(Color c, float opacity) {
    c.a = (unsigned char)std::clamp(std::lround(255.0f * opacity), 0L, 255L);
    return c;
}

void DrawUnspecifiedArtwork(Rectangle r) {
    DrawRectangleGradientEx(r, Color{31, 35, 51, 255}, Color{23, 27, 43, 255}, Color{63, 65, 88, 255},
                            Color{42, 44, 65, 255});
    // The scene is laid out for 116 by 57 units, and the smaller ratio keeps it in proportion: 232
    // by 57 px still gives e = 1.
    const float e = std::min(r.width / 116.0f, r.height / 57.0f);
    const Vector2 p{r.x + 0.8f * r.width, r.y + 0.69f * r.height};
    DrawEllipse((int)p.x, (int)(p.y + 0.5f * e), 11.0f * e, 1.7f * e, Fade(BLACK, 0.35f));
    DrawGroundedMenuRobot(p, e, application::CosmeticLoadout{}, 0.0, 0.0f);
    DrawRectangleRec(r, Fade(menu_style::Ink, 0.2f));
}

// Strict comparisons: rectangles that only share an edge do not touch.
bool Touches(Rectangle a, Rectangle b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

float Fract(float v) { return v - std::floor(v); }

// A point of the family's quarter, as fractions, where the card shows it.
struct BandMap {
    // quarter and band are in texture pixels, area is in screen pixels. band is the part of the
    // texture stretched over area.
    Rectangle quarter{};
    Rectangle band{};
    Rectangle area{};
    // Goes from a fraction of the quarter to a texture pixel, then through the crop to the screen,
    // so particles stay on their painted spot while the card zooms. The result can lie outside
    // area when the crop cuts the point off.
    Vector2 At(float u, float v) const {
        const float px = quarter.x + u * quarter.width, py = quarter.y + v * quarter.height;
        return Vector2{area.x + (px - band.x) / band.width * area.width, area.y + (py - band.y) / band.height * area.height};
    }
};

bool Inside(Vector2 p, Rectangle r) { return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height; }

// The classic poster's fire: its fire bed through its own shader, then the
// menu brazier burning on the painted bowl, both over a picture already drawn
// from band into area and kept inside area.
void DrawPosterFire(Texture texture, Rectangle quarter, Rectangle band, Rectangle area) {
    render_internal::DrawArenaPosterFireBed(texture, band, area);
    // Placed from the same quarter, band and area as the picture, so that the brazier stays on the
    // bowl under every crop and zoom.
    const detail::PosterBrazier brazier = detail::PlacePosterBrazier(quarter, band, area);
    DrawMenuBrazier(brazier.origin, brazier.scale, area, (float)Now());
}

void DrawAmbientParticles(Family family, const BandMap& map, float s, bool embers) {
    // The 5 s margin is wider than any ember or petal reaches from its centre, so testing the
    // centre alone keeps them inside the picture without clipping.
    const Rectangle inset{map.area.x + 5.0f * s, map.area.y + 5.0f * s, map.area.width - 10.0f * s,
                          map.area.height - 10.0f * s};
    if (!(inset.width > 0.0f) || !(inset.height > 0.0f)) return;
    // Wrapped as a double before the cast, since a float loses its fine steps as the time grows.
    // 4800 s is a whole number of both particle cycles (1200 and 600), so the wrap does not make
    // particles jump.
    const float t = (float)std::fmod(Now(), 4800.0);
    if (family == Family::Classic) {
        const Vector2 glow = map.At(0.328f, 0.255f);
        if (Inside(glow, inset)) {
            // The glow never reaches past the nearest edge of the picture; with less than one
            // pixel of room it is not drawn.
            const float edge = std::min({glow.x - map.area.x, map.area.x + map.area.width - glow.x, glow.y - map.area.y,
                                         map.area.y + map.area.height - glow.y});
            const float radius = std::min(18.0f * s, edge);
            if (radius >= 1.0f) {
                const float opacity = 0.1f + 0.026f * std::sin(4.6f * t) + 0.015f * std::sin(7.9f * t);
                DrawCircleGradient((int)glow.x, (int)glow.y, radius, WithAlpha(Color{255, 180, 86, 255}, opacity),
                                   Color{255, 180, 86, 0});
            }
        }
        // The embers stand in for the poster fire when it cannot burn.
        for (int i = 0; embers && i < 6; ++i) {
            // Each ember lives 4 s. The 0.371 steps spread the phases: at t = 0, ember 1 is at
            // 0.371 and ember 3 at 0.113.
            const float p = Fract(0.371f * (float)i + 0.25f * t);
            const float u = 0.49f + 0.004f * (float)(i % 3) + 0.02f * p * std::sin(7.0f * p + 2.0f * (float)i);
            const float v = 0.81f - 0.15f * p;
            const Vector2 at = map.At(u, v);
            if (!Inside(at, inset)) continue;
            // The sine is 0 at both ends of the life, which hides the jump back to the start.
            DrawCircleV(at, (1.35f - 0.6f * p) * s, WithAlpha(Color{255, 197, 112, 255}, 0.92f * std::sin(PI * p)));
        }
        return;
    }
    for (int i = 0; i < 6; ++i) {
        // Petals take 8 s, twice as long as embers, and drift down and to the left as p grows.
        const float p = Fract(0.371f * (float)i + 0.125f * t);
        const float wave = std::sin(7.0f * p + 2.0f * (float)i);
        const float u = 0.36f + 0.072f * (float)(i % 4) - 0.1f * p + 0.012f * wave;
        const float v = 0.39f + 0.034f * (float)(i % 3) + 0.25f * p;
        const Vector2 at = map.At(u, v);
        if (!Inside(at, inset)) continue;
        const float w = 3.3f * s, h = 1.35f * s;
        DrawRectanglePro(Rectangle{at.x, at.y, w, h}, Vector2{w / 2.0f, h / 2.0f}, 28.0f + 45.0f * wave,
                         WithAlpha(Color{238, 112, 133, 255}, 0.85f * std::sin(PI * p)));
    }
}

// The shades in whole pixels: the top band and the five lower gradients.
void DrawCardShades(Rectangle card) {
    const Color shade{10, 14, 24, 255};
    const int x = (int)std::floor(card.x), y = (int)std::floor(card.y);
    const int w = (int)std::lround(card.width), h = (int)std::lround(card.height);
    DrawRectangleGradientV(x, y, w, (int)std::lround(0.22f * (float)h), WithAlpha(shade, 0.5f), WithAlpha(shade, 0.0f));
    const int top = y + (int)std::lround(0.48f * (float)h);
    const int bottom = y + h;
    // Each column starts with the opacity the one before ended with, so the joins do not show. The
    // middle stays light to leave the picture visible, and the sides are dark behind the texts.
    const struct {
        float from, to, left, right;
    } columns[5] = {{0.0f, 0.24f, 0.96f, 0.91f},
                    {0.24f, 0.43f, 0.91f, 0.16f},
                    {0.43f, 0.62f, 0.16f, 0.16f},
                    {0.62f, 0.82f, 0.16f, 0.87f},
                    {0.82f, 1.0f, 0.87f, 0.95f}};
    for (const auto& c : columns) {
        // Neighbouring columns round the same fraction and so meet without a gap or overlap: a 200
        // px card has its edges at 0, 48, 86, 124, 164 and 200.
        const int left = x + (int)std::lround(c.from * (float)w);
        const int right = x + (int)std::lround(c.to * (float)w);
        if (right <= left || bottom <= top) continue;
        DrawRectangleGradientEx(Rectangle{(float)left, (float)top, (float)(right - left), (float)(bottom - top)},
                                WithAlpha(shade, 0.0f), WithAlpha(shade, c.left), WithAlpha(shade, 0.0f),
                                WithAlpha(shade, c.right));
    }
}

float TextWidth(const std::string& text, float size, bool bold, bool italic = false) {
    return MeasureMenuText(text.c_str(), size, bold, 0.025f, italic).x;
}

void DrawRightAligned(const std::string& text, float right, float top, float maxWidth, float height, float size,
                      Color color, bool bold) {
    // The box is only as wide as the text, plus a pixel of slack, and ends at right. A text wider
    // than maxWidth is left to the fitting.
    const float width = std::min(TextWidth(text, size, bold) + 1.0f, maxWidth);
    DrawMenuTextFitted(text.c_str(), Rectangle{right - width, top, width, height}, size, color, bold);
}

// The title of a card without family, on one line or wrapped on two.
void DrawOpenTitle(const std::string& title, float L, float Y, float T, float y, float m, float w, float s,
                   Color color) {
    const float room = 0.78f * (w - 2.0f * m);
    // A title without a space cannot be split, so it stays on one line whatever its length. Others
    // stay on one line if they fit the room at 76 % of full size.
    if (title.find(' ') == std::string::npos || TextWidth(title, 0.76f * T, true, true) <= room) {
        DrawMenuTextFitted(title.c_str(), Rectangle{L, Y - T, w - 2.0f * m, T}, T, color, true, true);
        return;
    }
    // The two lines may not rise above 42 s from the card's top, because the small heading there
    // ends at 38 s.
    const float U = std::max(Y - 1.44f * T, y + 42.0f * s);
    float q = std::min(0.65f * T, (Y - U) / 2.0f);
    // Slightly more than half the full width lets the text break into two lines of similar length;
    // a short title uses most of the room instead.
    const float wrapWidth = std::max(0.53f * TextWidth(title, q, false), 0.93f * room);
    const std::vector<std::string> lines = WrapMenuParagraph(title.c_str(), wrapWidth, q);
    std::string one = lines.empty() ? std::string() : lines[0];
    std::string two;
    // Whatever wraps past the second line is joined to it, so no word is lost; the shared size
    // then shrinks to fit.
    for (size_t i = 1; i < lines.size(); ++i) two += (two.empty() ? "" : " ") + lines[i];
    const float widest = std::max(TextWidth(one, q, true, true), TextWidth(two, q, true, true));
    // Both lines scale by the wider one, which keeps them the same size.
    if (widest > room && widest > 0.0f) q *= room / widest;
    DrawMenuTextFitted(one.c_str(), Rectangle{L, two.empty() ? Y - q : Y - 2.0f * q, room, q}, q, color, true, true);
    if (!two.empty()) DrawMenuTextFitted(two.c_str(), Rectangle{L, Y - q, room, q}, q, color, true, true);
}

// Returns null when the player has no rating for this queue. The pointer refers into view and is
// valid only as long as its ratings are unchanged.
const ac::MatchmakingRating* FindRating(const ac::MatchmakingView& view, const std::string& id) {
    for (const ac::MatchmakingRating& r : view.snapshot.ratings) {
        if (r.mode == id) return &r;
    }
    return nullptr;
}

}  // namespace

namespace detail {

// The two fractions are the point (377, 436) of a 768 by 512 quarter, and the scales are relative
// to that size, so a texture of another resolution gives the same picture. Width and height scale
// separately, as the picture itself does.
PosterBrazier PlacePosterBrazier(Rectangle quarter, Rectangle band, Rectangle area) {
    const float kx = area.width / band.width, ky = area.height / band.height;
    const float u = quarter.x + 0.4908854f * quarter.width, v = quarter.y + 0.8515625f * quarter.height;
    return PosterBrazier{Vector2{area.x + (u - band.x) * kx, area.y + (v - band.y) * ky},
                         Vector2{0.47f * kx * quarter.width / 768.0f, 0.45f * ky * quarter.height / 512.0f}};
}

float EaseModeCardHighlight(float previous, float target, double dt, bool reduceMotion) {
    // Jumps to the target on the first draw (negative dt), on a NaN, and after a gap above 0.35 s,
    // so a card that was out of sight does not replay an old fade.
    if (reduceMotion || !(dt >= 0.0) || dt > 0.35) return target;
    // The exponential makes the speed independent of the frame rate: a 1/60 s frame covers about
    // 19 % of the remaining distance.
    return previous + (1.0f - (float)std::exp(-13.0 * dt)) * (target - previous);
}

Rectangle ArtworkCoverSource(Rectangle q, Rectangle rect, float bias) {
    // The height of the quarter that matches the shape of rect at full width. A 768 by 512 quarter
    // in a 400 by 200 rect needs 384, and a bias of 0.18 starts it 23 px down.
    const float band = q.width * rect.height / rect.width;
    if (q.height > band) return Rectangle{q.x, q.y + (q.height - band) * bias, q.width, band};
    // The quarter is too flat for rect, so the sides are cropped equally and bias plays no part.
    const float across = q.height * rect.width / rect.height;
    return Rectangle{q.x + (q.width - across) / 2.0f, q.y, across, q.height};
}

// An empty function restores GetTime.
void SetModeCardClock(std::function<double()> clock) { CardClock() = std::move(clock); }

void ResetModeCardHighlights() {
    duelState = CardHighlight{};
    ffaState = CardHighlight{};
}

}  // namespace detail

std::string MatchmakingModeTitle(const std::string& id, const ac::MatchmakingMode* mode) {
    const char* suffix = nullptr;
    if (IsBuiltIn(id)) {
        // The mode's own flag wins over the prefix of the id, which only serves while no mode is
        // known.
        const bool ranked = mode != nullptr ? mode->ranked : id.starts_with("ranked_");
        suffix = ranked ? " CLASSÉ" : " NON CLASSÉ";
    } else if (mode != nullptr) {
        // A mode that brings its own label gets no suffix; the label is taken to be complete.
        if (mode->label.empty()) suffix = mode->ranked ? " CLASSÉ" : " NON CLASSÉ";
    } else if (id.starts_with("ranked_")) {
        suffix = " CLASSÉ";
    } else if (id.starts_with("casual_")) {
        suffix = " NON CLASSÉ";
    }
    std::string title = FamilyTitle(id, mode);
    if (suffix != nullptr) title += i18n::Translate(suffix);
    return title;
}

bool MatchmakingRankedBlocked(const ac::MatchmakingView& view) {
    const auto& penalty = view.snapshot.penalty;
    // The expiry is compared with the time the snapshot was made, not with the local clock, so a
    // wrong clock on this machine does not matter. A penalty that is not permanent and has no
    // expiry does not block.
    if (!penalty) return false;
    // Both are UTC times in one fixed form, so byte order is time order.
    return penalty->permanent || (!penalty->expiresAt.empty() && penalty->expiresAt > view.snapshot.generatedAt);
}

void DrawMatchmakingArtwork(Rectangle rect, const std::string& modeId, float s, bool reduceMotion) {
    // Written as negated comparisons so that NaN is refused as well; the crop below divides by
    // both sizes.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    const Family family = FamilyOf(modeId);
    if (family == Family::None) {
        DrawUnspecifiedArtwork(rect);
        return;
    }
    const Texture texture = render_internal::GetRenderState().assets.mainMenu.playModes;
    // Without the texture nothing is drawn here, whereas the card falls back to a plain fill.
    if (texture.id == 0) return;
    const Rectangle quarter = PlayIllustrationRegion(texture, QuarterOf(family));
    const Rectangle source = detail::ArtworkCoverSource(quarter, rect, BiasOf(family));
    DrawMenuIllustration(texture, source, rect, 7.0f * s, WHITE);
    const bool still = reduceMotion || render_internal::GetRenderState().staticMenuBackground;
    if (family == Family::Classic && !still && render_internal::ArenaPosterBrazierReady()) {
        // Gets the same crop as the picture above; any other would move the flames off the painted
        // bowl.
        DrawPosterFire(texture, quarter, source, rect);
    }
}

bool MatchmakingModeCard(Rectangle rect, const std::string& modeId, const ac::MatchmakingView& view, float s,
                         bool reduceMotion) {
    const ac::MatchmakingMode* mode = ac::FindPublicQueue(view, modeId);
    const bool ready = view.snapshotReceived;
    // Until the first snapshot every card looks offered, as nothing is known yet. Afterwards a
    // queue missing from the snapshot counts as disabled.
    bool offered = mode == nullptr ? !ready : (!ready || mode->enabled);
    // A queue that is enabled but unavailable can still be chosen; only the state text on the card
    // tells them apart.
    const bool interactive = ready && mode != nullptr && mode->enabled && !view.busy;
    // Registration, the widget id and the click test come before the early returns, so a card
    // scrolled out of the clip still takes part in the focus order and the ids of later widgets do
    // not shift.
    const int focus = RegisterMenuControl(rect, interactive, false);
    GetFrameContext().nextWidgetId();
    bool chosen = false;
    if (interactive && (IsWidgetClicked(rect) || MenuControlAccepted(focus))) {
        PlayUiClick();
        chosen = true;
        offered = true;
    }
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (!(w > 0.0f) || !(h > 0.0f)) return chosen;
    const FrameContext& frame = GetFrameContext();
    // Returns before the easing, so the highlight's time stands still while the card is out of
    // sight.
    if (frame.clipActive && !Touches(rect, frame.clip)) return chosen;

    const Family family = FamilyOf(modeId);
    const bool selected = view.selectedQueue == modeId;
    const bool focused = MenuControlFocused(focus);
    const bool hot = focused || (interactive && IsWidgetHovered(rect));
    const bool ranked = mode != nullptr ? mode->ranked : modeId.starts_with("ranked_");
    float highlight = hot ? 1.0f : 0.0f;
    // Cards without a family have no stored highlight and switch at once.
    if (family != Family::None) {
        CardHighlight& state = family == Family::Duel ? duelState : ffaState;
        const double now = Now();
        const double dt = state.time >= 0.0 ? now - state.time : -1.0;
        highlight = detail::EaseModeCardHighlight(state.value, highlight, dt, reduceMotion);
        state.value = highlight;
        state.time = now;
    }

    // 1 to 6: background, illustration, particles and the blend into the fill.
    const auto& render = render_internal::GetRenderState();
    const Texture texture = render.assets.mainMenu.playModes;
    const bool still = reduceMotion || render.staticMenuBackground;
    // The picture is at most 1.75 times as wide as the card is high and sits at the right edge. A
    // card of 500 by 212 shows it over the right 371 px and the fill over the other 129.
    const float a = std::min(1.75f * h, w);
    Color fill{};
    if (family == Family::None) {
        DrawUnspecifiedArtwork(rect);
    } else if (texture.id == 0) {
        DrawRectangleRec(rect, family == Family::Duel ? Color{48, 31, 47, 255} : Color{29, 43, 61, 255});
    } else {
        fill = family == Family::Duel ? Color{46, 28, 47, 255} : Color{25, 31, 58, 255};
        DrawRectangleRec(rect, fill);
        const Rectangle q = PlayIllustrationRegion(texture, QuarterOf(family));
        const Rectangle area{x + w - a, y, a, h};
        const float z = reduceMotion ? 0.0f : highlight;
        // Screen pixels per texture pixel at which the quarter covers the area in both directions.
        // The larger ratio is needed; the other would leave a strip bare.
        const float k = std::max(h / q.height, a / q.width);
        // 18 % of the height the crop leaves over. It limits the downward shift, so a crop with
        // nothing to spare starts at the top of the quarter.
        const float excess = (q.height - h / k) * 0.18f;
        const float zoom = family == Family::Duel ? 1.0f + 0.035f * z : 1.0f + 0.02f * z;
        // Zooming in means taking a smaller band of the texture; the area on screen stays the
        // same.
        Rectangle band{0.0f, 0.0f, a / (zoom * k), h / (zoom * k)};
        if (family == Family::Duel) {
            band.x = q.x + (q.width - band.width) * 0.6f;
            band.y = q.y + std::min(0.007f * q.height, excess);
        } else {
            // The zoom gives up height at the top so that the bottom edge stays put.
            band.x = q.x + (q.width - band.width) * 0.43f;
            band.y = q.y + std::min(0.025f * q.height, excess) + (h / k - band.height);
        }
        // A disabled card is dimmed to 147, a selected one stays almost full, and others rise from
        // 229 to 255 with the highlight.
        const float g = !offered ? 147.0f : selected ? 252.0f + 3.0f * highlight : 229.0f + 26.0f * highlight;
        const unsigned char grey = (unsigned char)std::clamp(std::lround(g), 0L, 255L);
        const bool posterFire =
            family == Family::Classic && offered && !still && render_internal::ArenaPosterBrazierReady();
        if (posterFire) {
            // The fire burns at full strength under the card's grey, which is
            // laid over picture and fire alike.
            DrawTexturePro(texture, band, area, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
            DrawPosterFire(texture, q, band, area);
            // Black with alpha 255 - grey darkens as much as tinting with grey does: 229 gives an
            // alpha of 26. The tint alone would leave the fire bright.
            if (grey < 255) DrawRectangleRec(area, Color{0, 0, 0, (unsigned char)(255 - grey)});
        } else {
            DrawTexturePro(texture, band, area, Vector2{0.0f, 0.0f}, 0.0f, Color{grey, grey, grey, 255});
        }
        if (offered && !still) DrawAmbientParticles(family, BandMap{q, band, area}, s, !posterFire);
        // The blend hides the picture's left edge. It is zero when the picture covers the whole
        // card, where there is no edge to hide.
        const float blend = std::min(2.0f * (w - a), 0.25f * a);
        if (blend > 0.0f) {
            // The same colour with alpha 0, so that the gradient fades out without turning dark on
            // the way.
            Color clear = fill;
            clear.a = 0;
            DrawRectangleGradientH((int)area.x, (int)y, (int)std::lround(blend), (int)std::lround(h), fill, clear);
        }
    }

    DrawCardShades(rect);

    // 8: texts.
    const float m = std::min(0.06f * w, 25.0f * s);
    const float L = x + m, R = x + w - m, B = y + h, Y = B - 45.0f * s;
    const float T = std::min(0.32f * h, 68.0f * s);
    std::string kicker;
    // A duel has a fixed heading even when the mode gives a player count. Other queues prefer the
    // count, and one with neither count nor family shows no heading.
    if (family == Family::Duel) {
        kicker = i18n::Translate("1 CONTRE 1");
    } else if (mode != nullptr && mode->maxPlayers > 0) {
        kicker = std::string(i18n::Translate("JUSQU'À ")) + std::to_string(mode->maxPlayers) +
                 i18n::Translate(mode->maxPlayers == 1 ? " JOUEUR" : " JOUEURS");
    } else if (family == Family::Classic) {
        kicker = i18n::Translate("CHACUN POUR SOI");
    }
    if (!kicker.empty()) {
        // The 34 s kept free at the right hold the selection diamond, whose left tip is 20 s from
        // the margin.
        DrawMenuTextFitted(kicker.c_str(), Rectangle{L, y + 16.0f * s, w - 2.0f * m - 34.0f * s, 22.0f * s}, 19.0f * s,
                           menu_style::White, true);
    }
    const std::string title = FamilyTitle(modeId, mode);
    const Color titleColor = offered ? menu_style::White : menu_style::Text;
    if (family != Family::None) {
        DrawMenuTextFitted(title.c_str(), Rectangle{L, Y - T, 0.5f * w, T}, T, titleColor, true, true);
        const char* rule = i18n::Translate(family == Family::Duel ? "Gagne les manches." : "Reste le dernier libre.");
        DrawMenuTextFitted(rule, Rectangle{L, Y, 0.52f * w - m, 28.0f * s}, 22.0f * s, Color{213, 219, 229, 255},
                           false);
    } else {
        DrawOpenTitle(title, L, Y, T, y, m, w, s, titleColor);
    }

    std::string queueState;
    if (ready) {
        // The tests run from the strongest reason to the weakest, so a disabled queue never shows
        // a player count.
        if (mode == nullptr || !mode->enabled) {
            queueState = i18n::Translate("Mode désactivé");
        } else if (!mode->available) {
            queueState = i18n::Translate("File indisponible");
        } else if (mode->queuedPlayers < 1) {
            queueState = i18n::Translate("Personne en file");
        } else {
            queueState = std::to_string(mode->queuedPlayers) +
                         i18n::Translate(mode->queuedPlayers == 1 ? " joueur en file" : " joueurs en file");
        }
    } else {
        queueState = i18n::Translate(ranked ? "Partie classée" : "Partie libre");
    }
    // This text starts at 58 % of the card's width and the rule on the left ends at 52 %, so the
    // two cannot meet.
    DrawRightAligned(queueState, R, B - 42.0f * s, 0.42f * w - m, 23.4f * s, 18.0f * s, menu_style::Text, false);

    if (ranked && ready && mode != nullptr && mode->enabled && mode->available) {
        const ac::MatchmakingRating* rating = FindRating(view, modeId);
        // A rating counts only after one game and when it is finite; until then the card says that
        // it is still to be set.
        const std::string text = rating != nullptr && rating->played >= 1 && std::isfinite(rating->rating)
                                     ? i18n::FormatTranslatedString("%.0f Elo", rating->rating)
                                     : std::string(i18n::Translate("Cote à établir"));
        if (family != Family::None) {
            DrawRightAligned(text, R, B - 70.0f * s, 0.42f * w - m, 28.6f * s, 22.0f * s, menu_style::White, true);
        } else {
            // A card without a family has no rule line under its title, so the rating takes that
            // place on the left.
            DrawMenuTextFitted(text.c_str(), Rectangle{L, B - 42.0f * s, 0.42f * w - m, 24.0f * s}, 20.0f * s,
                               menu_style::White, true);
        }
    }

    // 9 and 10: selection marks and the focus ring.
    if (selected) {
        const Vector2 c{R - 8.0f * s, y + 27.0f * s};
        const float d = 12.0f * s;
        const Color diamond = hot ? menu_style::AccentHover : menu_style::Accent;
        // raylib culls triangles whose corners are not in counter-clockwise order, so the order of
        // the points matters in both halves.
        DrawTriangle(Vector2{c.x, c.y - d}, Vector2{c.x - d, c.y}, Vector2{c.x, c.y + d}, diamond);
        DrawTriangle(Vector2{c.x, c.y - d}, Vector2{c.x, c.y + d}, Vector2{c.x + d, c.y}, diamond);
        const Vector2 p1{c.x - 4.8f * s, c.y}, p2{c.x - 1.3f * s, c.y + 3.5f * s}, p3{c.x + 5.6f * s, c.y - 3.5f * s};
        DrawLineEx(p1, p2, 2.0f * s, menu_style::AccentInk);
        DrawLineEx(p2, p3, 2.0f * s, menu_style::AccentInk);
        DrawRectangleRec(Rectangle{x, B - 3.0f * s, std::min(0.25f * w, 95.0f * s), 3.0f * s}, menu_style::Accent);
    } else if (highlight > 0.01f) {
        // The hover bar grows and brightens together: at half highlight on a wide card it is 33 s
        // long with 40 % opacity. A selected card shows its own bar instead.
        DrawRectangleRec(Rectangle{x, B - 2.0f * s, std::min(0.2f * w, 66.0f * s) * highlight, 2.0f * s},
                         Fade(menu_style::White, 0.8f * highlight));
    }
    if (focused) {
        // Drawn last so nothing covers it, and inset by s so that it stays within the card. It is
        // at least 2 px thick to remain visible at small scales.
        DrawRectangleLinesEx(Rectangle{x + s, y + s, w - 2.0f * s, h - 2.0f * s}, std::max(2.0f * s, 2.0f),
                             menu_style::Focus);
    }
    return chosen;
}

}  // namespace infra::ui
