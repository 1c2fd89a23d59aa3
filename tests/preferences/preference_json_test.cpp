/*
 * Checks the JSON forms of a preference map, of the account's document, of a write request and of
 * a conflict reply, together with the validator for maps. Validation and decoding are run on the
 * same keys and texts, because both have to draw the same line there. The total size is the
 * exception: a map one byte too large fails validation but still decodes. Decoders report bad
 * input by throwing, while ValidPreferences returns false.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "infra/adapters/accounts/preference_documents.h"

namespace {

using namespace infra::adapters::accounts;

std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Starting at 1000 keeps each key used here five characters long, so the entries of the size test
// cost the same number of bytes.
std::string EntryKey(int i) { return "k" + std::to_string(1000 + i); }

TEST(PreferenceDocument, KeysAndTextsAreCheckedByValidationAndDecoding) {
    struct Case {
        std::string key;
        PreferenceMap::mapped_type value;
        bool valid;
    };
    // A key has at most 48 characters, starts with a lower-case letter and goes on with lower-case
    // letters, digits or underscores. Texts are limited by characters, not bytes: 64 two-byte
    // letters take 128 bytes and pass, while 65 fail. The text with a zero byte needs its explicit
    // length 3, or the string would end after "a".
    const Case cases[] = {
        {Repeat("a", 48), true, true},
        {Repeat("a", 49), true, false},
        {"", true, false},
        {"1abc", true, false},
        {"_abc", true, false},
        {"aBc", true, false},
        {"a-b", true, false},
        {"a.b", true, false},
        {"a_b9", true, true},
        {"text", Repeat("\xc3\xa9", 64), true},
        {"text", Repeat("\xc3\xa9", 65), false},
        {"text", std::string("a\0b", 3), false},
        {"text", std::string(), true},
    };
    for (const Case& c : cases) {
        const PreferenceMap map{{c.key, c.value}};
        EXPECT_EQ(ValidPreferences(map), c.valid) << c.key;
        // The decoder enforces the same key and text rules on the wire form.
        std::string text;
        if (std::holds_alternative<std::string>(c.value)) {
            text = R"({")" + c.key + R"(":")" + std::get<std::string>(c.value) + R"("})";
            // A raw zero byte is already a JSON syntax error. Written as an escape it parses, so
            // the refusal comes from the text rule under test.
            if (std::get<std::string>(c.value).find('\0') != std::string::npos) text = R"({"text":"a\u0000b"})";
        } else {
            text = R"({")" + c.key + R"(":true})";
        }
        if (c.valid) {
            EXPECT_EQ(ReadPreferenceMap(text), map) << c.key;
        } else {
            EXPECT_THROW(ReadPreferenceMap(text), std::exception) << c.key;
        }
    }
}

TEST(PreferenceDocument, MapLimitsOfEntriesNumbersAndSize) {
    PreferenceMap map;
    for (int i = 0; i < 128; ++i) map[EntryKey(i)] = 1.0;
    EXPECT_TRUE(ValidPreferences(map));
    // The 129th entry is one too many. WritePreferenceMap still writes such a map, which lets the
    // next check hand the decoder an oversized text.
    map[EntryKey(128)] = 1.0;
    EXPECT_FALSE(ValidPreferences(map));
    EXPECT_THROW(ReadPreferenceMap(WritePreferenceMap(map)), std::runtime_error);

    // JSON has no form for infinity or NaN, and the byte 0xff cannot occur in UTF-8, so none of
    // the three could be sent.
    EXPECT_FALSE(ValidPreferences({{"a", std::numeric_limits<double>::infinity()}}));
    EXPECT_FALSE(ValidPreferences({{"a", std::numeric_limits<double>::quiet_NaN()}}));
    EXPECT_FALSE(ValidPreferences({{"a", std::string("\xff")}}));
    EXPECT_TRUE(ValidPreferences({}));

    // Texts of 64 characters each; the last entry's length makes the compact
    // text exactly 8193 bytes.
    PreferenceMap large;
    // A full entry costs 75 bytes: comma 1, quoted key 7, colon 1, quoted text 66. The first has
    // no comma, so n entries take 1 + 75n bytes. The loop stops at 109 entries and 8176 bytes,
    // well below the limit of 128 entries.
    int i = 0;
    while (WritePreferenceMap(large).size() + 75 < 8193) large[EntryKey(i++)] = Repeat("x", 64);
    const size_t now = WritePreferenceMap(large).size();
    const std::string lastKey = EntryKey(i);
    // Adding an entry costs the comma, the quoted key, the colon and the quoted text.
    const size_t fixed = 1 + lastKey.size() + 2 + 1 + 2;
    // The two assertions keep the length of the last text between 0 and 64. With 8176 bytes
    // written and 11 fixed ones, it gets 6 characters here and 5 further down; a negative length
    // would wrap around as size_t.
    ASSERT_LE(now + fixed, 8193u);
    ASSERT_GE(now + fixed + 64, 8193u);
    large[lastKey] = Repeat("y", 8193 - now - fixed);
    const std::string text = WritePreferenceMap(large);
    ASSERT_EQ(text.size(), 8193u);
    EXPECT_FALSE(ValidPreferences(large));
    // The decoder accepts the text of 8193 bytes that validation has just refused, so the limit of
    // 8192 is kept by ValidPreferences alone.
    EXPECT_EQ(ReadPreferenceMap(text), large);
    large[lastKey] = Repeat("y", 8192 - now - fixed);
    EXPECT_TRUE(ValidPreferences(large));
}

TEST(PreferenceDocument, NumbersAreWrittenAsFloats) {
    // Whole numbers decode to double as well, so 3 comes back as 3.0 when written. The revision
    // and schema version of a request stay integers.
    const PreferenceMap map = ReadPreferenceMap(R"({"a":3,"b":-2,"c":0.25,"d":false,"e":"t"})");
    EXPECT_EQ(map.at("a"), PreferenceMap::mapped_type(3.0));
    EXPECT_EQ(map.at("b"), PreferenceMap::mapped_type(-2.0));
    EXPECT_EQ(WritePreferenceMap(map), R"({"a":3.0,"b":-2.0,"c":0.25,"d":false,"e":"t"})");
    EXPECT_EQ(WritePreferencesRequest(7, {}), R"({"baseRevision":7,"schemaVersion":1,"settings":{}})");
    // 4294967295 is the largest unsigned 32-bit value; passing through a signed 32-bit type would
    // change it.
    EXPECT_EQ(WritePreferencesRequest(4294967295u, {{"a", 2.0}}),
              R"({"baseRevision":4294967295,"schemaVersion":1,"settings":{"a":2.0}})");
    // 1e400 is beyond the range of double. The text with 0xff is an ordinary literal because a raw
    // one would hold a backslash and letters instead of the byte. Trailing text and comments are
    // refused too.
    for (const char* bad : {R"({"a":null})", R"({"a":[]})", R"({"a":{}})", R"([])", R"({"a":1} x)",
                            R"({"a":1e400})", "{\"a\":\"\xff\"}", R"(/*c*/{})"}) {
        EXPECT_THROW(ReadPreferenceMap(bad), std::exception) << bad;
    }
}

