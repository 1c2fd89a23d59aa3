// The profile formatters, the ranked cards and the match history tab.
#include "infra/ui/pages/profile_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "application/client/i18n/format.h"
#include "application/client/online/match_history.h"
#include "application/client/online/matchmaking_flow.h"
#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/menus/play_mode_card.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using ac::i18n::Translate;
using profile_style::Gold;
using profile_style::Loss;
using profile_style::Muted;

// Both ends are the same dark blue and differ in opacity, 10 rising to 205, so a rank card's
// artwork darkens from left to right towards the text beside it.
constexpr Color kArtShadeFrom{8, 21, 36, 10};
constexpr Color kArtShadeTo{8, 21, 36, 205};

// Outcome uses this to word a lost match: a duel has one loser and reads as a defeat, while other
// modes show the rank reached.
bool DuelMode(const std::string& mode) {
    return mode == "ranked_duel" || mode == "casual_duel" || mode == "local_duel";
}

// The tier of a finite rating, -1 for a non-finite one.
int TierOf(double rating) { return std::isfinite(rating) ? ac::RankedTierOfRating(rating) : -1; }

// The pointer leads into summary.ratings, so it holds as long as that vector is left unchanged.
// The first entry of the mode wins, and nullptr means the player has no rating there.
const ac::MatchmakingRating* RatingOf(const ac::PlayerProfileSummary& summary, const std::string& mode) {
    for (const ac::MatchmakingRating& r : summary.ratings) {
        if (r.mode == mode) return &r;
    }
    return nullptr;
}

// Fixes the order of the rank cards: the catalogue's queues first, then rated modes the catalogue
// does not list. The summary is dereferenced unchecked, so the caller must have tested it, as
// DrawProfileRanks does.
std::vector<std::string> RankedQueues(const ac::MenuViewState& view) {
    std::vector<std::string> queues;
    for (const ac::MatchmakingFamily& f : ac::BuildMatchmakingCatalog(view.matchmaking)) {
        // Families without a ranked queue are skipped, and families that share one queue yield a
        // single card.
        if (!f.rankedQueue.empty() && std::find(queues.begin(), queues.end(), f.rankedQueue) == queues.end()) {
            queues.push_back(f.rankedQueue);
        }
    }
    // A rating whose mode is absent from the catalogue still gets its card, so a player's standing
    // does not vanish with the queue.
    for (const ac::MatchmakingRating& r : view.profile.summary->ratings) {
        if (std::find(queues.begin(), queues.end(), r.mode) == queues.end()) queues.push_back(r.mode);
    }
    return queues;
}

void DrawRankCard(const ac::MenuViewState& view, const std::string& queue, Rectangle card, float s) {
    const ac::MatchmakingRating* rating = RatingOf(*view.profile.summary, queue);
    // An entry with no game played counts as unranked even though it carries a rating value, so
    // that number is not shown.
    const bool ranked = rating != nullptr && rating->played >= 1;
    const int tier = ranked ? TierOf(rating->rating) : -1;
    DrawHubContentPanel(card, s, kHubPanelTop, kHubPanelBottom);

    float left = card.x, width = card.width;
    // The artwork takes its room from the text column. At scale 1 a 400 wide card gives wa =
    // min(160, 120) - 8 = 112, so left moves by 120 and width falls to 280; after the 16 padding
    // on both sides the text has 248. Cards narrower than 360 keep the full width for text.
    if (card.width >= 360.0f * s) {
        const float wa = std::min(160.0f * s, 0.3f * card.width) - 8.0f * s;
        const Rectangle art{card.x + 8.0f * s, card.y + 8.0f * s, wa, card.height - 16.0f * s};
        DrawMatchmakingArtwork(art, queue, s, true);
        DrawRectangleGradientH((int)art.x, (int)art.y, (int)art.width, (int)art.height, kArtShadeFrom, kArtShadeTo);
        left += 8.0f * s + wa;
        width -= 8.0f * s + wa;
    }
    const float x = left + 16.0f * s, w = width - 32.0f * s, y = card.y, h = card.height;
    const Color accent = RankedTierAccent(tier);
    DrawMenuTextFitted(ProfileModeName(queue, view.matchmaking).c_str(), Rectangle{x, y + 10.0f * s, w, 26.0f * s},
                       20.0f * s, Muted, true);
    const char* tierName =
        tier >= 0 ? Translate(ac::RankedTiers[(size_t)tier].label) : Translate("Non classé");
    DrawMenuTextFitted(tierName, Rectangle{x, y + 39.0f * s, w, 33.0f * s}, 30.0f * s, accent, true);
    // This early exit also covers a null rating, so the lines below it may dereference the
    // pointer.
    if (!ranked) {
        MenuParagraph(Translate("Joue ta première partie classée."), Rectangle{x, y + 76.0f * s, w, 50.0f * s},
                      20.0f * s, Muted);
        return;
    }
    std::string elo = ac::i18n::FormatTranslatedString("%.0f ELO", rating->rating);
    // A very large rating prints hundreds of digits with %.0f, so the text is cut to 63 bytes. The
    // cut comes before the rank is added, which keeps the rank whole.
    if (elo.size() > 63) elo.resize(63);
    if (rating->rank > 0) elo += "   #" + std::to_string(rating->rank);
    DrawMenuTextFitted(elo.c_str(), Rectangle{x, y + 75.0f * s, w, 25.0f * s}, 23.0f * s, hub_style::Label, true);
    std::string line = std::to_string(rating->played) +
                       Translate(rating->played == 1 ? " partie classée" : " parties classées");
    const std::string next = detail::NextTierText(tier);
    // On a narrow card the next tier replaces the games count instead of joining it. The test uses
    // the width left beside the artwork, so the 400 wide card above, with 280 left, shows just the
    // next tier. In the top tier next is empty and the count stays.
    if (!next.empty()) line = width >= 345.0f * s ? line + "  ·  " + next : next;
    DrawMenuTextFitted(line.c_str(), Rectangle{x, y + 104.0f * s, w, 19.0f * s}, 17.0f * s, Muted, false);
    // The neutral track spans the whole width and has to be drawn first, since the accent bar
    // covers its left part in proportion to the progress within the tier.
    DrawRectangleRec(Rectangle{x, y + h - 5.0f * s, w, 2.0f * s}, menu_style::Frame);
    if (tier >= 0) {
        DrawRectangleRec(Rectangle{x, y + h - 5.0f * s, w * detail::TierProgress(tier, rating->rating), 2.0f * s},
                         accent);
    }
}

