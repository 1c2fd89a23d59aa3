/*
 * Checks a signed release catalog and keeps the number of the last accepted one on disk.
 * VerifyCatalog parses the outer JSON envelope, turns its payload and signature from base64 into
 * bytes with Decode and hands both to SignatureVerifies; the payload is parsed as JSON only after
 * that succeeds, so unsigned content is not read beyond the envelope. The payload's fields are
 * then checked one after the other, and the first wrong value leaves through Fail as an exception
 * with a translated text. ReadRevision and WriteRevision stand apart from this path and share only
 * the file's form, a decimal number.
 */
#include "infra/adapters/updates/catalog.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "application/i18n.h"
#include "infra/content/hash.h"
#include "infra/files/atomic_file.h"

namespace infra::adapters::updates {

// A build given ZM_RELEASE_KEY_FILE trusts the key in that file instead.
#ifdef ZM_RELEASE_KEY
const char kReleaseKey[] = ZM_RELEASE_KEY;
#else
const char kReleaseKey[] =
    "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAkGdwoGFZxw1m6+LZQ1iLof0ymnsXOIhHwY+F8xbgngsaKs2aNliLl3TUooI/"
    "L0kRTSHCIzxf+jL1i1Ci01/ZMFBoPtKfjT+nlqvMT//WCs3/45e+6U66q61gpxx68uLxmtvQfnByAUjzTPWhgLuWxDjttkImKfFmSYHzB"
    "ijqSZuY4mmvK6GLEG3pxZwoGbtF0jtr+BLsSU8kEjGGoMM+2QroNBBFVIHmWTx1MMr1IWhqdpPNNxY+pPxyv9Iw6zVZML8jRC9X8k5rSby"
    "EmL02r2CsVEzb9jh82dvX8zxPDVg22K/PAKeF9id9muJ12N5uj/RuM+zJnB0TrWl6CrP+oSjKBQFMIUfSs9OOXM0ZmBmIUTZQKlTPdulEm"
    "pwtZaGHzQziEqFfQfq1MdRAA7+DjDSCw1a3ILYxf1KhGTNqwSliD+AH5Qz0ALpkUKTDoXy4v6YIx0Re8KwQvLx10lUuGuV84xAbSB09/HpW"
    "fA9kuOtTFJ0g5R0kkQ+3GDzkCsnFAgMBAAE=";
#endif

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Limits one base64 text, so Decode returns at most 196,608 bytes (262,144 / 4 * 3).
constexpr std::size_t kMaxBase64Characters = 262'144;
// 366 days of 86,400 seconds: the furthest ahead of the current time that an expiry may lie.
constexpr std::int64_t kLongestValiditySeconds = 31'622'400;
constexpr std::size_t kMaxEntries = 30;
constexpr std::size_t kMaxNameMiddle = 100;

[[noreturn]] void Fail(const char* text) {
    throw std::runtime_error(application::client::i18n::Translate(text));
}

// Gives -1 for '=' as well, which is how Decode refuses padding anywhere but at the end.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64: whole quartets of the standard alphabet, padding only at the end.
Bytes Decode(const std::string& text) {
    if (text.empty() || text.size() > kMaxBase64Characters || text.size() % 4 != 0) Fail("Catalogue invalide.");
    std::size_t padding = 0;
    // The check above leaves at least four characters, so index size - 2 exists. The padding
    // counted here is kept out of the loop below.
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = Base64Value(text[i]);
        if (value < 0) Fail("Catalogue invalide.");
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        // Four characters of 6 bits fill 24 bits, which leave as three bytes, highest first; the
        // accumulator then starts again from zero.
        if (i % 4 == 3) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
        }
    }
    if (padding == 2) {
        // Two characters carry 12 bits but only one byte, so the 4 spare bits must be zero;
        // otherwise several texts would decode to the same bytes. "TQ==" gives 19 * 64 + 16 =
        // 1232, whose low 4 bits are 0, and 1232 >> 4 = 77, the letter M.
        if ((bits & 0xF) != 0) Fail("Catalogue invalide.");
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (padding == 1) {
        // Three characters carry 18 bits for two bytes, which leaves 2 spare bits under the same
        // rule.
        if ((bits & 0x3) != 0) Fail("Catalogue invalide.");
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

// RSASSA-PKCS1-v1_5 with SHA-256 over the payload bytes as they stand.
bool SignatureVerifies(const std::string& key_text, const Bytes& payload, const Bytes& signature) {
    Bytes der;
    try {
        // Decode reports a malformed text by throwing; caught here, a bad key counts as a
        // signature that does not verify.
        der = Decode(key_text);
    } catch (const std::runtime_error&) {
        return false;
    }
    // d2i_PUBKEY moves the pointer it is given, so it gets a copy and der keeps its own start.
    const unsigned char* cursor = der.data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())), EVP_PKEY_free);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context) return false;
    // Filled in by EVP_DigestVerifyInit and owned by context, so it must not be freed here.
    EVP_PKEY_CTX* key_context = nullptr;
    if (EVP_DigestVerifyInit(context.get(), &key_context, EVP_sha256(), nullptr, key.get()) != 1) return false;
    if (EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) != 1) return false;
    // Only 1 means a match; OpenSSL gives 0 or a negative number for a mismatch or an error, and
    // both become false.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), payload.data(), payload.size()) == 1;
}

