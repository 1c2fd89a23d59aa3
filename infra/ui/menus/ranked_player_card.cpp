/*
 * Resolves a player's rating into a tier, texts and progress, then paints the card from that
 * result. DrawRankedPlayerCard calls ResolveRankedCardRank first and takes the accent, frame,
 * lines and bar from it, so rank decisions stay out of the drawing code. Names are shortened to
 * the free width beside the portrait before they are drawn. The full and compact forms share one
 * path and differ in margins, sizes, text lines and the background panel.
 */
#include "infra/ui/menus/ranked_player_card.h"

#include <algorithm>
#include <cmath>

#include "application/client/i18n/format.h"
#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
namespace i18n = application::client::i18n;

// Used both to measure and to draw the name; if the two differed, a name judged to fit could
// overrun its width.
constexpr float kNameSpacing = 0.025f;
constexpr const char* kNameEllipsis = "\xE2\x80\xA6";

// UTF-8 bytes after the first of a character lie in 0x80 to 0xBF.
bool Continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

namespace detail {

RankedCardRank ResolveRankedCardRank(const RankedPlayerCardData& card) {
    RankedCardRank out;
    // Needs a known count of zero. An absent count is not unplayed, so the rating can still decide
    // the tier.
    out.unplayed = card.rankedPlayed && *card.rankedPlayed == 0;
    if (!out.unplayed && card.rating && std::isfinite(*card.rating)) {
        out.tier = 0;
        // The last row whose minimum does not exceed the rating wins, which relies on the rows
        // being in ascending order. A finite rating below the first minimum still gets tier 0.
        for (const ac::RankedTier& row : ac::RankedTiers) {
            if (row.minimumRating <= *card.rating) out.tier = row.tier;
        }
    }
    // The override changes the frame alone; accent, texts and progress keep following the rated
    // tier.
    out.frame = card.frameTier ? *card.frameTier : out.tier;
    if (out.tier < 0) {
        out.tierLine = i18n::Translate(out.unplayed ? "Non classé" : "Rang indisponible");
        out.ratingLine = i18n::Translate(out.unplayed ? "Aucune partie classée" : "ELO indisponible");
        out.compactLine = out.tierLine;
        out.caption = i18n::Translate(out.unplayed ? "Termine une partie pour obtenir ton rang."
                                                   : "Les données de classement seront actualisées.");
        return out;
    }
    const double rating = *card.rating;
    // Tier numbers double as indexes into RankedTiers, so each row's tier must equal its position.
    const ac::RankedTier& row = ac::RankedTiers[(size_t)out.tier];
    out.tierLine = i18n::Translate(row.label);
    out.ratingLine = i18n::FormatTranslatedString("%.0f ELO", rating);
    out.compactLine = out.tierLine + "  \xC2\xB7  " + out.ratingLine;
    // The top tier returns here because the code below reads the row after the current one.
    if (out.tier == 9) {
        out.progress = 1.0f;
        out.caption = i18n::Translate("Rang final");
        return out;
    }
    const ac::RankedTier& next = ac::RankedTiers[(size_t)out.tier + 1];
    // With minimums of 1000 and 1200, a rating of 1050 fills 0.25 of the bar and leaves 150 to go.
    // A rating below the first tier's minimum gives a negative share, clamped to 0.
    const double t = (rating - row.minimumRating) / (next.minimumRating - row.minimumRating);
    out.progress = (float)std::clamp(t, 0.0, 1.0);
    // Rounded up so that a missing 0.4 reads as 1 and not as 0 before the tier is reached.
    const long remaining = (long)std::ceil(next.minimumRating - rating);
    out.caption = std::to_string(remaining) + i18n::Translate(" ELO avant ") + i18n::Translate(next.label);
    return out;
}

std::string ShortenRankedName(const std::string& name, float width, float size) {
    if (MeasureMenuText(name.c_str(), size, true, kNameSpacing).x <= width) return name;
    std::string kept = name;
    while (!kept.empty()) {
        // Steps back over continuation bytes to the lead byte, so that a two-byte "é" is removed
        // whole and the text stays valid UTF-8. One character goes per pass, and the ellipsis is
        // measured with the rest.
        size_t end = kept.size() - 1;
        while (end > 0 && Continuation((unsigned char)kept[end])) --end;
        kept.erase(end);
        const std::string trial = kept + kNameEllipsis;
        if (MeasureMenuText(trial.c_str(), size, true, kNameSpacing).x <= width) return trial;
    }
    // Reached when no shortened form fits, or when an empty name does not; the ellipsis is
    // returned even if it is wider than the space.
    return kNameEllipsis;
}

}  // namespace detail