// The stored replays of the owner as the history lists them.
std::vector<ac::LocalReplay> LocalReplays(const std::string& owner) {
    // The list keeps the order in which the archive hands out the summaries; the history view
    // refers to its elements by index.
    std::vector<ac::LocalReplay> list;
    for (const replay::Summary& summary : replay::Replays().Recent(owner)) {
        ac::LocalReplay r;
        r.key = replay::ReplayKey(summary);
        r.mode = summary.modeId;
        r.round = (int32_t)summary.round;
        r.recordedAt = summary.timestampMs;
        r.durationMs = summary.durationMs;
        // The slot indexes the combat array, so a value outside the array leaves kills and deaths
        // at the LocalReplay defaults rather than reading past the end.
        if (summary.localSlot < replay::kSlots) {
            r.kills = summary.combat[summary.localSlot].kills;
            r.deaths = summary.combat[summary.localSlot].deaths;
        }
        list.push_back(std::move(r));
    }
    return list;
}

// DrawProfileHistory needs this to hold, along with an answered request, before it tells the
// player that the online history is simply empty.
bool ProfileActive(const ac::MenuViewState& view) {
    return view.account.canPlayPublic && !view.account.playerId.empty();
}

// The result is the panel height plus a gap of 12, and it is the same whether or not the panel was
// in view, so what follows does not jump while scrolling. With a text height of 25 at scale 1 the
// panel is 49 high and the result 61.
float HistoryNotice(float x, float width, float y, const char* text, Color color, float s) {
    // The floor of 1 keeps the wrapping width positive when the panel is narrower than its own
    // padding.
    const float p = std::max(width - 36.0f * s, 1.0f);
    const float q = MenuParagraphHeight(text, p, 20.0f * s);
    const Rectangle box{x, y, width, 24.0f * s + q};
    if (ProfileContentVisible(box)) {
        DrawHubContentPanel(box, s, kHubPanelTop, kHubPanelBottom);
        MenuParagraph(text, Rectangle{x + 18.0f * s, y + 12.0f * s, p, q}, 20.0f * s, color);
    }
    return 24.0f * s + q + 12.0f * s;
}

