// The signed update catalog: what is accepted, what each defect gives, and
// the revision file of the last accepted sequence.

#include <gtest/gtest.h>

#include <functional>

#include "infra/adapters/updates/catalog.h"
#include "tests/updates/update_fixtures.h"

namespace {

using namespace update_test;
using infra::adapters::updates::CatalogCheck;
using infra::adapters::updates::VerifyCatalog;

// Shared by every entry built in this file, so the hash cases below can derive the digest to
// damage from Sha256Hex of this same text.
const std::string kPackage = "package bytes";

// Sequence 5 with a full and a delta entry of one version. The order matters to PayloadDefects:
// its helpers change Assets[0], the full entry, and the duplicate-name case overwrites Assets[1]
// with it.
json ValidPayload() {
    return Payload(5, json::array({Entry("Zelmoran-0.4.303-full.nupkg", kPackage, "0.4.303"),
                                   Entry("Zelmoran-0.4.303-delta.nupkg", kPackage, "0.4.303", "Delta")}));
}

// Fixes the two inputs that would otherwise vary: the key is the test key, and the clock stands
// still at kNow, so the expiry limits can be tested to the exact second.
CatalogCheck Check() {
    CatalogCheck check;
    check.key = TestKey().publicBase64;
    check.now = [] { return kNow; };
    return check;
}

// The text VerifyCatalog fails with, or "" when it accepts.
std::string Outcome(const std::string& text) {
    try {
        // A JSON value that is accepted but is not an object gives a text of its own, so a case
        // that expects "" fails on it.
        const json payload = VerifyCatalog(text, Check());
        return payload.is_object() ? "" : "not an object";
    } catch (const std::exception& failure) {
        // The JSON library's exceptions derive from std::exception too, so their texts arrive here
        // beside the catalog's own messages. That is why some cases look for "type_error.302" or
        // "out_of_range.403".
        return failure.what();
    }
}

// The change is made before signing, so the signature matches the changed payload and a refusal
// must come from the payload's content.
std::string WithPayload(const std::function<void(json&)>& change) {
    json payload = ValidPayload();
    change(payload);
    return Outcome(SignedCatalog(payload));
}

// The change is made after signing: the signature still belongs to the untouched payload unless
// the change replaces it as well.
std::string WithEnvelope(const std::function<void(json&)>& change) {
    json envelope = json::parse(SignedCatalog(ValidPayload()));
    change(envelope);
    return Outcome(envelope.dump());
}

// Builds entries with distinct names, from "Zelmoran-1.0-full.nupkg" for 0 to
// "Zelmoran-1.29-full.nupkg" for 29, so that the number of entries decides the outcome and not the
// rule against duplicate names.
json Entries(std::size_t count) {
    json entries = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(Entry("Zelmoran-1." + std::to_string(i) + "-full.nupkg", kPackage, "1." + std::to_string(i)));
    }
    return entries;
}

TEST(UpdateCatalog, AValidCatalogGivesItsPayload) {
    const json payload = VerifyCatalog(SignedCatalog(ValidPayload()), Check());
    EXPECT_EQ(payload, ValidPayload());
}

// The clock is read once, after the signature and the payload have passed:
// a catalog refused before that never asks for the time.
TEST(UpdateCatalog, TheTimeIsReadOnlyOnceThePayloadHasParsed) {
    int reads = 0;
    CatalogCheck check = Check();
    check.now = [&reads] {
        ++reads;
        return kNow;
    };
    EXPECT_NO_THROW(VerifyCatalog(SignedCatalog(ValidPayload()), check));
    EXPECT_EQ(reads, 1);
    // Counting starts again, so the last expectation covers the two refused catalogs alone.
    reads = 0;
    json envelope = json::parse(SignedCatalog(ValidPayload()));
    // An unknown key id stops the check at the envelope; the lone brace further down does not even
    // parse as one.
    envelope["keyId"] = "release-2";
    EXPECT_THROW(VerifyCatalog(envelope.dump(), check), std::runtime_error);
    EXPECT_THROW(VerifyCatalog("{", check), json::parse_error);
    EXPECT_EQ(reads, 0) << "the time was read before the catalog was checked";
}

TEST(UpdateCatalog, TheBuiltInReleaseKeyIsA3072BitRsaKey) {
    const std::string key = infra::adapters::updates::kReleaseKey;
    // 564 Base64 characters hold 421 to 423 bytes; a 3072-bit RSA public key in the usual
    // SubjectPublicKeyInfo encoding takes 422.
    EXPECT_EQ(key.size(), 564u);
    // A catalog signed with any other key fails against it.
    EXPECT_THROW(VerifyCatalog(SignedCatalog(ValidPayload())), std::runtime_error);
}

