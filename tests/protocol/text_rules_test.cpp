/*
 * Checks the text rules for chat and player names, the chat rate limit and the translation hook.
 * One table runs the same byte strings through the chat and display name validators, and further
 * tests cover lengths, trimming and shortening on character boundaries. The rate limiter is driven
 * with explicit times, so nothing depends on a real clock. The translation test installs a global
 * hook and has to remove it again, because other tests in the process would see it.
 */
#include "application/accounts/display_name.h"
#include "application/chat_rate_limiter.h"
#include "application/chat_text.h"
#include "application/colorway.h"
#include "application/i18n.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The two flags are the expected verdicts of the chat and the display name validator. The bytes
// are a std::string so that a case can hold a NUL.
struct TextCase {
    const char* label;
    std::string bytes;
    bool chat;
    bool name;
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Chat text and display names share the strict decoder but differ in which
// invisible characters they allow; one table shows both verdicts side by side.
TEST(TextRules, ChatAndDisplayNameVerdicts) {
    // The malformed rows each break one UTF-8 rule. C0 A9 would decode to U+0029, which fits in
    // one byte, ED A0 80 to the surrogate U+D800, and F4 90 80 80 to U+110000, past the last code
    // point. In the joiner row the literal is split before "b", because b is a hex digit and would
    // otherwise extend the escape. The NUL row passes its length of 3, since construction from a
    // plain pointer would stop after "a".
    const TextCase cases[] = {
        {"empty", "", false, false},
        {"single space", " ", true, true},
        {"tab", "\t", false, false},
        {"delete", "\x7f", false, false},
        {"C1 control U+0085", "\xC2\x85", false, false},
        {"e acute", "\xC3\xA9", true, true},
        {"overlong e acute", "\xC0\xA9", false, false},
        {"overlong slash 3 bytes", "\xE0\x80\xAF", false, false},
        {"overlong 4 bytes", "\xF0\x8F\xBF\xBF", false, false},
        {"lone lead byte", "\xE9", false, false},
        {"lone continuation", "\x80", false, false},
        {"truncated 3 byte", "a\xE2\x82", false, false},
        {"bad continuation", "\xC3\x28", false, false},
        {"surrogate", "\xED\xA0\x80", false, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, false},
        {"lead F5", "\xF5\x80\x80\x80", false, false},
        {"emoji", "\xF0\x9F\x98\x80", true, true},
        {"zero width space U+200B", "\xE2\x80\x8B", false, true},
        {"zero width joiner U+200D", "a\xE2\x80\x8D" "b", false, true},
        {"left-to-right mark U+200E", "\xE2\x80\x8E", false, false},
        {"line separator U+2028", "\xE2\x80\xA8", false, true},
        {"right-to-left override U+202E", "\xE2\x80\xAE", false, false},
        {"word joiner U+2060", "\xE2\x81\xA0", false, true},
        {"isolate U+2066", "\xE2\x81\xA6", false, false},
        {"deprecated format U+206F", "\xE2\x81\xAF", false, true},
        {"byte order mark", "\xEF\xBB\xBF", false, true},
        {"arabic letter mark U+061C", "\xD8\x9C", true, false},
        {"NUL inside", std::string("a\0b", 3), false, false},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(application::IsValidChatText(c.bytes), c.chat) << c.label;
        EXPECT_EQ(application::accounts::IsValidDisplayName(c.bytes), c.name) << c.label;
    }
}

// Display names are limited to 32 code points whatever their size in bytes. Thirty-two four-byte
// emoji pass at 128 bytes, while 64 two-byte letters of the same total size fail.
TEST(TextRules, LengthLimits) {
    EXPECT_TRUE(application::IsValidChatText(std::string(240, 'a')));
    EXPECT_FALSE(application::IsValidChatText(std::string(241, 'a')));

    using application::accounts::IsValidDisplayName;
    EXPECT_TRUE(IsValidDisplayName(std::string(32, 'a')));
    EXPECT_FALSE(IsValidDisplayName(std::string(33, 'a')));  // code points, not bytes
    EXPECT_TRUE(IsValidDisplayName(Repeat("\xF0\x9F\x98\x80", 32)));  // 128 bytes
    EXPECT_FALSE(IsValidDisplayName(Repeat("\xC3\xA9", 64)));         // 128 bytes, 64 code points
    EXPECT_FALSE(IsValidDisplayName(Repeat("\xF0\x9F\x98\x80", 32) + "a"));  // 129 bytes
}

// Inner runs of spaces survive. Text made of spaces alone, or text that is not valid UTF-8, comes
// back empty, and an empty string fails IsValidChatText.
TEST(TextRules, NormalizeTrimsOnlyOuterSpaces) {
    EXPECT_EQ(application::NormalizeChatText("  gg  "), "gg");
    EXPECT_EQ(application::NormalizeChatText("good  game"), "good  game");
    EXPECT_EQ(application::NormalizeChatText("   "), "");
    EXPECT_EQ(application::NormalizeChatText(" \xC0\xA9 "), "");
}

// The limit is in bytes, and a cut inside a character drops that whole character. The name has 17
// bytes: a limit of 15 would keep only the first half of the two-byte letter, so the result falls
// back to 14. When even the first character does not fit, the result is empty.
TEST(TextRules, LegacyNameNeverSplitsACharacter) {
    using application::accounts::LegacyName;
    const std::string name = std::string(14, 'a') + "\xC3\xA9" + "z";  // bytes 14 and 15 are one letter
    EXPECT_EQ(LegacyName(name, 15), std::string(14, 'a'));
    EXPECT_EQ(LegacyName(name, 16), std::string(14, 'a') + "\xC3\xA9");
    EXPECT_EQ(LegacyName(name, name.size()), name);
    EXPECT_EQ(LegacyName(name, 100), name);
    EXPECT_EQ(LegacyName(name, 0), "");
    EXPECT_EQ(LegacyName("\xC3\xA9", 1), "");
}

TEST(ChatRateLimiter, EightPerSecond) {
    application::ChatRateLimiter same;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(same.TryRecord(10.0)) << i;
    EXPECT_FALSE(same.TryRecord(10.0));

    // Eight records an eighth of a second apart; the ring then admits one more
    // each time its oldest record is a whole second old.
    application::ChatRateLimiter limiter;
    // Multiples of 0.125 are exact in binary, so the whole-second comparisons below have no
    // rounding error.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(limiter.TryRecord(10.0 + i * 0.125)) << i;
    // A snapshot of the full ring, to show that a refused call changes none of its fields.
    const application::ChatRateLimiter full = limiter;
    EXPECT_FALSE(limiter.TryRecord(10.999));
    EXPECT_EQ(limiter.times, full.times);
    EXPECT_EQ(limiter.next, full.next);
    EXPECT_EQ(limiter.count, full.count);
    EXPECT_TRUE(limiter.TryRecord(11.0));
    // The oldest record is now 10.125, only 0.9375 seconds old. At 11.125 it is exactly one second
    // old, which is enough.
    EXPECT_FALSE(limiter.TryRecord(11.0625));
    EXPECT_TRUE(limiter.TryRecord(11.125));
    EXPECT_EQ(limiter.count, 8u);
    // The first eight records wrapped the write position back to 0, and the two admitted later
    // moved it to 2. The count stays at the capacity of 8.
    EXPECT_EQ(limiter.next, 2u);
}

// A stored infinity would make every later age negative infinity, so that slot would not come free
// again. Such times are refused before anything is written.
TEST(ChatRateLimiter, NonFiniteTimesRecordNothing) {
    application::ChatRateLimiter limiter;
    EXPECT_FALSE(limiter.TryRecord(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(limiter.TryRecord(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(limiter.count, 0u);
    EXPECT_EQ(limiter.next, 0u);
}

const char* Shout(const char* source) {
    if (std::string(source) == "RUBY") return "RUBIS";
    return source;
}

// Ids past the last name, 16 and 255 here, fall back to "CLASSIC". With the hook set, names go
// through it at the time of the call, so the same id 4 gives a different text.
TEST(Translation, HookIsConsultedOnlyWhenInstalled) {
    namespace i18n = application::client::i18n;
    const char* key = "Some key";
    EXPECT_EQ(i18n::Translate(key), key);  // the same pointer
    EXPECT_STREQ(application::ColorwayName(4), "RUBY");
    EXPECT_STREQ(application::ColorwayName(16), "CLASSIC");
    EXPECT_STREQ(application::ColorwayName(255), "CLASSIC");
    EXPECT_STREQ(application::ColorwayName(15), "NACRE");

    i18n::detail::resolver = &Shout;
    EXPECT_STREQ(application::ColorwayName(4), "RUBIS");
    EXPECT_STREQ(application::ColorwayName(1), "SOLAR");
    // The checks above are EXPECT rather than ASSERT, so a failure still reaches this reset. An
    // early return would leave the hook installed.
    i18n::detail::resolver = nullptr;
}

}  // namespace
