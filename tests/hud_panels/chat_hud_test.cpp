// The chat's wrapping, layout cache and both layouts, headless.

#include <string>

#include <gtest/gtest.h>

#include "application/client/view/hud_state.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/hud/chat_hud.h"

namespace {

namespace ui = infra::ui;
using application::client::ChatViewState;
using ui::detail::ChatLayoutsComputed;
using ui::detail::PlanClosedChat;
using ui::detail::PlanOpenChat;
using ui::detail::PrepareChatLayout;
using ui::detail::WrapChatText;

// Three bytes in UTF-8, which is why the line limit test compares the last three bytes of a line.
const std::string kEllipsis = "\xE2\x80\xA6";

float LineWidth(const std::string& text) { return ui::MeasureUiText(text.c_str(), 15.0f).x; }

// Entries are appended, so the last one is the newest. The chat starts closed and unscrolled;
// tests that need the open window set that themselves.
ChatViewState Chat(int messages, const std::string& text = "salut tout le monde") {
    ChatViewState chat;
    chat.available = true;
    for (int i = 0; i < messages; ++i) chat.entries.push_back({i % 4, "Ana", text});
    return chat;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += (all.empty() ? "" : " ") + line;
    return all;
}

TEST(ChatHudWrap, BreaksAtSpacesWithoutLeadingSpaces) {
    const std::string text = "une phrase assez longue pour tenir sur plusieurs lignes  avec deux espaces";
    const float width = 120.0f;
    const auto lines = WrapChatText(text, width);
    // At least two breaks are needed, or the checks for leading spaces would prove little.
    ASSERT_GT(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.front(), ' ') << line;
        EXPECT_LE(LineWidth(line), width) << line;
    }
    // Every word comes back, in order; the double space collapses at a break or stays inside a line.
    std::string words = Joined(lines);
    std::string expected = text;
    // Erasing one space of each pair until none is left reduces a run of any length to one. Both
    // sides get this treatment, because a double space may vanish at a break or survive inside a
    // line.
    for (size_t at; (at = expected.find("  ")) != std::string::npos;) expected.erase(at, 1);
    for (size_t at; (at = words.find("  ")) != std::string::npos;) words.erase(at, 1);
    EXPECT_EQ(words, expected);
}

TEST(ChatHudWrap, ALongWordIsCutAtTheLastFittingCodePoint) {
    // With no space in the word, width alone decides the cuts. Each letter is two bytes, so an odd
    // line length would reveal a cut inside a character.
    const std::string word = "ééééééééééééééééééééééééééééééééééééééé";
    const float width = 90.0f;
    const auto lines = WrapChatText(word, width);
    ASSERT_GT(lines.size(), 1u);
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) {
        all += lines[i];
        EXPECT_EQ(lines[i].size() % 2, 0u) << "whole two-byte characters";
        EXPECT_LE(LineWidth(lines[i]), width);
        // Every line but the last must be full; without this check, a wrapper that cut after each
        // letter would pass.
        if (i + 1 < lines.size()) { EXPECT_GT(LineWidth(lines[i] + "é"), width) << "one more would not fit"; }
    }
    EXPECT_EQ(all, word);
    // A single code point wider than the line stays on its line.
    EXPECT_EQ(WrapChatText("W", 1.0f), std::vector<std::string>{"W"});
    EXPECT_TRUE(WrapChatText("", 100.0f).empty());
}