TEST(PreferenceDocument, DocumentsAndConflicts) {
    // Members may come in any order, and the unknown "x" is ignored rather than refused.
    const auto document =
        ReadPreferencesDocument(R"({"settings":{"a":1},"updatedAt":"2026-01-01T00:00:00Z","schemaVersion":2,"revision":5,"x":0})");
    EXPECT_EQ(document.revision, 5);
    EXPECT_EQ(document.schemaVersion, 2);
    EXPECT_EQ(document.updatedAt, "2026-01-01T00:00:00Z");
    EXPECT_EQ(document.settings, (PreferenceMap{{"a", 1.0}}));

    // Null settings are accepted at revision 0 and read as an empty map. The first bad case below
    // has the same null at revision 1 and must throw.
    const auto empty = ReadPreferencesDocument(R"({"revision":0,"schemaVersion":1,"updatedAt":null,"settings":null})");
    EXPECT_EQ(empty.revision, 0);
    EXPECT_TRUE(empty.settings.empty());
    EXPECT_TRUE(empty.updatedAt.empty());
    EXPECT_EQ(ReadPreferencesDocument(R"({"revision":2147483647,"schemaVersion":1000,"updatedAt":"","settings":{}})").revision,
              2147483647);

    const std::string updated41 = Repeat("1", 41);
    // The list type is spelled out because one element is a concatenated std::string and the
    // others are literals. A revision must be a JSON integer from 0 to 2147483647, so even 1.0
    // fails, and a schema version lies from 1 to 1000. The value 18446744073709551615 would become
    // -1 in a signed 64-bit integer, so it checks the range at full width. The member updatedAt
    // may be null but not absent.
    for (const std::string& bad : std::initializer_list<std::string>{
             R"({"revision":1,"schemaVersion":1,"updatedAt":null,"settings":null})",
             R"({"revision":-1,"schemaVersion":1,"updatedAt":null,"settings":{}})",
             R"({"revision":1.5,"schemaVersion":1,"updatedAt":null,"settings":{}})",
             R"({"revision":1.0,"schemaVersion":1,"updatedAt":null,"settings":{}})",
             R"({"revision":2147483648,"schemaVersion":1,"updatedAt":null,"settings":{}})",
             R"({"schemaVersion":1,"updatedAt":null,"settings":{}})",
             R"({"revision":1,"schemaVersion":0,"updatedAt":null,"settings":{}})",
             R"({"revision":1,"schemaVersion":1001,"updatedAt":null,"settings":{}})",
             R"({"revision":1,"schemaVersion":18446744073709551615,"updatedAt":null,"settings":{}})",
             R"({"revision":1,"updatedAt":null,"settings":{}})",
             R"({"revision":1,"schemaVersion":1,"settings":{}})",
             R"({"revision":1,"schemaVersion":1,"updatedAt":")" + updated41 + R"(","settings":{}})",
             R"({"revision":1,"schemaVersion":1,"updatedAt":3,"settings":{}})",
             R"({"revision":1,"schemaVersion":1,"updatedAt":null})",
             R"({"revision":1,"schemaVersion":1,"updatedAt":null,"settings":{"A":1}})",
             R"([])",
         }) {
        EXPECT_THROW(ReadPreferencesDocument(bad), std::exception) << bad;
    }

    // A conflict reply wraps the account's document in "current", and that inner document has to
    // be complete: neither null nor a missing member will do.
    const auto current = ReadPreferencesConflict(
        R"({"current":{"revision":9,"schemaVersion":1,"updatedAt":null,"settings":{"b":true}}})");
    EXPECT_EQ(current.revision, 9);
    EXPECT_EQ(current.settings, (PreferenceMap{{"b", true}}));
    for (const char* bad : {R"({})", R"([{"current":{}}])", R"({"current":null})"}) {
        EXPECT_THROW(ReadPreferencesConflict(bad), std::exception) << bad;
    }
}

}  // namespace
