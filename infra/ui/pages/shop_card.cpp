/*
 * Draws one shop offer as a card and reports whether it was activated in this frame. DrawCard
 * registers the card as a menu control, leaves early if it lies outside the visible area, then
 * paints background, picture, texts and highlight in that order, so later layers cover earlier
 * ones. Pictures come from a poster sheet that loads on first use, with the hub collection sheet
 * and a lock icon as fallbacks. Text goes through Label, which shrinks it to its rectangle; the
 * width estimates elsewhere repeat Label's size factors and must change with them.
 */
#include "infra/ui/pages/shop_card.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "application/i18n.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/files/data_folders.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::shop {

namespace posters {

Texture2D sheet{};
bool attempted = false;

bool EnsureSheet() {
    // The flag is set before the load, so a missing file is tried once and not on every frame;
    // UnloadSheet clears it to allow another try.
    if (!attempted) {
        attempted = true;
        sheet = LoadTexture(DataFile("assets/ui/hub_collection/shop-posters.png").c_str());
        if (sheet.id != 0) {
            // Mipmaps come first because trilinear filtering blends between mipmap levels.
            GenTextureMipmaps(&sheet);
            SetTextureFilter(sheet, TEXTURE_FILTER_TRILINEAR);
        }
    }
    return sheet.id != 0;
}

void UnloadSheet() {
    if (sheet.id != 0) UnloadTexture(sheet);
    // Clearing the handle keeps a second call from unloading the same texture again and lets
    // EnsureSheet load afresh.
    sheet = Texture2D{};
    attempted = false;
}

bool Surface(Rectangle rect, std::string_view artId, bool feature) {
    const Layer* layer = Find(feature ? "feature/" : "surface/", artId);
    // An art without a layer of its own gets the plain astre surface, even when a feature layer
    // was asked for.
    if (layer == nullptr) layer = Find("surface/", "astre");
    if (layer == nullptr || !EnsureSheet()) return false;
    constexpr int kBorder = 8;
    // The nine-patch keeps the 8-pixel corners at their own size and stretches only the parts
    // between them, so one layer serves cards of different sizes.
    const NPatchInfo patch{layer->source, kBorder, kBorder, kBorder, kBorder, NPATCH_NINE_PATCH};
    DrawTextureNPatch(sheet, patch, rect, Vector2{0, 0}, 0.0f, WHITE);
    return true;
}

bool DrawPortrait(const Layer& layer, Rectangle box, Rectangle clip) {
    const Rectangle region = layer.source;
    const float inset = layer.inset;
    // Fits the region without its inset margin into the box, so the margin may stick out. A region
    // of 220 × 320 with inset 10 in a box of 100 × 150 gives t = 0.5 and a picture of 110 × 160, 5
    // beyond the box on each side.
    const float t = std::min(box.width / (region.width - 2 * inset), box.height / (region.height - 2 * inset));
    // Written as a negation so that a NaN scale is refused along with zero and negative ones; t is
    // a divisor below.
    if (!(t > 0.0f)) return false;
    const Rectangle art{box.x + 0.5f * (box.width - region.width * t), box.y + 0.5f * (box.height - region.height * t),
                        region.width * t, region.height * t};
    const Rectangle dest = GetCollisionRec(art, clip);
    // A picture wholly outside the clip counts as handled, since there is nothing to paint.
    if (dest.width <= 0.0f || dest.height <= 0.0f) return true;
    // Crops by shrinking the source with the destination, so no scissor is needed: at t = 0.5, 10
    // pixels cut on the left move the source 20 sheet pixels to the right.
    const Rectangle source{region.x + (dest.x - art.x) / t, region.y + (dest.y - art.y) / t, dest.width / t,
                           dest.height / t};
    DrawTexturePro(sheet, source, dest, Vector2{0, 0}, 0.0f, WHITE);
    return true;
}

}  // namespace posters

namespace {

using application::client::i18n::Translate;

constexpr Color kFocusOutline{255, 242, 220, 255};
constexpr Color kHoverOutline{255, 225, 160, 255};

// The right and bottom edges are excluded, so a point on the border of two touching rectangles
// belongs to one of them only.
bool Inside(Vector2 p, Rectangle r) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height; }