void DrawRankedPlayerCard(Rectangle area, const RankedPlayerCardData& card, float s) {
    const detail::RankedCardRank rank = detail::ResolveRankedCardRank(card);
    const Color accent = RankedTierAccent(rank.tier);
    const bool compact = card.compact;
    if (!compact) {
        DrawAngledPanel(area, 6.0f * s, card.local ? Color{9, 31, 46, 250} : Color{7, 20, 34, 250},
                        Color{7, 19, 33, 250}, card.local ? menu_style::Cyan : menu_style::Frame, s, 0);
    }
    const float p = compact ? 0.0f : 6.0f * s;
    // In a grid cell 118 units high the full card's square is min(106, 96) = 96 units; lower areas
    // shrink it so the frame stays inside the card.
    const float q = compact ? std::min(area.height, 90.0f * s) : std::min(area.height - 12.0f * s, 96.0f * s);
    const float margin = compact ? 0.0f : 12.0f * s;

    const Rectangle square{area.x + p, area.y + p, q, q};
    // The backing plate spans the middle 60 % of the square and the portrait the middle 50 %. The
    // frame uses the whole square and comes last, so it lies over both.
    DrawAngledPanel(Rectangle{square.x + 0.2f * q, square.y + 0.2f * q, 0.6f * q, 0.6f * q}, 0.07f * q,
                    Color{8, 23, 38, 255}, Color{11, 29, 46, 255}, Color{0, 0, 0, 0}, 0.0f, 0);
    DrawRobotPortrait(Rectangle{square.x + 0.25f * q, square.y + 0.25f * q, 0.5f * q, 0.5f * q}, card.loadout);
    DrawRankFrame(square, rank.frame);

    const float x = area.x + p + q + 8.0f * s;
    // Kept at one pixel or more, so a narrow area cannot pass a zero or negative width to the text
    // code.
    const float w = std::max(area.x + area.width - x - margin, 1.0f);
    const float nameSize = (compact ? 29.0f : 24.0f) * s;
    const std::string name = detail::ShortenRankedName(
        card.displayName.empty() ? std::string(i18n::Translate("Nom indisponible")) : card.displayName, w, nameSize);
    DrawMenuText(name.c_str(), Vector2{x, compact ? area.y : area.y + 10.0f * s}, nameSize,
                 card.local && !compact ? menu_style::Cyan : menu_style::White, true, false, kNameSpacing);

    if (compact) {
        DrawMenuTextFitted(rank.compactLine.c_str(), Rectangle{x, area.y + 31.0f * s, w, 23.0f * s}, 21.0f * s,
                           menu_style::White, true);
    } else {
        DrawMenuTextFitted(rank.tierLine.c_str(), Rectangle{x, area.y + 39.0f * s, w, 27.0f * s}, 23.0f * s, accent,
                           true);
        DrawMenuTextFitted(rank.ratingLine.c_str(), Rectangle{x, area.y + 69.0f * s, w, 20.0f * s}, 19.0f * s,
                           menu_style::Text, false);
    }
    if (!card.status.empty()) {
        DrawMenuTextFitted(card.status.c_str(), Rectangle{x, area.y + 92.0f * s, w, 20.0f * s}, 16.0f * s,
                           card.ready ? Color{112, 224, 186, 255} : menu_style::Text, false);
    }
    if (!card.showProgress) return;
    // The full card anchors its bar to the bottom edge: the caption starts 9 units below the bar's
    // top and is 22 high, which leaves 8 of the 39 units free beneath it.
    const Rectangle bar = compact ? Rectangle{x, area.y + 59.0f * s, std::min(w, 230.0f * s), 4.0f * s}
                                  : Rectangle{area.x + 14.0f * s, area.y + area.height - 39.0f * s,
                                              area.width - 28.0f * s, 4.0f * s};
    DrawRectangleRec(bar, menu_style::Frame);
    // Without a tier the empty track and the caption still appear, the caption then explaining why
    // no rank is shown.
    if (rank.tier >= 0 && rank.progress > 0.0f) {
        DrawRectangleRec(Rectangle{bar.x, bar.y, bar.width * rank.progress, bar.height}, accent);
    }
    DrawMenuTextFitted(rank.caption.c_str(), Rectangle{bar.x, bar.y + 9.0f * s, compact ? w : bar.width, 22.0f * s},
                       18.0f * s, menu_style::Text, false);
}

}  // namespace infra::ui