std::int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
           c == '-';
}

}  // namespace

// Finds where the suffix starts, then checks what lies between it and the prefix. For
// "Zelmoran-1.2.0-full.nupkg" (25 characters) the prefix takes 9 and the suffix 11, so end is 14
// and the middle is the 5 characters "1.2.0".
bool ValidPackageName(const std::string& name) {
    static const std::string prefix = std::string(kProduct) + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t end = 0;
    for (const std::string suffix : {"-full.nupkg", "-delta.nupkg"}) {
        // The length test keeps prefix and suffix from sharing the same hyphen:
        // "Zelmoran-full.nupkg" has 19 characters, fewer than 9 + 11, and is refused.
        if (name.size() >= prefix.size() + suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            end = name.size() - suffix.size();
        }
    }
    // Without a matching suffix end is still 0 and fails here too, before the subtraction could
    // wrap around.
    if (end <= prefix.size() || end - prefix.size() > kMaxNameMiddle) return false;
    for (std::size_t i = prefix.size(); i < end; ++i) {
        if (!NameCharacter(name[i])) return false;
    }
    return true;
}

json VerifyCatalog(const std::string& text, const CatalogCheck& check) {
    const json envelope = json::parse(text);
    if (envelope.at("algorithm") != "RSA-SHA256") Fail("Clé de mise à jour inconnue.");
    if (envelope.at("keyId") != "release-1") Fail("Clé de mise à jour inconnue.");
    const Bytes payload_bytes = Decode(envelope.at("payload").get<std::string>());
    const Bytes signature = Decode(envelope.at("signature").get<std::string>());
    // The signature covers the decoded payload bytes, not a re-written JSON text, so spacing and
    // member order need no agreed form.
    if (!SignatureVerifies(check.key, payload_bytes, signature)) Fail("Signature de la mise à jour invalide.");

    json payload = json::parse(payload_bytes.begin(), payload_bytes.end());
    const std::int64_t now = check.now ? check.now() : SystemSeconds();
    // The expiry must lie strictly after now and at most the longest validity ahead: with now =
    // 1,000, an expiry of 31,623,400 passes, while 1,000 and 31,623,401 are refused.
    const auto expires_at = payload.at("expiresAt").get<std::int64_t>();
    if (payload.at("schema") != json(1)) Fail("Catalogue expiré ou incompatible.");
    if (payload.at("appId") != kProduct) Fail("Catalogue expiré ou incompatible.");
    if (payload.at("platform") != kPlatform) Fail("Catalogue expiré ou incompatible.");
    if (payload.at("channel") != kChannel) Fail("Catalogue expiré ou incompatible.");
    // Written so that no operand can overflow for any expiry a catalog names.
    if (!(now < expires_at) || expires_at - now > kLongestValiditySeconds) Fail("Catalogue expiré ou incompatible.");
    // Zero is what ReadRevision gives when no number is stored, so no catalog may carry it.
    if (payload.at("sequence").get<std::uint64_t>() == 0) Fail("Catalogue expiré ou incompatible.");
    const json& assets = payload.at("Assets");
    if (!assets.is_array() || assets.empty() || assets.size() > kMaxEntries) Fail("Catalogue incomplet.");

    std::set<std::string> names;
    bool full = false;
    for (const json& entry : assets) {
        const std::string name = entry.at("FileName").get<std::string>();
        // insert reports false for a name already in the set, so a repeated file name refuses the
        // whole catalog.
        if (!ValidPackageName(name) || !names.insert(name).second) Fail("Paquet invalide.");
        if (entry.at("PackageId") != kProduct) Fail("Paquet invalide.");
        const json& type = entry.at("Type");
        if (type != "Full" && type != "Delta") Fail("Paquet invalide.");
        const auto size = entry.at("Size").get<std::uint64_t>();
        if (size < 1 || size > kMaxPackageBytes) Fail("Paquet invalide.");
        if (!content::ValidHash(entry.at("SHA256").get<std::string>())) Fail("Paquet invalide.");
        if (type == "Full") full = true;
    }
    // A catalog of deltas alone is refused: at least one entry must be of type "Full".
    if (!full) Fail("Paquet complet de secours absent.");
    return payload;
}

json VerifyCatalog(const std::string& text) { return VerifyCatalog(text, CatalogCheck{}); }

std::uint64_t ReadRevision(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char buffer[64] = {};
    // A file that cannot be opened leaves gcount at 0, and the empty range then makes from_chars
    // fail. No more than 63 bytes are looked at.
    in.read(buffer, sizeof(buffer) - 1);
    const std::size_t read = static_cast<std::size_t>(in.gcount());
    std::size_t start = 0;
    while (start < read && (buffer[start] == ' ' || (buffer[start] >= '\t' && buffer[start] <= '\r'))) ++start;
    std::uint64_t value = 0;
    // from_chars skips no white space itself, hence the loop above, and stops at the first
    // character that is not a digit: "42\n" gives 42. A number too large for 64 bits is an error
    // and gives 0.
    const auto result = std::from_chars(buffer + start, buffer + read, value);
    return result.ec == std::errc() ? value : 0;
}

void WriteRevision(const std::filesystem::path& path, std::uint64_t sequence) {
    const std::string text = std::to_string(sequence);
    (void)infra::WriteFileAtomically(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace infra::adapters::updates