Modifier Outline(Color colour, float width, float radius) {
    Modifier m;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = colour;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

void DrawCardArt(std::string_view art, Rectangle box, Rectangle clip) {
    // EnsureSheet has to succeed before DrawPortrait, which draws from the sheet without checking
    // it. If either test fails, the hub collection picture is tried next.
    if (const posters::Layer* portrait = posters::Find("portrait/", art); portrait != nullptr && posters::EnsureSheet()) {
        posters::DrawPortrait(*portrait, box, clip);
        return;
    }
    if (const HubItemRegion* region = FindHubItemRegion(art); region != nullptr && EnsureHubCollectionSheet()) {
        const Rectangle r = region->source;
        const float k = std::min(box.width / r.width, box.height / r.height);
        const Rectangle dest{box.x + 0.5f * (box.width - r.width * k), box.y + 0.5f * (box.height - r.height * k),
                             r.width * k, r.height * k};
        DrawTexturePro(hubCollectionSheet, r, dest, Vector2{0, 0}, 0.0f, WHITE);
        return;
    }
    DrawMenuIcon(MenuIcon::Lock, Rectangle{box.x + 0.5f * box.width - 11, box.y + 0.5f * box.height - 11, 22, 22},
                 Quiet);
}

Color AccentFor(std::string_view art) {
    if (art == "nacre") return Color{198, 238, 226, 255};
    if (art == "tison") return Color{255, 210, 150, 255};
    return Color{255, 225, 160, 255};
}

// Up to two lines of words, each line at most maxWidth wide; the rest is dropped.
std::vector<std::string> DescriptionLines(const std::string& text, float size, float maxWidth) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (lines.size() < 2 && at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        // The first word is taken unmeasured, so the loop always moves on; a single word wider
        // than maxWidth gets its own line and Label shrinks it later.
        while (end < text.size()) {
            size_t next = text.find(' ', end + 1);
            if (next == std::string::npos) next = text.size();
            const std::string candidate = text.substr(at, next - at);
            // 1.172 is Label's factor for regular text, so the wrap is measured at the size that
            // will be drawn.
            if (MeasureMenuText(candidate.c_str(), 1.172f * size, false, 0.0f).x > maxWidth) break;
            end = next;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

void DrawHeroAndFeaturedTexts(const application::client::ShopOfferView& offer, Rectangle card, Card style,
                              std::string_view art, const Badge& badge, float screenWidth) {
    const float W = screenWidth;
    const float w = card.width, h = card.height, x = card.x, y = card.y;
    const bool hero = style == Card::Hero;
    const bool narrow = W <= 600;
    float left = 0, tw = 0, titleSize = 0, descSize = 0, lineHeight = 0;
    if (hero) {
        left = x + std::clamp(0.025f * W, 15.0f, 44.0f);
        tw = 0.43f * w;
        titleSize = W <= 600 ? std::clamp(0.11f * W, 42.0f, 59.0f) : W <= 830 ? 50.0f : std::clamp(0.066f * W, 62.0f, 104.0f);
        descSize = W <= 600 ? 11.0f : W <= 830 ? 12.0f : std::clamp(0.01f * W, 12.0f, 15.0f);
        lineHeight = 0.97f * titleSize;
    } else if (narrow) {
        left = x + 10;
        titleSize = 26;
        lineHeight = 25.22f;
        tw = 0.49f * w;
    } else {
        left = x + std::clamp(0.017f * W, 14.0f, 29.0f);
        titleSize = std::clamp(0.03f * W, 29.0f, 49.0f);
        descSize = std::clamp(0.01f * W, 12.0f, 15.0f);
        lineHeight = 0.97f * titleSize;
        tw = 0.49f * w;
    }
    std::string description;
    if (hero) {
        description = Translate(offer.description.c_str());
        if (description.empty() && art == "astre") {
            description = Translate("Une armure indigo et or aux ailes mécaniques articulées.");
        }
    }
    // Room for two lines is kept even if the description wraps to one. Only the hero card has a
    // description, so the narrow featured card can leave descSize at 0.
    const float descBlock = description.empty() ? 0.0f : 2 * 1.45f * descSize;
    float B = 0, S = 0, m = 15, gap = 4;
    bool slashes = true;
    if (hero) {
        B = lineHeight + 33 + descBlock;
        const float A = narrow ? y + 0.43f * h : y + 0.5f * h;
        S = A - 0.56f * B;
        gap = 9;
    } else if (narrow) {
        B = lineHeight + 19;
        S = y + 0.33f * h - 0.5f * B;
        m = 11;
        slashes = false;
    } else {
        B = lineHeight + 23;
        S = y + 0.5f * h - 0.63f * B;
    }
    const Color accent = AccentFor(art);
    float kindShift = 0;
    // Three slanted strokes end 11 to the right of left; the shift of 21 then keeps the label
    // clear of them.
    if (slashes) {
        for (float i : {0.0f, 4.0f, 8.0f}) {
            DrawUiLine(Vector2{left + i, S + 0.68f * m}, Vector2{left + i + 3, S + 0.26f * m}, 1.6f, accent);
        }
        kindShift = 21;
    }
    Label(CardLabel(offer), Rectangle{left + kindShift, S, tw - kindShift, m}, 0.8f * m, accent, false, 0.0f);
    const std::string title = Translate(offer.name.c_str());
    Label(title.c_str(), Rectangle{left, S + m + gap, tw, lineHeight}, titleSize, Ivory, true, -0.024f);
    if (!description.empty()) {
        const float descLine = 1.45f * descSize;
        const float maxWidth = std::min(16.2f * descSize, tw);
        float ly = S + m + 18 + lineHeight;
        for (const std::string& line : DescriptionLines(description, descSize, maxWidth)) {
            Label(line.c_str(), Rectangle{left, ly, maxWidth, descLine}, descSize, Color{238, 228, 230, 255}, false, 0.0f);
            ly += descLine;
        }
    }

    // Price row.
    float R = 0, H = 22, P = 18, O = 20, Q = 25.52f;
    // R is the margin under the row, H its height and O the badge's text size. P and Q follow from
    // O: P is the credit mark's 0.9 × O and Q is Label's bold 1.276 × O, so 20 gives 18 and 25.52.
    // Change them together or the badge width no longer matches what DrawBadge paints.
    if (!hero && narrow) {
        R = 7, P = 14.4f, O = 16, Q = 20.416f;
    } else if (!hero) {
        R = 12;
    } else if (narrow) {
        R = 14, H = 27;
    } else {
        R = std::clamp(0.017f * W, 14.0f, 25.0f), H = 34;
    }
    // The cap of 0.46 of the card leaves the hero's button some room; a longer badge text is
    // shrunk by Label.
    const float bw = std::min(0.46f * w, BadgeWidth(badge, P, Q));
    const float ry = y + h - R - H;
    DrawBadge(badge, Rectangle{left, ry, bw, H}, O);
    if (!hero) {
        const float c = std::clamp(0.016f * W, 15.0f, 28.0f);
        DrawUiChevron(Rectangle{x + w - c - 7, ry + 7, 5, 8}, true, Ivory, 1.5f);
        return;
    }
    const char* discover = Translate("Découvrir");
    const float bx = left + bw + (narrow ? 8.0f : 12.0f);
    // The text is measured at 1.276 times the label size used below, 13 or 16, and the width is
    // cut so that the button ends at least 6 before the card's right edge.
    const float bwidth = std::min((narrow ? 30.0f : 41.0f) + MeasureMenuText(discover, narrow ? 16.588f : 20.416f, true, 0.0f).x,
                                  x + w - bx - 6);
    Modifier button = Outline(Color{232, 201, 145, 255}, 1, 3);
    button.fill = button.fillEnd = Color{38, 33, 44, 128};
    DrawSdfBox(Rectangle{bx, ry, bwidth, H}, button, false);
    Label(discover, Rectangle{bx + 9, ry, std::max(bwidth - 29, 1.0f), H}, narrow ? 13.0f : 16.0f,
          Color{255, 240, 212, 255}, true, 0.0f);
    DrawUiChevron(Rectangle{bx + bwidth - 17, ry + 0.5f * H - 4, 5, 8}, true, Ivory, 1.5f);
}

}  // namespace

std::string GroupDigits(int value) {
    std::string digits = std::to_string(value);
    // Skipping the sign keeps -123 from becoming "- 123".
    const size_t first = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    // Working from the right keeps the remaining insert positions valid: 1234567 is split at 4,
    // then at 1.
    for (size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, 1, ' ');
    return digits;
}

Badge OfferBadge(const application::client::ShopOfferView& offer) {
    if (offer.owned) return Badge{Translate("Possédé"), true};
    return Badge{GroupDigits(offer.price), false};
}

float BadgeWidth(const Badge& badge, float base, float measure) {
    // The 6 is the gap DrawBadge leaves after the credit mark; measure should be the final drawn
    // size, with Label's bold factor already applied.
    const float text = MeasureMenuText(badge.text.c_str(), measure, true, 0.0f).x;
    return (badge.owned ? 16.0f : base) + text + 6;
}

void Label(const char* text, Rectangle rect, float size, Color color, bool bold, float spacing) {
    if (text == nullptr || text[0] == '\0' || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    size *= bold ? 1.276f : 1.172f;
    const float measured = MeasureMenuText(text, size, bold, spacing).x;
    // Shrinks in proportion: bold size 20 becomes 25.52, and a text measured 200 wide in a
    // rectangle of 100 is drawn at 12.76. The width is above zero here, so a measured width above
    // it is a valid divisor.
    if (measured > rect.width) size *= rect.width / measured;
    // Must stay a named object: a temporary would end before DrawMenuText runs.
    const infra::ui::detail::FittedBoxScope fitted(rect);
    DrawMenuText(text, Vector2{rect.x, rect.y + (rect.height - size) * 0.5f}, size, color, bold, false, spacing);
}

namespace detail {

bool BadgeShowsCheck(const Badge& badge, Rectangle rect, float size) { return badge.owned && rect.width >= 29 + 0.9f * size; }

Rectangle GridArtBox(Rectangle card, float posterHeight, std::string_view art) {
    const float inner = card.width - 2;
    // For a card 202 wide, inner is 200: launcher art gets 164 and other art 186, both centred.
    const float width = art.starts_with("launcher-") ? inner * 0.82f : inner - 14;
    return Rectangle{card.x + 1 + 0.5f * (inner - width), card.y + 1 + 4.5f, width, posterHeight - 9};
}

}  // namespace detail

void DrawBadge(const Badge& badge, Rectangle r, float size) {
    const float e = 0.9f * size;
    if (detail::BadgeShowsCheck(badge, r, size)) {
        const float mid = r.y + 0.5f * r.height;
        DrawUiLine(Vector2{r.x, mid}, Vector2{r.x + 3.5f, mid + 4}, 1.7f, OwnedInk);
        DrawUiLine(Vector2{r.x + 3.5f, mid + 4}, Vector2{r.x + 11, mid - 4}, 1.7f, OwnedInk);
        // The check mark is 11 wide, so the text starts 5 after it. The rectangle is a copy, and
        // the caller's stays as it was.
        r.x += 16;
        r.width -= 16;
    }
    if (badge.owned) {
        Label(badge.text.c_str(), r, size, OwnedInk, true, 0.0f);
        return;
    }
    DrawHubMark(kCreditMark, Rectangle{r.x, r.y + (r.height - e) * 0.5f, e, e}, WHITE);
    Label(badge.text.c_str(), Rectangle{r.x + e + 6, r.y, r.width - e - 6, r.height}, size, PriceInk, true, 0.0f);
}

bool DrawCard(const application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
              Rectangle card, Card style, float posterHeight, const std::string& selectedId, Interaction& interaction,
              bool interactive) {
    // 1. Registration, taking the focus back after the detail closed.
    const bool live = interactive && interaction.checkout_offer_id.empty();
    MenuInteraction& menu = MenuInteractionState();
    // Puts the focus on the index this card is about to take, so it must run before
    // RegisterMenuControl. The same offer can stand in a featured place and in the grid;
    // opened_from_featured picks the card that was used, and clearing the flag lets only one card
    // claim the focus.
    if (live && interaction.focus_return && selectedId == offer.id &&
        interaction.opened_from_featured == (style != Card::Grid)) {
        menu.focusIndex = menu.controlCount;
        menu.focusShown = false;
        interaction.focus_return = false;
    }
    // Registered before culling, so scrolling a card out of view does not shift the indices of the
    // controls after it.
    const int control = RegisterMenuControl(card, live, false);

    // 2. Culling by the recorded scissor.
    const FrameContext& frame = GetFrameContext();
    // A culled card answers false at once, so it cannot be activated while fully out of view, even
    // if it holds the focus.
    if (frame.visibleActive && !CheckCollisionRecs(card, frame.visible)) return false;

    // 3. Hover.
    const Rectangle hit = ClippedWidgetRect(card);
    const bool hovered = live && hit.width > 0.0f && hit.height > 0.0f && Inside(frame.position, hit);
    const bool focused = live && MenuControlFocused(control);

    // 4. Texts.
    const std::string art = ArtForOffer(offer);
    const Badge badge = OfferBadge(offer);
    const float W = static_cast<float>(view.screenWidth);
    const bool narrow = W <= 600;

    // 5. Background and art box.
    const float x = card.x, y = card.y, w = card.width, h = card.height;
    Rectangle box{}, clip{};
    if (style == Card::Grid) {
        Modifier back = Outline(Color{70, 86, 93, 255}, 1, 7);
        back.fill = Color{37, 50, 58, 255};
        back.fillEnd = Color{27, 37, 43, 255};
        back.gradientAngle = 145;
        DrawSdfBox(card, back, false);
        // The result can be ignored, as the gradient box already painted serves as background
        // without the sheet.
        posters::Surface(Rectangle{x + 1, y + 1, w - 2, posterHeight}, art, false);
        box = detail::GridArtBox(card, posterHeight, art);
        clip = Rectangle{x + 1, y + 1, w - 2, posterHeight};
    } else {
        if (!posters::Surface(card, art, true)) {
            Modifier flat;
            flat.fill = flat.fillEnd = OfferFinish(offer).shade;
            flat.radii = {7, 7, 7, 7};
            DrawSdfBox(card, flat, false);
        }
        box = style == Card::Hero ? Rectangle{x + 0.36f * w, y + 0.02f * h, 0.64f * w, 0.96f * h}
                                  : Rectangle{x + 0.46f * w, y + 0.03f * h, 0.51f * w, 0.94f * h};
        clip = Rectangle{x + 1, y + 1, w - 2, h - 2};
    }
    // Only the picture's box is raised; the clip is already set, so a lifted portrait is still cut
    // at the card's edge.
    if (hovered && !view.reduceMenuMotion) box.y -= 2;

    // 6. Art.
    DrawCardArt(art, box, clip);

    // 7 and 8. Texts.
    if (style == Card::Grid) {
        const float pad = narrow ? 9.0f : 15.0f;
        const float left = x + 1 + pad, tw = w - 2 - 2 * pad, y0 = y + 1 + posterHeight + pad;
        Label(CardLabel(offer), Rectangle{left, y0, tw, 13.2f}, 11, Color{186, 200, 203, 255}, false, 0.0f);
        const float f = narrow ? 20.0f : std::clamp(0.016f * W, 20.0f, 25.0f);
        const float ty = y0 + 13.2f + (narrow ? 2.0f : 4.0f);
        // As in the price row of the larger cards, the two numbers are 0.9 and 1.276 times the
        // badge size: 15 gives 13.5 and 19.14, 17 gives 15.3 and 21.692. The cap leaves the title
        // at least 0.47 of tw, less the gap of 6.
        const float bw = std::min(0.53f * tw, BadgeWidth(badge, narrow ? 13.5f : 15.3f, narrow ? 19.14f : 21.692f));
        const std::string title = Translate(offer.name.c_str());
        Label(title.c_str(), Rectangle{left, ty, tw - bw - 6, f}, f, Ivory, true, -0.011f);
        DrawBadge(badge, Rectangle{left + tw - bw, ty, bw, f}, narrow ? 15.0f : 17.0f);
    } else {
        DrawHeroAndFeaturedTexts(offer, card, style, art, badge, W);
    }

    // 10. Highlight.
    if (focused) {
        // Focus wins over hover, so a card never shows both outlines.
        DrawSdfBox(card, Outline(kFocusOutline, 2, 7), false);
    } else if (hovered) {
        DrawSdfBox(card, Outline(kHoverOutline, 1, 7), false);
    }

    // 11. Activation.
    if (!live) return false;
    if (IsWidgetClicked(card) || MenuControlAccepted(control)) {
        PlayUiClick();
        return true;
    }
    return false;
}

}  // namespace infra::ui::shop