TEST(ChatHudLayout, InitialsHeightsAndTheCache) {
    ChatViewState chat = Chat(0);
    chat.entries.push_back({1, "Élodie", "bonjour"});
    chat.entries.push_back({2, "", "anonyme"});
    chat.entries.push_back({3, "Zoé\n", "ligne\navec saut"});
    // The counter keeps running across calls, so the checks compare differences from this starting
    // value.
    const uint64_t before = ChatLayoutsComputed();
    const auto& entries = PrepareChatLayout(chat, 300.0f, 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].initial, "É") << "the whole first character";
    EXPECT_EQ(entries[1].initial, "");
    EXPECT_EQ(entries[0].lines, std::vector<std::string>{"Élodie : bonjour"}) << "closed: name, colon, text";
    EXPECT_EQ(entries[0].height, 19.0f + 3.0f);
    // The two spaces before the colon are the name's line feed, shown as a space, and the
    // separator's own.
    EXPECT_EQ(entries[2].lines, std::vector<std::string>{"Zoé  : ligne avec saut"}) << "line feeds show as spaces";
    EXPECT_EQ(ChatLayoutsComputed() - before, 3u);

    PrepareChatLayout(chat, 300.0f, 0);
    EXPECT_EQ(ChatLayoutsComputed() - before, 3u) << "nothing changed, nothing laid out";
    chat.entries[1].text = "autre";
    PrepareChatLayout(chat, 300.0f, 0);
    EXPECT_EQ(ChatLayoutsComputed() - before, 4u) << "only the changed message";
    PrepareChatLayout(chat, 200.0f, 0);
    EXPECT_EQ(ChatLayoutsComputed() - before, 7u) << "a new width redoes all";
    // A limit of 0, used until here, leaves the number of lines open. The limit belongs to what
    // the cache compares, as do the width and the open state.
    PrepareChatLayout(chat, 200.0f, 1);
    EXPECT_EQ(ChatLayoutsComputed() - before, 10u) << "a new line limit redoes all";
    chat.open = true;
    const auto& open = PrepareChatLayout(chat, 200.0f, 1);
    EXPECT_EQ(ChatLayoutsComputed() - before, 13u) << "opening redoes all";
    EXPECT_EQ(open[0].lines, std::vector<std::string>{"bonjour"}) << "open: the text alone";
    // An open message adds 28 to its lines where a closed one adds 3, so heights cached for one
    // layout are wrong for the other.
    EXPECT_EQ(open[0].height, 19.0f + 28.0f);
}

TEST(ChatHudClosed, LineLimitFollowsTheWindowHeight) {
    const std::string text = "un message vraiment long qui prend plusieurs lignes dans le coin de l'écran du jeu";
    ChatViewState chat = Chat(12, text);
    struct Case {
        float height;
        uint64_t limit;
    };
    // (H − 84 − 48) / 10 messages − 3, over 19, clamped to 1..2.
    const Case cases[] = {{400.0f, 1}, {520.0f, 1}, {600.0f, 2}, {1080.0f, 2}, {100.0f, 1}};
    // At 520 high, (388 / 10 - 3) / 19 = 1.88 rounds down to 1; at 600, 43.8 / 19 = 2.3 gives 2.
    // At 100 the value is negative and the lower bound gives 1.
    for (const Case& c : cases) {
        const auto plan = PlanClosedChat(chat, 400.0f, c.height, false);
        EXPECT_EQ(plan.lineLimit, c.limit) << c.height;
        EXPECT_EQ(plan.first, 2u) << "the newest ten";
        // Passing the plan's own width and limit gives the lines the plan was measured with.
        const auto& entries = PrepareChatLayout(chat, plan.width, plan.lineLimit);
        // The text must need more than two lines at this width, or the ellipsis checked below
        // would not appear.
        ASSERT_EQ(entries[5].lines.size(), c.limit) << c.height;
        const std::string& last = entries[5].lines.back();
        EXPECT_EQ(last.substr(last.size() - 3), kEllipsis);
        EXPECT_LE(LineWidth(last), plan.width);
        // The block grows upwards from a fixed base, so a second line per message raises its top
        // by 10 * 19 = 190.
        EXPECT_FLOAT_EQ(plan.top, plan.base - 10.0f * (19.0f * static_cast<float>(c.limit) + 3.0f));
    }
    const auto plan = PlanClosedChat(chat, 1280.0f, 720.0f, false);
    EXPECT_EQ(plan.x, 20.0f);
    EXPECT_EQ(plan.width, 430.0f);
    EXPECT_EQ(plan.base, 636.0f);
    EXPECT_EQ(PlanClosedChat(chat, 1280.0f, 720.0f, true).x, 1280.0f - 430.0f - 20.0f) << "beside the overlay";
}

