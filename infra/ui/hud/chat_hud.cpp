/*
 * Draws the chat either as a few fading-free lines over the game or as a window with history,
 * scrollbar and input field. Each frame a plan function first lays out the messages and computes
 * positions from the screen size, then the drawing functions follow that plan. The wrapped lines
 * live in one file-wide cache whose entries have the same indices as the chat's messages. Planning
 * must therefore come before drawing, with the same chat state, since the drawing code reads the
 * cache directly.
 */
#include "infra/ui/hud/chat_hud.h"

#include <algorithm>
#include <cmath>

#include "application/i18n.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/hud/hud_status.h"

namespace infra::ui {

namespace {

using application::client::ChatViewState;
using application::client::i18n::Translate;
using detail::ChatLayoutEntry;

constexpr float kLineSize = 15.0f;
constexpr float kLinePitch = 19.0f;
constexpr size_t kClosedMessages = 10;
constexpr size_t kOpenMessages = 32;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr Color kOwnColor{168, 230, 206, 255};
constexpr Color kSenderColors[4] = {
    {142, 189, 240, 255}, {235, 159, 148, 255}, {193, 175, 230, 255}, {232, 202, 147, 255}};
constexpr Color kMessageText{222, 230, 242, 255};
constexpr Color kSecondary{143, 164, 193, 255};

struct ChatLayoutCache {
    // A negative start value keeps the first real layout from matching the cache by accident.
    float width = -1.0f;
    bool open = false;
    uint64_t maxLines = 0;
    std::vector<ChatLayoutEntry> entries;
    // Goes up by one for each message laid out anew, not for each call.
    uint64_t computed = 0;
};
ChatLayoutCache cache;

float Width(const std::string& text) { return MeasureUiText(text.c_str(), kLineSize).x; }

// The length of the code point starting at `at`: its lead byte and the continuation bytes after it.
size_t CodePointLength(std::string_view text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

// The text must not be empty, since size() - 1 would wrap around. Continuation bytes are stepped
// over backwards: "aé" holds 3 bytes, the cut moves from 2 to 1, and "a" remains.
void DropLastCodePoint(std::string& text) {
    size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

Color SenderColor(int slot, int localPlayer) {
    if (slot == localPlayer) return kOwnColor;
    // The cast to unsigned keeps the index within 0 to 3 for a negative slot too; slot 5 takes
    // colour 1.
    return kSenderColors[static_cast<unsigned>(slot) & 3u];
}

Modifier Box(Color fill, Color fillEnd, Color border, float borderWidth, float radius) {
    Modifier m;
    m.fill = fill;
    m.fillEnd = fillEnd;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {borderWidth, borderWidth, borderWidth, borderWidth};
    m.radii = {radius, radius, radius, radius};
    return m;
}

void DrawClosed(const ChatViewState& chat, int localPlayer, bool debugOverlayShown, bool lobby) {
    // Planning also fills the cache that the loop below reads, so it has to run before any entry
    // is used.
    const detail::ChatClosedPlan plan = detail::PlanClosedChat(
        chat, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()), debugOverlayShown);
    const auto& entries = cache.entries;
    if (lobby) {
        const Color ink{10, 15, 26, 255};
        DrawSdfBox(Rectangle{plan.x - 8.0f, plan.top - 6.0f, plan.width + 16.0f, plan.base - plan.top + 12.0f},
                   Box(ink, ink, Color{}, 0.0f, 8.0f), false);
    }
    float y = plan.top;
    for (size_t i = plan.first; i < entries.size(); ++i) {
        const Color color = Fade(SenderColor(chat.entries[i].slot, localPlayer), 0.95f);
        for (const std::string& line : entries[i].lines) {
            DrawUiText(line.c_str(), Vector2{plan.x + 1.0f, y + 1.0f}, kLineSize, Color{5, 9, 17, 190});
            DrawUiText(line.c_str(), Vector2{plan.x, y}, kLineSize, color);
            y += kLinePitch;
        }
        // This gap is the 3 pixels that the closed layout adds to each entry's height. Both must
        // change together, or the last line no longer ends at plan.base.
        y += 3.0f;
    }
}

void DrawHeader(const Rectangle& window, bool history) {
    const float X = window.x;
    const float T = window.y;
    const float w = window.width;
    const Color icon{143, 164, 193, 255};
    DrawSdfBox(Rectangle{X + 20.0f, T + 21.0f, 18.0f, 13.0f}, Box(Color{}, Color{}, icon, 1.2f, 2.0f), false);
    DrawUiLine(Vector2{X + 25.0f, T + 34.0f}, Vector2{X + 22.0f, T + 38.0f}, 1.2f, icon);
    DrawUiText(Translate("Chat"), Vector2{X + 50.0f, T + 16.0f}, 21.0f, Color{240, 242, 248, 255});
    const Rectangle pill{X + w - 102.0f, T + 16.0f, 82.0f, 26.0f};
    const Color pillFill{49, 84, 79, 75};
    DrawSdfBox(pill, Box(pillFill, pillFill, Color{}, 0.0f, 13.0f), false);
    // The dot is a direct raylib shape, so the batch is ended first to put it on top of the pill.
    EndHudBatch();
    DrawCircleV(Vector2{pill.x + 15.0f, pill.y + 13.0f}, 3.0f, kOwnColor);
    DrawUiText(Translate("Serveur"), Vector2{pill.x + 26.0f, pill.y + 6.0f}, 12.0f, Color{186, 216, 211, 255});
    if (history) DrawUiText(Translate("Historique"), Vector2{X + w - 179.0f, T + 23.0f}, 12.0f, kSecondary);
    EndHudBatch();
    DrawRectangleGradientH(static_cast<int>(X + 20.0f), static_cast<int>(T + 54.0f), static_cast<int>(w - 40.0f), 1,
                           Color{132, 165, 205, 55}, Color{132, 165, 205, 10});
}

void DrawList(const ChatViewState& chat, const detail::ChatOpenPlan& plan, int localPlayer) {
    const float X = plan.window.x;
    const float top = plan.list.y;
    const auto& backend = ScrollFadeBackend();
    // Capturing is worth it only if the list has a width, at least one edge fades and a backend is
    // installed; otherwise slot stays -1 and the list is drawn with hard edges.
    const bool fade = plan.list.width > 0.0f && (plan.fades.start > 0.0f || plan.fades.end > 0.0f) && backend.capture;
    // Ends the batch before the clip changes, so that header drawing is not cut to the list area.
    EndHudBatch();
    const int slot = fade ? backend.capture(plan.list, ScrollAxis::Vertical, plan.fades) : -1;
    BeginScissorMode(static_cast<int>(plan.list.x), static_cast<int>(plan.list.y), static_cast<int>(plan.list.width),
                     static_cast<int>(plan.list.height));
    if (plan.shown == 0) {
        DrawUiText(Translate("Aucun message pour l’instant."), Vector2{X + 20.0f, top + 6.0f}, 14.0f, kSecondary);
    }
    float y = top;
    for (size_t i = plan.first; i < plan.first + plan.shown; ++i) {
        const ChatLayoutEntry& entry = cache.entries[i];
        const Color sender = SenderColor(chat.entries[i].slot, localPlayer);
        DrawSdfBox(Rectangle{X + 20.0f, y + 1.0f, 28.0f, 28.0f},
                   Box(Fade(sender, 0.13f), Fade(sender, 0.13f), Fade(sender, 0.18f), 1.0f, 8.0f), false);
        const float initial = MeasureUiText(entry.initial.c_str(), 13.0f).x;
        // Centres the initial in its 28-pixel tile: a glyph 8 wide starts 10 from the tile's left
        // edge.
        DrawUiText(entry.initial.c_str(), Vector2{X + 20.0f + (28.0f - initial) * 0.5f, y + 8.0f}, 13.0f, sender);
        DrawUiText(HudDisplayText(entry.name).c_str(), Vector2{X + 64.0f, y}, 13.0f, sender);
        for (size_t k = 0; k < entry.lines.size(); ++k) {
            DrawUiText(entry.lines[k].c_str(), Vector2{X + 64.0f, y + 20.0f + kLinePitch * static_cast<float>(k)},
                       kLineSize, kMessageText);
        }
        y += entry.height;
    }
    // Batched rows have to go out while the scissor is still on. The fade is finished only after
    // that, once the clip is gone, and only for a slot that capture really gave.
    EndHudBatch();
    EndScissorMode();
    if (slot >= 0 && backend.finish) backend.finish(slot, plan.fades);
}

void DrawInput(const ChatViewState& chat, const detail::ChatOpenPlan& plan) {
    const float X = plan.window.x;
    const float w = plan.window.width;
    const float B = plan.inputTop;
    Modifier box = Box(Color{38, 51, 72, 130}, Color{24, 33, 49, 90}, Color{132, 165, 205, 40}, 1.0f, 10.0f);
    box.gradientAngle = 20.0f;
    DrawSdfBox(Rectangle{X + 16.0f, B, w - 32.0f, 42.0f}, box, false);
    const std::string input = HudDisplayText(chat.inputText);
    const float textWidth = Width(input);
    // Shifts long input left so that its end and the caret stay in view. With a window width of
    // 460, 400 pixels are usable; text 450 wide gives 450 + 4 - 400 = 54, which puts the caret at
    // X + 427, inside the clip that ends at X + 432. Short text gives 0 and stays at the left.
    const float overflow = std::max(textWidth + 4.0f - (w - 60.0f), 0.0f);
    EndHudBatch();
    BeginScissorMode(static_cast<int>(X + 28.0f), static_cast<int>(B + 8.0f), static_cast<int>(w - 56.0f), 26);
    const Vector2 at{X + 30.0f - overflow, B + 12.0f};
    if (input.empty()) {
        DrawUiText(Translate("Écrire un message…"), at, kLineSize, Color{132, 148, 172, 255});
    } else {
        DrawUiText(input.c_str(), at, kLineSize, Color{237, 241, 247, 255});
    }
    // The text must be drawn under the scissor and before the caret, which is a direct raylib
    // rectangle.
    EndHudBatch();
    if (detail::ChatCaretVisible(GetTime())) {
        DrawRectangleRec(Rectangle{at.x + textWidth + 1.0f, B + 13.0f, 1.0f, 16.0f}, Color{168, 230, 206, 230});
    }
    EndScissorMode();
    if (!chat.notice.empty()) {
        DrawUiText(HudDisplayText(chat.notice).c_str(), Vector2{X + 18.0f, B + 51.0f}, 12.0f,
                   Color{241, 157, 148, 255});
    }
}

void DrawOpen(const ChatViewState& chat, int localPlayer, bool debugOverlayShown, bool lobby) {
    const detail::ChatOpenPlan plan = detail::PlanOpenChat(
        chat, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()), debugOverlayShown);
    Modifier window = Box(Color{31, 44, 65, static_cast<unsigned char>(lobby ? 255 : 145)},
                          Color{10, 15, 26, static_cast<unsigned char>(lobby ? 255 : 70)}, Color{139, 166, 204, 28},
                          1.0f, 14.0f);
    window.gradientAngle = 30.0f;
    window.shadow = Color{0, 0, 0, 28};
    window.shadowRadius = 12.0f;
    window.shadowOffset = Vector2{0.0f, 5.0f};
    DrawSdfBox(plan.window, window, false);
    // Any scroll away from the newest message turns on the history label.
    DrawHeader(plan.window, chat.scroll != 0);
    DrawList(chat, plan, localPlayer);
    if (plan.scrollbar) {
        DrawRectangleRounded(plan.track, 1.0f, 4, Color{132, 165, 205, 18});
        DrawRectangleRounded(plan.thumb, 1.0f, 4, Color{132, 165, 205, 95});
    }
    DrawInput(chat, plan);
}

}  // namespace

namespace detail {

// Adds one code point at a time and measures the whole line after each, so a multi-byte character
// is never split. Breaks go to the last space when there is one, and otherwise just before the
// code point that overflowed. Empty text gives no lines.
std::vector<std::string> WrapChatText(std::string_view text, float width) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size();) {
        const size_t length = CodePointLength(text, at);
        line.append(text.substr(at, length));
        at += length;
        // A line of a single code point is accepted even when it is too wide; this guarantees
        // progress at very small widths.
        if (line.size() <= length || Width(line) <= width) continue;
        const size_t space = line.rfind(' ');
        // If "hello wor" overflows, the space at 5 emits "hello" and keeps " wor", trimmed to
        // "wor" below. A space at index 0 does not count, as it would emit an empty line. With
        // "abcdef" and no space, "abcde" is emitted and "f" is kept.
        const size_t emitted = space != std::string::npos && space >= 1 ? space : line.size() - length;
        lines.push_back(line.substr(0, emitted));
        line.erase(0, emitted);
        line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Lays out every message for the given width and returns a reference to the shared cache, so the
// next call can overwrite what the caller holds. A maxLines of 0 means no limit.
const std::vector<ChatLayoutEntry>& PrepareChatLayout(const ChatViewState& chat, float width, uint64_t maxLines) {
    // Compared before the new settings are stored. Any change of width, mode or limit invalidates
    // all entries at once.
    const bool valid = width == cache.width && chat.open == cache.open && maxLines == cache.maxLines;
    cache.width = width;
    cache.open = chat.open;
    cache.maxLines = maxLines;
    cache.entries.resize(chat.entries.size());
    for (size_t i = 0; i < chat.entries.size(); ++i) {
        const application::client::ChatEntry& message = chat.entries[i];
        ChatLayoutEntry& entry = cache.entries[i];
        // Entries are matched by index, not by identity: when the oldest message drops out and the
        // rest move up, the moved ones are laid out again wherever name or text differs.
        if (valid && entry.name == message.name && entry.text == message.text) continue;
        ++cache.computed;
        entry.name = message.name;
        entry.text = message.text;
        // Takes the whole first code point, as cutting one byte from a name such as "Émile" would
        // leave invalid UTF-8.
        entry.initial = entry.name.empty() ? std::string() : entry.name.substr(0, CodePointLength(entry.name, 0));
        // Names and texts come from the network: a control character in them
        // is drawn as a space, so a line feed cannot spill over other lines.
        entry.initial = HudDisplayText(entry.initial);
        const std::string shown =
            HudDisplayText(chat.open ? message.text : message.name + " : " + message.text);
        entry.lines = WrapChatText(shown, width);
        // The last permitted line loses code points until it fits together with the ellipsis. If
        // nothing fits, the ellipsis stands alone.
        if (maxLines > 0 && entry.lines.size() > maxLines) {
            entry.lines.resize(maxLines);
            std::string& last = entry.lines.back();
            const std::string ellipsis(kEllipsis);
            while (!last.empty() && Width(last + ellipsis) > width) DropLastCodePoint(last);
            last += ellipsis;
        }
        // The open view adds 28 for the name row, 20 of it above the text, and the gap below. Two
        // lines make 66 pixels open and 41 closed.
        entry.height = static_cast<float>(entry.lines.size()) * kLinePitch + (chat.open ? 28.0f : 3.0f);
    }
    return cache.entries;
}

uint64_t ChatLayoutsComputed() { return cache.computed; }

// Stacks up to ten of the newest messages upwards from a base 84 pixels above the screen's bottom.
ChatClosedPlan PlanClosedChat(const ChatViewState& chat, float screenWidth, float screenHeight,
                              bool debugOverlayShown) {
    ChatClosedPlan plan;
    plan.width = std::min(screenWidth * 0.55f, 430.0f);
    plan.x = debugOverlayShown ? screenWidth - plan.width - 20.0f : 20.0f;
    plan.base = screenHeight - 84.0f;
    const size_t count = chat.entries.size();
    const size_t shown = std::min(count, kClosedMessages);
    plan.first = count - shown;
    plan.top = plan.base;
    // Returning here also avoids a division by zero in the next step.
    if (shown == 0) return plan;
    const float perMessage = std::max(plan.base - 48.0f, kLinePitch) / static_cast<float>(shown);
    // Shares the height between the messages and allows one or two lines each. Ten messages on a
    // 1080-pixel screen have 94.8 each, which clamps to 2; on a 480-pixel screen they have 34.8,
    // and (34.8 - 3) / 19 rounds down to 1.
    plan.lineLimit = static_cast<uint64_t>(std::clamp(std::floor((perMessage - 3.0f) / kLinePitch), 1.0f, 2.0f));
    const auto& entries = PrepareChatLayout(chat, plan.width, plan.lineLimit);
    for (size_t i = plan.first; i < count; ++i) plan.top -= entries[i].height;
    return plan;
}

// Fits the messages to a height budget, walking from the scroll position towards older ones, and
// then sizes the window around them. Its bottom stays 84 pixels above the screen's bottom, so more
// messages make it grow upwards.
ChatOpenPlan PlanOpenChat(const ChatViewState& chat, float screenWidth, float screenHeight, bool debugOverlayShown) {
    ChatOpenPlan plan;
    const float w = std::min(screenWidth - 40.0f, 460.0f);
    const float X = debugOverlayShown ? screenWidth - w - 20.0f : 20.0f;
    plan.reserve = chat.notice.empty() ? 128.0f : 152.0f;
    // Caps the window at three quarters of the screen or 392 pixels: without a notice, a
    // 1080-pixel screen leaves 264 for the list and a 480-pixel one 232.
    plan.budget = screenHeight * 0.75f < 392.0f ? std::max(screenHeight * 0.75f - plan.reserve, 30.0f)
                                                : 392.0f - plan.reserve;
    const auto& entries = PrepareChatLayout(chat, w - 90.0f, 0);

    const size_t count = entries.size();
    // One past the newest visible message. Scroll counts messages, and limiting it to count keeps
    // the subtraction from wrapping.
    const size_t newest = count - static_cast<size_t>(std::min<uint64_t>(chat.scroll, count));
    float sum = 0.0f;
    size_t first = newest;
    while (first > 0 && plan.shown < kOpenMessages) {
        const float height = entries[first - 1].height;
        // The first message is taken even if it exceeds the budget, and then counts only as the
        // budget, so an oversized one still shows.
        if (plan.shown > 0 && sum + height > plan.budget) break;
        sum += std::min(plan.budget, height);
        --first;
        ++plan.shown;
    }
    plan.first = first;
    const float P = std::max(sum + plan.reserve, 176.0f);
    const float T = (screenHeight - 84.0f) - P;
    plan.window = Rectangle{X, T, w, P};
    // The list starts 66 below the window's top and ends 4 above the input field, with or without
    // a notice, because reserve and inputTop both move by 24.
    plan.list = Rectangle{X + 14.0f, T + 66.0f, w - 28.0f, std::max(P - plan.reserve, 30.0f)};

    const float F = std::min(plan.list.height * 0.25f, 16.0f);
    const float above = first > 0 ? entries[first - 1].height : 0.0f;
    float below = newest < count ? entries[newest].height : 0.0f;
    // A lone message taller than the list is cut at the bottom, so its hidden part counts as
    // content below and gets a fade.
    if (plan.shown == 1) below += std::max(entries[first].height - plan.list.height, 0.0f);
    plan.fades = ScrollFadeEdges{std::min(above, F), std::min(below, F)};

    if (plan.shown < count) {
        plan.scrollbar = true;
        const float track = P - plan.reserve - 8.0f > 30.0f ? P - plan.reserve - 8.0f : 30.0f;
        const float thumb = std::max(static_cast<float>(plan.shown) * track / static_cast<float>(count), 16.0f);
        // Scroll 0 puts the thumb at the bottom of the track, and count - 1 puts it at the top.
        // The divisor is at least 1, so a single message does not divide by zero.
        const float back = static_cast<float>(chat.scroll) / static_cast<float>(std::max<size_t>(count - 1, 1));
        plan.track = Rectangle{X + w - 11.0f, plan.list.y, 3.0f, track};
        plan.thumb = Rectangle{X + w - 11.0f, plan.list.y + (track - thumb) * (1.0f - back), 3.0f, thumb};
    }
    plan.inputTop = T + P - 58.0f - (chat.notice.empty() ? 0.0f : 24.0f);
    return plan;
}

// The caret is on for the first 0.6 of each second: 12.3 shows it, 12.7 hides it.
bool ChatCaretVisible(double seconds) { return std::fmod(seconds, 1.0) < 0.6; }

}  // namespace detail

// An open chat is drawn even without messages, since its input field is still needed; a closed one
// draws nothing then.
void DrawChatHud(const ChatViewState& chat, int localPlayer, bool debugOverlayShown, bool lobby) {
    if (!chat.available) return;
    if (chat.open) {
        DrawOpen(chat, localPlayer, debugOverlayShown, lobby);
    } else if (!chat.entries.empty()) {
        DrawClosed(chat, localPlayer, debugOverlayShown, lobby);
    }
}

}  // namespace infra::ui