TEST(UpdateCatalog, EnvelopeAndSignatureDefects) {
    const std::string invalid = "Catalogue invalide.";
    const std::string unknownKey = "Clé de mise à jour inconnue.";
    const std::string badSignature = "Signature de la mise à jour invalide.";
    // Object keys are serialized in sorted order, so this gives the same bytes each time. Two
    // cases use them to show that the signature covers the exact decoded bytes: signing their
    // Base64 form fails, and so does one added space, although the JSON value would stay the same.
    const std::string bytes = ValidPayload().dump();
    // The outcome is a finished text: every catalog is verified while the table is being built,
    // and the loop only compares.
    struct Case {
        const char* what;
        std::string outcome;
        std::string expected;
    };
    // The overlong signature is 262,148 characters, one group of four above 262,144. It uses only
    // Base64 letters and has a length divisible by four, so its size is the only thing left to
    // refuse. The last four cases expect the JSON library's own errors: 302 for a value of the
    // wrong type, 403 for an absent key and 304 for key access on something that is not an object.
    const std::vector<Case> cases = {
        {"another algorithm", WithEnvelope([](json& e) { e["algorithm"] = "RSA-SHA512"; }), unknownKey},
        {"algorithm in lower case", WithEnvelope([](json& e) { e["algorithm"] = "rsa-sha256"; }), unknownKey},
        {"another key id", WithEnvelope([](json& e) { e["keyId"] = "release-2"; }), unknownKey},
        {"payload not base64", WithEnvelope([](json& e) { e["payload"] = "ab$d"; }), invalid},
        {"payload with a line break", WithEnvelope([](json& e) { e["payload"] = "YWJj\nZGVm"; }), invalid},
        {"signature too long",
         WithEnvelope([](json& e) { e["signature"] = std::string(262'148, 'A'); }), invalid},
        {"signed by another key", Outcome(SignedCatalog(ValidPayload(), OtherKey())), badSignature},
        {"signature over the base64 text",
         WithEnvelope([&](json& e) { e["signature"] = Base64(TestKey().Sign(Base64(bytes))); }), badSignature},
        {"payload changed after signing",
         WithEnvelope([&](json& e) { e["payload"] = Base64(bytes + " "); }), badSignature},
        {"payload not a text", WithEnvelope([](json& e) { e["payload"] = 5; }), "type_error.302"},
        {"no signature", WithEnvelope([](json& e) { e.erase("signature"); }), "out_of_range.403"},
        {"envelope not an object", Outcome("[1]"), "type_error.304"},
        {"not JSON", Outcome("{"), "parse_error"},
    };
    for (const Case& c : cases) EXPECT_NE(c.outcome.find(c.expected), std::string::npos) << c.what << ": " << c.outcome;
}

TEST(UpdateCatalog, PayloadDefects) {
    const std::string incompatible = "Catalogue expiré ou incompatible.";
    const std::string incomplete = "Catalogue incomplet.";
    const std::string badPackage = "Paquet invalide.";
    // Changes the full entry and signs the result. With it, a size of 512 × 1,048,576 =
    // 536,870,912 passes and one byte more fails. The upper-case hash keeps its 64 characters (10
    // + 6 + 48), so only the letter case can be at fault.
    const auto entry = [](const std::function<void(json&)>& change) {
        return WithPayload([&](json& p) { change(p["Assets"][0]); });
    };
    // Replaces the file name alone. The accepted names do not match the version 0.4.303 the entry
    // was built with, so the two are not compared. The middle part may hold 1 to 100 characters,
    // and hyphens and a plus sign are allowed in it.
    const auto named = [](const std::string& name) {
        return WithPayload([&](json& p) { p["Assets"][0]["FileName"] = name; });
    };
    struct Case {
        const char* what;
        std::string outcome;
        std::string expected;
    };
    // The expiry must lie after the clock: kNow itself is refused. The far limit is 366 × 86,400 =
    // 31,622,400 seconds, still accepted, while one second more is not. The largest 64-bit value
    // must be refused as well, not wrap around into an accepted range.
    const std::vector<Case> cases = {
        {"schema 1.0", WithPayload([](json& p) { p["schema"] = 1.0; }), ""},
        {"schema as text", WithPayload([](json& p) { p["schema"] = "1"; }), incompatible},
        {"another product", WithPayload([](json& p) { p["appId"] = "Other"; }), incompatible},
        {"another platform", WithPayload([](json& p) { p["platform"] = "win-x64"; }), incompatible},
        {"another channel", WithPayload([](json& p) { p["channel"] = "beta"; }), incompatible},
        {"expired now", WithPayload([](json& p) { p["expiresAt"] = kNow; }), incompatible},
        {"expired long ago", WithPayload([](json& p) { p["expiresAt"] = kNow - 1000; }), incompatible},
        {"366 days ahead", WithPayload([](json& p) { p["expiresAt"] = kNow + 31'622'400; }), ""},
        {"a second further", WithPayload([](json& p) { p["expiresAt"] = kNow + 31'622'401; }), incompatible},
        {"expiry at the end of time",
         WithPayload([](json& p) { p["expiresAt"] = std::numeric_limits<std::int64_t>::max(); }), incompatible},
        {"expiry as text", WithPayload([](json& p) { p["expiresAt"] = "soon"; }), "type_error.302"},
        {"sequence 0", WithPayload([](json& p) { p["sequence"] = 0; }), incompatible},
        {"no assets", WithPayload([](json& p) { p.erase("Assets"); }), "out_of_range.403"},
        {"empty assets", WithPayload([](json& p) { p["Assets"] = json::array(); }), incomplete},
        {"assets as an object", WithPayload([](json& p) { p["Assets"] = json::object(); }), incomplete},
        {"30 entries", WithPayload([](json& p) { p["Assets"] = Entries(30); }), ""},
        {"31 entries", WithPayload([](json& p) { p["Assets"] = Entries(31); }), incomplete},
        {"two entries of one name",
         WithPayload([](json& p) { p["Assets"][1] = p["Assets"][0]; }), badPackage},
        {"another package id", entry([](json& e) { e["PackageId"] = "zelmoran"; }), badPackage},
        {"package id not a text", entry([](json& e) { e["PackageId"] = 1; }), badPackage},
        {"another type", entry([](json& e) { e["Type"] = "Patch"; }), badPackage},
        {"size 512 MiB", entry([](json& e) { e["Size"] = 536'870'912; }), ""},
        {"size above 512 MiB", entry([](json& e) { e["Size"] = 536'870'913; }), badPackage},
        {"size 0", entry([](json& e) { e["Size"] = 0; }), badPackage},
        {"negative size", entry([](json& e) { e["Size"] = -5; }), badPackage},
        {"size as text", entry([](json& e) { e["Size"] = "5"; }), "type_error.302"},
        {"hash in upper case", entry([](json& e) { e["SHA256"] = Sha256Hex(kPackage).substr(0, 10) + "ABCDEF" +
                                                                 Sha256Hex(kPackage).substr(16); }), badPackage},
        {"hash of 63 digits", entry([](json& e) { e["SHA256"] = Sha256Hex(kPackage).substr(1); }), badPackage},
        {"no hash", entry([](json& e) { e.erase("SHA256"); }), "out_of_range.403"},
        {"middle of 100 characters", named("Zelmoran-" + std::string(100, '1') + "-full.nupkg"), ""},
        {"middle of 101 characters", named("Zelmoran-" + std::string(101, '1') + "-full.nupkg"), badPackage},
        {"a slash in the name", named("Zelmoran-1/2-full.nupkg"), badPackage},
        {"a path in the name", named("Zelmoran-../../x-full.nupkg"), badPackage},
        {"an underscore in the name", named("Zelmoran-1_2-full.nupkg"), badPackage},
        {"another extension", named("Zelmoran-1.2-full.zip"), badPackage},
        {"the prefix in lower case", named("zelmoran-1.2-full.nupkg"), badPackage},
        {"no middle", named("Zelmoran--full.nupkg"), badPackage},
        {"hyphens and plus in the middle", named("Zelmoran-1.2.3-beta+4-full-delta.nupkg"), ""},
        {"name not a text", entry([](json& e) { e["FileName"] = 3; }), "type_error.302"},
        {"delta entries only",
         WithPayload([](json& p) { p["Assets"] = json::array({Entry("Zelmoran-1-delta.nupkg", kPackage, "1", "Delta")}); }),
         "Paquet complet de secours absent."},
    };
    for (const Case& c : cases) {
        // Acceptance needs an exact comparison: an empty text is found inside any string, so the
        // search below would pass for every failure message.
        if (c.expected.empty()) {
            EXPECT_EQ(c.outcome, "") << c.what;
        } else {
            EXPECT_NE(c.outcome.find(c.expected), std::string::npos) << c.what << ": " << c.outcome;
        }
    }
}

TEST(UpdateCatalog, TheRevisionFileKeepsTheLeadingNumber) {
    Scratch scratch("update_revision");
    const fs::path path = scratch.root / "release-revision.txt";
    // An absent file reads as 0, which no accepted catalog can carry, since sequence 0 is refused.
    EXPECT_EQ(infra::adapters::updates::ReadRevision(path), 0u);
    // The largest unsigned 64-bit value, 2^64 - 1, must survive the round trip; a signed integer
    // or a double could not hold it.
    infra::adapters::updates::WriteRevision(path, 18'446'744'073'709'551'615u);
    EXPECT_EQ(ReadWhole(path), "18446744073709551615");
    EXPECT_EQ(infra::adapters::updates::ReadRevision(path), 18'446'744'073'709'551'615u);
    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    // Text without a leading number gives 0, and "-3" gives 0 as well instead of wrapping to a
    // huge sequence that would make later catalogs look old.
    for (const auto& [text, value] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"  42\n", 42}, {"7 and more", 7}, {"", 0}, {"none", 0}, {"-3", 0}}) {
        WriteWhole(path, text);
        EXPECT_EQ(infra::adapters::updates::ReadRevision(path), value) << text;
    }
    // Writing into a folder that does not exist neither throws nor creates the folder.
    infra::adapters::updates::WriteRevision(scratch.root / "absent" / "release-revision.txt", 3);
    EXPECT_FALSE(fs::exists(scratch.root / "absent"));
}

}  // namespace