TEST(ChatHudOpen, EmptyWindowAndScrolledHistory) {
    ChatViewState chat = Chat(0);
    chat.open = true;
    auto plan = PlanOpenChat(chat, 1280.0f, 720.0f, false);
    EXPECT_EQ(plan.shown, 0u);
    EXPECT_EQ(plan.window.height, 176.0f);
    // The window's bottom sits at 720 - 84 = 636, the base the closed chat uses at this size.
    EXPECT_EQ(plan.window.y, 720.0f - 84.0f - 176.0f);
    EXPECT_EQ(plan.window.width, 460.0f);
    EXPECT_FALSE(plan.scrollbar);

    chat = Chat(20);
    chat.open = true;
    plan = PlanOpenChat(chat, 1280.0f, 720.0f, false);
    // Budget 392 − 128 = 264; each message is 19 + 28 high: five fit.
    EXPECT_EQ(plan.budget, 264.0f);
    // Five messages take 5 * 47 = 235 of the 264; a sixth would need 282. The first one shown is
    // therefore 20 - 5 = 15.
    EXPECT_EQ(plan.shown, 5u);
    EXPECT_EQ(plan.first, 15u);
    // A fade marks an edge with more beyond it: 15 older messages lie above, none below.
    EXPECT_EQ(plan.fades.start, 16.0f);
    EXPECT_EQ(plan.fades.end, 0.0f) << "the newest message is shown";
    ASSERT_TRUE(plan.scrollbar);
    const float bottomThumb = plan.thumb.y;
    EXPECT_FLOAT_EQ(bottomThumb + plan.thumb.height, plan.track.y + plan.track.height);

    // Scroll counts messages back from the newest, so the view becomes 14 to 18 and message 19 is
    // left below.
    chat.scroll = 1;
    plan = PlanOpenChat(chat, 1280.0f, 720.0f, false);
    EXPECT_EQ(plan.first, 14u);
    EXPECT_EQ(plan.fades.end, 16.0f) << "one newer message below";
    EXPECT_LT(plan.thumb.y, bottomThumb);

    chat.notice = "Message refusé";
    plan = PlanOpenChat(chat, 1280.0f, 720.0f, true);
    // The notice adds 24 to the usual reserve of 128, and the input's top moves up by the same 24.
    EXPECT_EQ(plan.reserve, 152.0f);
    EXPECT_EQ(plan.window.x, 1280.0f - 460.0f - 20.0f);
    EXPECT_EQ(plan.inputTop, plan.window.y + plan.window.height - 58.0f - 24.0f);
}

TEST(ChatHudOpen, AMessageTallerThanTheBudgetIsStillShown) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "mot ";
    ChatViewState chat = Chat(3, text);
    chat.open = true;
    // 400 high: the budget is 300 − 128 = 172.
    const auto plan = PlanOpenChat(chat, 640.0f, 400.0f, false);
    // 370 is the text width inside the 460 wide window; another width would wrap differently and
    // give a height the plan did not use.
    const auto& entries = PrepareChatLayout(chat, 460.0f - 90.0f, 0);
    // This makes sure the message really overflows, even with a fade's 16 pixels added, so the
    // checks below cannot pass on a short one.
    ASSERT_GT(entries[2].height, 172.0f + 16.0f);
    EXPECT_EQ(plan.budget, 172.0f);
    EXPECT_EQ(plan.shown, 1u);
    EXPECT_EQ(plan.first, 2u);
    EXPECT_EQ(plan.window.height, 172.0f + 128.0f) << "the message counts as the budget";
    // The end fades even though this is the newest message, because the message itself is cut. The
    // start fades for the two older ones.
    EXPECT_EQ(plan.fades.end, 16.0f) << "its cut-off part fades";
    EXPECT_EQ(plan.fades.start, 16.0f);
}

TEST(ChatHudOpen, CaretShowsSixtyPercentOfEachSecond) {
    // Only the fraction of the second counts: 12.59 gives 0.59, under 0.6 and visible, while 12.65
    // gives 0.65 and is hidden.
    EXPECT_TRUE(ui::detail::ChatCaretVisible(0.0));
    EXPECT_TRUE(ui::detail::ChatCaretVisible(12.59));
    EXPECT_FALSE(ui::detail::ChatCaretVisible(12.65));
    EXPECT_FALSE(ui::detail::ChatCaretVisible(3.99));
}

}  // namespace