// Duel and classic modes take a region of the shared play illustration, cropped to the rectangle
// and drawn with cut corners. Other modes are left to DrawMatchmakingArtwork.
void HistoryArtwork(Rectangle rect, const std::string& modeId, float s) {
    int quarter = 0;
    if (modeId == "local_duel" || modeId == "casual_duel" || modeId == "ranked_duel") quarter = 1;
    if (modeId == "local_zcatch" || modeId == "casual_classic" || modeId == "ranked_classic") quarter = 2;
    if (quarter == 0) {
        DrawMatchmakingArtwork(rect, modeId, s, true);
        return;
    }
    const Texture texture = render_internal::GetRenderState().assets.mainMenu.playModes;
    // Written as a negated comparison, the test also rejects NaN sizes, and it keeps the divisions
    // by width and height below away from zero.
    if (texture.id == 0 || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    const Rectangle region = PlayIllustrationRegion(texture, quarter);
    if (!(region.width > 0.0f) || !(region.height > 0.0f)) return;
    // The corner cut is bounded by half the shorter side, so the cuts at both ends of an edge
    // cannot meet on a tiny rectangle. At scale 1 on a large one k is 0.586 * 6, about 3.5 pixels.
    const float k = s < 0.0f ? 0.0f : 0.586f * std::min(6.0f * s, std::min(rect.width, rect.height) / 2.0f);
    Rectangle source = region;
    // Crops instead of stretching: the source keeps the rectangle's proportions and stays centred
    // in the region. For a 200 by 100 rectangle and a 300 by 300 region the height becomes 300 *
    // 100 / 200 = 150 and y moves down by 75. A rectangle taller in proportion loses width
    // instead.
    if (rect.width / rect.height >= region.width / region.height) {
        source.height = region.width * rect.height / rect.width;
        source.y += (region.height - source.height) / 2.0f;
    } else {
        source.width = region.height * rect.width / rect.height;
        source.x += (region.width - source.width) / 2.0f;
    }
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // The points walk clockwise on screen from the left end of the top edge, two for each cut
    // corner; keep them in sequence, since they form the outline of the polygon.
    const Vector2 points[8] = {{x + k, y},         {x + w - k, y}, {x + w, y + k}, {x + w, y + h - k},
                               {x + w - k, y + h}, {x + k, y + h}, {x, y + h - k}, {x, y + k}};
    DrawUiTexturedPolygon(points, 8, texture, source, Color{216, 230, 232, 255});
}

// The text is an owned string because it may be a copy of the profile message, while the title is
// a borrowed pointer to a translation.
struct EmptyText {
    const char* title = "";
    std::string text;
    int button = 0;  // 0 none, 1 "Choisir une partie", 2 "Se connecter"
};

// The order of the tests decides the wording. An account that can play online is handled first,
// with loading ahead of any earlier answer; then comes an account service the player could sign in
// to, and last a purely local history.
EmptyText EmptyHistoryText(const ac::MenuViewState& view) {
    const ac::PlayerProfileView& p = view.profile;
    if (view.account.canPlayPublic) {
        if (p.loading) {
            return {Translate("Chargement de l’historique"), Translate("Zelmoran récupère tes dernières parties."), 0};
        }
        // An answer counts as an empty history just when no message came with it. With a message
        // the history is shown as unavailable, and the message becomes the text.
        if (p.answered && p.profileMessage.empty()) {
            return {Translate("Aucune partie enregistrée"),
                    Translate("Retrouve ici tes résultats et tes replays après ta première partie."), 1};
        }
        if (!p.profileMessage.empty()) return {Translate("Historique indisponible"), p.profileMessage, 0};
        return {Translate("Historique indisponible"),
                Translate("Les résultats en ligne ne sont pas disponibles pour le moment."), 0};
    }
    if (view.account.hasAccountService) {
        return {Translate("Historique du compte"),
                Translate("Connecte ton compte pour retrouver les parties que tu as jouées."), 2};
    }
    return {Translate("Aucune partie enregistrée"), Translate("Joue une partie sur ce PC pour y retrouver tes replays."),
            1};
}

// The card is measured before it is drawn because both its height and its position depend on the
// wrapped text. The result includes the offset above the card and a gap of 16 below it.
float EmptyHistory(const ac::MenuViewState& view, ac::MenuActions& actions, Rectangle rect, float s) {
    const EmptyText e = EmptyHistoryText(view);
    const float t = std::min(rect.width, 940.0f * s);
    // Wide cards put the artwork in the left 31 percent and the text in the other 69; narrow ones
    // place an 80 high strip on top, for which the 92 is added to both the height and the text
    // position.
    const bool wide = 720.0f * s <= t;
    const float u = (wide ? 0.69f * t : t) - 48.0f * s;
    const float q = MenuParagraphHeight(e.text.c_str(), u, 23.0f * s) + s;
    // The last term reserves room for the button or a plain margin. With q at 50, scale 1 and a
    // wide card, the height is 88 + 50 + 89 = 227 with a button; without one it would be 160 and
    // is raised to 218.
    float d = 88.0f * s + (wide ? 0.0f : 92.0f * s) + q + (e.button != 0 ? 89.0f * s : 22.0f * s);
    if (wide) d = std::max(d, 218.0f * s);
    // The card sits 22 percent down the spare height, at most 92 scaled units, and at the very top
    // when it is taller than the area.
    const float o = std::min(92.0f * s, std::max(0.0f, 0.22f * (rect.height - d)));
    const Rectangle card{rect.x + (rect.width - t) / 2.0f, rect.y + o, t, d};
    DrawHubContentPanel(card, s, kHubPanelTop, kHubPanelBottom);
    const std::string art = e.button == 1 ? "casual_duel" : "casual_classic";
    HistoryArtwork(wide ? Rectangle{card.x + 6.0f * s, card.y + 6.0f * s, 0.31f * t - 12.0f * s, d - 12.0f * s}
                        : Rectangle{card.x + 6.0f * s, card.y + 6.0f * s, t - 12.0f * s, 80.0f * s},
                   art, s);
    const float X = card.x + (wide ? 0.31f * t : 0.0f) + 24.0f * s;
    const float Y = card.y + (wide ? 0.0f : 92.0f * s) + 22.0f * s;
    DrawMenuTextFitted(e.title, Rectangle{X, Y, u, 46.0f * s}, 40.0f * s, hub_style::Label, true);
    MenuParagraph(e.text.c_str(), Rectangle{X, Y + 59.0f * s, u, q}, 23.0f * s, Muted);
    // A click leaves a request in actions and does nothing else here; the page change or sign-in
    // is up to whoever reads them.
    if (e.button != 0) {
        const Rectangle b{X, Y + q + 77.0f * s, std::min(u, 320.0f * s), 50.0f * s};
        const bool play = e.button == 1;
        if (HubInlineButton(b, play ? Translate("Choisir une partie") : Translate("Se connecter"),
                            play ? MenuIcon::Play : MenuIcon::Link, s, true, HubButtonStyle::Primary)) {
            if (play) {
                actions.requestedPage = 7;
            } else {
                actions.signIn = true;
            }
        }
    }
    return d + o + 16.0f * s;
}

// A match without an end time is dated by its creation. LatestCompletedMatch makes the same
// choice, so the date shown matches the one compared.
std::string MatchDate(const ac::PlayerHistoryMatch& m) { return ProfileDate(m.endedAt.empty() ? m.createdAt : m.endedAt); }

// One history card; returns its height.
float HistoryCard(const ac::MenuViewState& view, const std::string& owner, const ac::PlayerHistoryMatch* m,
                  const ac::LocalReplay* r, float x, float y, float W, float s) {
    // Scales below 0.1 are raised to 0.1 for the whole card geometry. The caller's gap between
    // cards uses the same floor.
    const float t = std::max(s, 0.1f);
    const bool wide = detail::kWideHistoryCard * t <= W;
    const float h = (wide ? 132.0f : 148.0f) * t;
    // The artwork takes 23 percent of the card, held between 90 and 210. With W at 1000 and t at
    // 1, a is 210 - 6 = 204, the text starts 222 from the left edge and c is 760; the result
    // column l is then 180 and the action column alpha 190.
    const float a = std::min(210.0f * t, std::max(90.0f * t, 0.23f * W)) - 6.0f * t;
    const float x0 = x + 6.0f * t + a + 12.0f * t;
    const float c = x + W - 18.0f * t - x0;
    const float l = std::min(0.34f * c, 180.0f * t);
    const float alpha = std::min(0.36f * c, 190.0f * t);
    const Rectangle action{x0 + c - alpha, y + (wide ? 62.0f : 91.0f) * t, alpha, 46.0f * t};
    const Rectangle card{x, y, W, h};
    // A card outside the clip is not drawn but still registers its replay control at the same
    // rectangle, so the control stays part of the menu and can still be accepted. The height is
    // unchanged, which keeps the cards below in place.
    if (!ProfileContentVisible(card)) {
        if (r != nullptr && MenuControlAccepted(RegisterMenuControl(action, true, false))) {
            replay::Replays().Watch(owner, r->key);
        }
        return h;
    }
    DrawHubContentPanel(card, t, kHubPanelTop, kHubPanelBottom);
    // At least one of m and r must be set, since r is dereferenced whenever m is null. When both
    // are, the match supplies the mode, title and figures, and the replay supplies the link.
    const std::string& mode = m != nullptr ? m->mode : r->mode;
    HistoryArtwork(Rectangle{x + 6.0f * t, y + 6.0f * t, a, h - 12.0f * t}, mode, s);
    if (m != nullptr) {
        const Rectangle mark{x + 19.0f * t, y + h - 47.0f * t, 27.0f * t, 27.0f * t};
        // The trophy is for a sole first place in a completed match: sharing the place or
        // forfeiting rules it out.
        if (m->state == "completed" && m->rank == 1 && !m->forfeit && !m->sharedFirst) {
            DrawMenuIcon(MenuIcon::Trophy, mark, Gold);
        } else if (m->forfeit) {
            DrawMenuIcon(MenuIcon::LogOut, mark, hub_style::Label);
        }
    }
    std::string title = ProfileModeName(mode, view.matchmaking);
    if (m == nullptr && r->round != 0) title += Translate("   /   Manche ") + std::to_string(r->round);
    DrawMenuTextFitted(title.c_str(), Rectangle{x0, y + 15.0f * t, c - l - 12.0f * t, 31.0f * t}, 25.0f * t,
                       hub_style::Label, true);
    const Rectangle result{x0 + c - l + 10.0f * t, y + 15.0f * t, l - 20.0f * t, 31.0f * t};
    if (m != nullptr) {
        DrawMenuTextFitted(detail::Outcome(*m).c_str(), result, 21.0f * t, detail::ResultColor(*m), true);
    } else {
        DrawMenuTextFitted(Translate("SUR CE PC"), result, 21.0f * t, Muted, true);
    }

    std::string line1, line2;
    if (m != nullptr) {
        if (m->state == "completed") {
            // Negative counts become 0 before the cast; otherwise -1 would turn into a count of
            // over four billion.
            line1 = detail::Counted((unsigned)std::max(m->eliminations, 0), Translate(" élimination"),
                                    Translate(" éliminations"));
            // An absent or negative death count is left out altogether, so it is not mistaken for
            // a match without deaths.
            if (m->deaths && *m->deaths >= 0) {
                line1 += "  ·  " + detail::Counted((unsigned)*m->deaths, Translate(" mort"), Translate(" morts"));
            }
            line1 += "  ·  " + detail::Counted((unsigned)std::max(m->roundWins, 0), Translate(" manche gagnée"),
                                               Translate(" manches gagnées"));
        } else {
            line1 = Translate(m->state == "cancelled" ? "Partie annulée" : "Résultat en attente");
        }
        line2 = MatchDate(*m);
        if (m->state == "completed" && m->ratingDelta) {
            if (!line2.empty()) line2 += "  ·  ";
            line2 += detail::RatingDeltaText(*m->ratingDelta);
        }
    } else {
        line1 = detail::Counted(r->kills, Translate(" élimination"), Translate(" éliminations")) + "   /   " +
                detail::Counted(r->deaths, Translate(" mort"), Translate(" morts")) + "   /   K/D " +
                ProfileCombatRatio(r->kills, r->deaths);
        line2 = ac::UtcDate(r->recordedAt) + "   /   " + MatchClock(r->durationMs);
    }
    DrawMenuTextFitted(line1.c_str(), Rectangle{x0, y + 54.0f * t, wide ? c - alpha - 12.0f * t : c, 29.0f * t},
                       21.0f * t, Muted, false);
    DrawMenuTextFitted(line2.c_str(),
                       Rectangle{x0, y + (wide ? 96.0f : 103.0f) * t, c - alpha - 12.0f * t, 23.0f * t}, 19.0f * t,
                       Muted, false);
    // The link depends on the replay alone, matched or not. The note about a missing replay is
    // kept for completed matches, so pending and cancelled ones show nothing here.
    if (r != nullptr) {
        if (PageTextLink(action, Translate("Regarder"), MenuIcon::Play, t, false, true, false)) {
            replay::Replays().Watch(owner, r->key);
        }
    } else if (m != nullptr && m->state == "completed") {
        DrawMenuTextFitted(Translate("Pas de replay sur ce PC"), action, 19.0f * t, Muted, false);
    }
    return h;
}

}  // namespace

// Picks the parts by position without checking them: "2024-03-05T10:00" becomes "05/03/2024". Text
// shorter than ten characters gives an empty string, which callers use to drop the date, and the
// length test keeps substr from throwing.
std::string ProfileDate(const std::string& iso) {
    if (iso.size() <= 9) return {};
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Units are cut, not rounded: 59 gives "59 s", 3599 gives 59 minutes and 3725 gives 1 h 2 min.
std::string ProfileDuration(unsigned long long seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + Translate(" min");
    return std::to_string(seconds / 3600) + " h " + std::to_string((seconds / 60) % 60) + Translate(" min");
}

// No deaths means no division: 0 over 0 shows a dash, and kills without a death show a phrase
// instead of a number. Otherwise two decimals are kept, so 7 over 3 gives 2.33 before the
// separator is adapted.
std::string ProfileCombatRatio(unsigned long long numerator, unsigned long long denominator) {
    if (denominator == 0) return numerator == 0 ? "\u2014" : Translate("Sans mort");
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", (double)numerator / (double)denominator);
    // Decimals follow the chosen language: English keeps the point, the others write a comma.
    return ac::i18n::WithDecimalSeparator(text);
}

// Local modes and an empty id have fixed names and skip the search. For an id not among the
// matchmaking modes, found stays null and MatchmakingModeTitle has to name it from the id.
std::string ProfileModeName(const std::string& modeId, const ac::MatchmakingView& matchmaking) {
    if (modeId == "local_duel") return Translate("DUEL LOCAL");
    if (modeId == "local_zcatch") return Translate("ZCATCH LOCAL");
    if (modeId.empty()) return Translate("MODE NON RENSEIGNÉ");
    const ac::MatchmakingMode* found = nullptr;
    for (const ac::MatchmakingMode& mode : matchmaking.modes) {
        if (mode.id == modeId) {
            found = &mode;
            break;
        }
    }
    return MatchmakingModeTitle(modeId, found);
}

// Without an active clip everything counts as visible. Callers use this to skip drawing alone and
// must still count the height of what they skip, or the scrolled content would change size.
bool ProfileContentVisible(Rectangle rect) {
    const FrameContext& frame = GetFrameContext();
    if (!frame.clipActive) return true;
    return CheckCollisionRecs(rect, frame.clip);
}

// The result is the height used, 0 while the summary or its ratings are not there. That first test
// is also what allows RankedQueues and DrawRankCard to dereference the summary.
float DrawProfileRanks(const ac::MenuViewState& view, Rectangle area, float s) {
    if (!view.profile.summary || !view.profile.summary->ratingsLoaded) return 0.0f;
    const std::vector<std::string> queues = RankedQueues(view);
    if (queues.empty()) {
        const Rectangle panel{area.x, area.y, area.width, 47.0f * s};
        if (ProfileContentVisible(panel)) {
            DrawHubContentPanel(panel, s, kHubPanelTop, kHubPanelBottom);
            DrawMenuTextFitted(Translate("Aucun classement disponible."),
                               Rectangle{area.x + 16.0f * s, area.y + 7.0f * s, area.width - 32.0f * s, 32.0f * s},
                               20.0f * s, Muted, false);
        }
        return 47.0f * s;
    }
    const float t = std::max(s, 0.1f);
    const int columns = queues.size() == 1 ? 1 : 2;
    const float g = 16.0f * t, h = 132.0f * t;
    const float w = (area.width - (columns == 2 ? g : 0.0f)) / (float)columns;
    // Rounds up so that an odd last card gets its own row. Three queues make (3 + 2 - 1) / 2 = 2
    // rows; at scale 1 in an 816 wide area each card is 400 wide and the height is 2 * 132 + 16 =
    // 280.
    const int rows = ((int)queues.size() + columns - 1) / columns;
    for (size_t i = 0; i < queues.size(); ++i) {
        const int column = (int)i % columns, row = (int)i / columns;
        const Rectangle card{area.x + (float)column * (w + g), area.y + (float)row * (h + g), w, h};
        if (ProfileContentVisible(card)) DrawRankCard(view, queues[i], card, s);
    }
    return (float)rows * h + (float)(rows - 1) * g;
}

// Draws from the top down with y as the running position; the result carries the total height in
// its first component and zeros in the others.
Vector4 DrawProfileHistory(const ac::MenuViewState& view, ac::MenuActions& actions, Rectangle rect, float s) {
    // Static so that matches can refer to an empty list without a copy while the request is
    // unanswered. The entries hold indices into matches and replays, so neither may change before
    // the loop ends.
    static const std::vector<ac::PlayerHistoryMatch> noMatches;
    const ac::PlayerProfileView& p = view.profile;
    // Replays of a player without an account id are filed under "local", and Watch must get the
    // same owner that was used to list them.
    const std::string owner = view.account.playerId.empty() ? std::string("local") : view.account.playerId;
    const std::vector<ac::LocalReplay> replays = LocalReplays(owner);
    const std::vector<ac::PlayerHistoryMatch>& matches = p.answered ? p.history : noMatches;
    const std::vector<ac::MatchHistoryEntry> entries = ac::BuildMatchHistory(matches, replays);
    const std::string& lastError = replay::Replays().Status();
    const float x = rect.x, W = rect.width, t = std::max(s, 0.1f);

    if (entries.empty()) {
        float height = EmptyHistory(view, actions, rect, s);
        if (!lastError.empty()) height += HistoryNotice(x, W, rect.y + height, lastError.c_str(), Gold, s);
        return Vector4{height, 0.0f, 0.0f, 0.0f};
    }

    // These are untranslated keys, translated at the point of drawing. The chosen message appears
    // below the cards when there are local replays but no online match; with no entries at all
    // EmptyHistory has already explained it.
    const char* emptyMessage = !view.account.canPlayPublic ? "Connecte ton compte pour retrouver tes parties."
                               : p.loading                 ? "Récupération de ton historique personnel."
                               : ProfileActive(view) && p.answered
                                   ? "Tes résultats apparaîtront ici après ta première partie multijoueur."
                                   : "L’historique en ligne est indisponible pour le moment.";
    float y = rect.y;
    y += DrawProfileDataStatus(view, rect, s);

    const unsigned keep = replay::Replays().Retention();
    const std::string sentence =
        keep == 1 ? std::string(Translate("Ce PC conserve ton dernier replay. La limite se règle dans Paramètres."))
                  : Translate("Ce PC conserve tes ") + std::to_string(keep) +
                        Translate(" derniers replays. La limite se règle dans Paramètres.");
    const float pw = std::max(W - 36.0f * s, 1.0f);
    const float ph = MenuParagraphHeight(sentence.c_str(), pw, 20.0f * s);
    const Rectangle header{x, y, W, 60.0f * s + ph};
    if (ProfileContentVisible(header)) {
        DrawHubContentPanel(header, s, kHubPanelTop, kHubPanelBottom);
        MenuSection(Translate("HISTORIQUE DES PARTIES"), Vector2{x + 18.0f * s, y + 12.0f * s}, s);
        MenuParagraph(sentence.c_str(), Rectangle{x + 18.0f * s, y + 47.0f * s, pw, ph}, 20.0f * s, Muted);
    }
    y += 60.0f * s + ph + 12.0f * s;
    if (!lastError.empty()) y += HistoryNotice(x, W, y, lastError.c_str(), Gold, s);

    for (const ac::MatchHistoryEntry& e : entries) {
        // A negative index marks the side an entry lacks, which becomes a null pointer for
        // HistoryCard.
        const ac::PlayerHistoryMatch* m = e.matchIndex >= 0 ? &matches[(size_t)e.matchIndex] : nullptr;
        const ac::LocalReplay* r = e.replayIndex >= 0 ? &replays[(size_t)e.replayIndex] : nullptr;
        y += HistoryCard(view, owner, m, r, x, y, W, s) + 14.0f * t;
    }
    if (matches.empty()) y += HistoryNotice(x, W, y, Translate(emptyMessage), Muted, s);

    // Once the limit is reached the notice takes the place of the button, even if a cursor for
    // more remains. The 200 is written in the text and not derived from kHistoryPageLimit, so the
    // two have to be changed together.
    if (p.history.size() >= detail::kHistoryPageLimit) {
        y += HistoryNotice(x, W, y,
                           Translate("Les 200 parties les plus récentes sont affichées. L'historique complet reste "
                                     "disponible sur le site."),
                           Muted, s);
    } else if (!p.historyCursor.empty()) {
        // A remaining cursor means there is more to fetch. The button is disabled while loading,
        // so a second click cannot ask for the same page again.
        if (HubInlineButton(Rectangle{x, y, std::min(360.0f * s, W), 52.0f * s}, Translate("PARTIES SUIVANTES"),
                            MenuIcon::ChevronRight, s, !p.loading, HubButtonStyle::Plain)) {
            actions.profileRequests[1] = true;
        }
        y += 72.0f * s;
    }
    return Vector4{y - rect.y, 0.0f, 0.0f, 0.0f};
}

// openHistory is written just when the card is drawn; the early exits leave it as it was, so the
// caller should set it beforehand. The height returned includes the 16 above the card and is 0
// when there is nothing to show.
float DrawProfileLatestResult(const ac::MenuViewState& view, Rectangle rect, float s, bool& openHistory) {
    const ac::PlayerProfileView& p = view.profile;
    if (!p.answered || p.history.empty()) return 0.0f;
    const ac::PlayerHistoryMatch* m = detail::LatestCompletedMatch(p.history);
    if (m == nullptr) return 0.0f;
    const float x = rect.x, w = rect.width;
    const bool wide = w >= 710.0f * s;
    const float h = (wide ? 110.0f : 156.0f) * s;
    const Rectangle P{x, rect.y + 16.0f * s, w, h};
    DrawHubContentPanel(P, s, kHubPanelTop, kHubPanelBottom);
    const float A = std::min(190.0f * s, 0.2f * w);
    HistoryArtwork(Rectangle{x + 6.0f * s, P.y + 6.0f * s, A - 6.0f * s, h - 12.0f * s}, m->mode, s);
    const float U = x + A + 18.0f * s;
    const float L = std::min(0.6f * (w - A), 215.0f * s);
    // The wide layout reserves the link's column to the right of the text. With w at 900 and scale
    // 1, A is 180, L is 215 and TW is 900 - 198 - 255 = 447, so the text ends at 645 and the link
    // starts at 669. In the narrow layout the link goes below the text.
    const float TW = wide ? x + w - U - (40.0f * s + L) : x + w - U - 16.0f * s;

    const std::string date = MatchDate(*m);
    const std::string line1 = date.empty() ? std::string(Translate("DERNIÈRE PARTIE"))
                                           : Translate("DERNIÈRE PARTIE") + std::string("  ·  ") + date;
    DrawMenuTextFitted(line1.c_str(), Rectangle{U, P.y + 10.0f * s, TW, 22.0f * s}, 17.0f * s, Muted, true);
    DrawMenuTextFitted(detail::Outcome(*m).c_str(), Rectangle{U, P.y + 35.0f * s, TW, 35.0f * s}, 31.0f * s,
                       detail::ResultColor(*m), true, true);
    std::string line3 = ProfileModeName(m->mode, view.matchmaking);
    if (m->ratingDelta) line3 += "  ·  " + detail::RatingDeltaText(*m->ratingDelta);
    DrawMenuTextFitted(line3.c_str(), Rectangle{U, P.y + 75.0f * s, TW, 24.0f * s}, 19.0f * s, Muted, false);
    const Rectangle link = wide ? Rectangle{x + w - L - 16.0f * s, P.y + 32.0f * s, L, 43.0f * s}
                                : Rectangle{U, P.y + 105.0f * s, L, 43.0f * s};
    openHistory = PageTextLink(link, Translate("Voir l’historique"), MenuIcon::History, s, false, true, wide);
    return 16.0f * s + h;
}

namespace detail {

// Empty and NaN sizes draw nothing. Setting fill and fillEnd to one colour turns the box's
// gradient into a flat fill.
void ProfileBox(Rectangle rect, float radius, Color fill, Color border, float borderWidth) {
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {borderWidth, borderWidth, borderWidth, borderWidth};
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(rect, m, true);
}

// Scans the whole list rather than relying on its order. The pointer leads into the caller's
// vector and is null when no match is completed.
const ac::PlayerHistoryMatch* LatestCompletedMatch(const std::vector<ac::PlayerHistoryMatch>& matches) {
    const ac::PlayerHistoryMatch* best = nullptr;
    uint64_t newest = 0;
    for (const ac::PlayerHistoryMatch& m : matches) {
        if (m.state != "completed") continue;
        const uint64_t at = ac::UtcMilliseconds(m.endedAt.empty() ? m.createdAt : m.endedAt);
        // The null test lets the first completed match in even if its time converts to 0. The
        // strict comparison keeps the earlier element when times are equal.
        if (best == nullptr || at > newest) {
            best = &m;
            newest = at;
        }
    }
    return best;
}

// The first test that holds wins, so the order matters: the state comes before any result, and a
// forfeit hides the rank, even rank 1. Ranks of 0 or less are treated as unknown; rank 3 is a
// defeat in a duel and "RANG 3" elsewhere.
std::string Outcome(const ac::PlayerHistoryMatch& m) {
    if (m.state == "cancelled") return Translate("ANNULÉE");
    if (m.state != "completed") return Translate("EN COURS");
    if (m.forfeit) return Translate("FORFAIT");
    if (m.sharedFirst) return Translate("ÉGALITÉ");
    if (m.rank <= 0) return Translate("RANG INDISPONIBLE");
    if (m.rank == 1) return Translate("VICTOIRE");
    if (DuelMode(m.mode)) return Translate("DÉFAITE");
    return Translate("RANG ") + std::to_string(m.rank);
}

// Loss covers every rank from 2 on, in duels and larger matches alike; unknown ranks stay muted
// like unfinished matches.
Color ResultColor(const ac::PlayerHistoryMatch& m) {
    if (m.state != "completed" || m.sharedFirst) return Muted;
    if (m.forfeit) return Loss;
    if (m.rank == 1) return menu_style::Success;
    if (m.rank >= 2) return Loss;
    return Muted;
}

// Just 1 takes the singular, so 0 is written with the plural in every language. Both words must
// bring their own leading space.
std::string Counted(unsigned n, const char* singular, const char* plural) {
    return std::to_string(n) + (n == 1 ? singular : plural);
}

// The sign is always written: 12.34 gives +12.3 and -8 gives -8.0, before the separator is
// adapted.
std::string RatingDeltaText(double delta) {
    char text[40];
    ac::i18n::FormatTranslated(text, sizeof text, "%+.1f Elo", delta);
    // Decimals follow the chosen language: English keeps the point, the others write a comma.
    return ac::i18n::WithDecimalSeparator(text);
}

// Empty for an unranked player and for the top tier, which have no next step to name; DrawRankCard
// relies on that to leave the part out. The minimum is shown without its fraction.
std::string NextTierText(int tier) {
    if (tier < 0 || tier + 1 >= (int)ac::RankedTiers.size()) return {};
    const ac::RankedTier& next = ac::RankedTiers[(size_t)tier + 1];
    return std::string(Translate(next.label)) + Translate(" à ") + std::to_string((int)next.minimumRating) +
           Translate(" Elo");
}

float TierProgress(int tier, double rating) {
    if (tier < 0) return 0.0f;
    // Has to come before the bounds are read: the top tier has no successor, and for a tier that
    // matches the rating this exit keeps tier + 1 inside the table.
    if (rating >= ac::RankedTiers.back().minimumRating) return 1.0f;
    if (rating < ac::RankedTiers.front().minimumRating) return 0.0f;
    const double lower = ac::RankedTiers[(size_t)tier].minimumRating;
    const double upper = ac::RankedTiers[(size_t)tier + 1].minimumRating;
    // The share of the way from this tier's minimum to the next one's. With minimums of 1000 and
    // 1200, a rating of 1050 would give 50 / 200 = 0.25. The clamp keeps the bar within its track
    // if tier and rating disagree.
    return (float)std::clamp((rating - lower) / (upper - lower), 0.0, 1.0);
}

}  // namespace detail

}  // namespace infra::ui
