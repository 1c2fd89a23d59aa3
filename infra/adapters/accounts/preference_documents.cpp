/*
 * Converts preference maps to and from the account service's JSON. Writing goes through Encode and
 * Dump; reading goes through json::parse and then Decode, either directly or by way of Document,
 * and throws at the first broken rule. The writers apply no limits of their own, so
 * ValidPreferences is the check to make before them.
 */
#include "infra/adapters/accounts/preference_documents.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace infra::adapters::accounts {
namespace {

using json = nlohmann::json;
using application::client::AccountPreferences;

constexpr size_t kMaxEntries = 128;
constexpr size_t kMaxKeyBytes = 48;
constexpr size_t kMaxTextCodePoints = 64;
constexpr size_t kMaxCompactBytes = 8192;
// The largest int32_t, so the narrowing cast of a checked revision loses nothing.
constexpr uint64_t kMaxRevision = 2147483647;
constexpr int64_t kMaxSchemaVersion = 1000;
constexpr size_t kMaxUpdatedAtBytes = 40;

void Require(bool condition) {
    if (!condition) throw std::runtime_error("Invalid account preferences");
}

bool ValidKey(const std::string& key) {
    if (key.empty() || key.size() > kMaxKeyBytes || key[0] < 'a' || key[0] > 'z') return false;
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Code points are the bytes that do not continue a UTF-8 sequence; the
// encoding itself is checked where the text is parsed or dumped.
bool ValidText(const std::string& text) {
    size_t codePoints = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return false;
        // A byte of the form 10xxxxxx continues a character and is not counted: the two bytes C3
        // A9 make one code point, because only C3 counts.
        if ((byte & 0xC0) != 0x80) ++codePoints;
    }
    return codePoints <= kMaxTextCodePoints;
}

// The strict handler makes dump throw on malformed UTF-8 instead of replacing it; ValidPreferences
// relies on that throw to find badly encoded texts.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

json Encode(const PreferenceMap& map) {
    json object = json::object();
    for (const auto& [key, value] : map) {
        if (const bool* flag = std::get_if<bool>(&value)) {
            object[key] = *flag;
        } else if (const double* number = std::get_if<double>(&value)) {
            // The library writes a NaN or an infinity as null, which Decode would refuse, so such
            // numbers have to be rejected before this point.
            object[key] = *number;
        } else {
            object[key] = std::get<std::string>(value);
        }
    }
    return object;
}

PreferenceMap Decode(const json& object) {
    Require(object.is_object() && object.size() <= kMaxEntries);
    PreferenceMap map;
    for (const auto& [key, value] : object.items()) {
        Require(ValidKey(key));
        if (value.is_boolean()) {
            map.emplace(key, value.get<bool>());
        } else if (value.is_number()) {
            // Whole numbers are accepted as well and become doubles, so an integer beyond 2^53 may
            // be rounded.
            const double number = value.get<double>();
            Require(std::isfinite(number));
            map.emplace(key, number);
        } else {
            Require(value.is_string());
            const std::string& text = value.get_ref<const std::string&>();
            Require(ValidText(text));
            map.emplace(key, text);
        }
    }
    return map;
}

AccountPreferences Document(const json& object) {
    Require(object.is_object());
    AccountPreferences document;

    const json& revision = object.at("revision");
    // The parser stores a non-negative whole number as unsigned, so -1 and 1.0 are both refused
    // here, before the range is looked at.
    Require(revision.is_number_unsigned() && revision.get<uint64_t>() <= kMaxRevision);
    document.revision = static_cast<int32_t>(revision.get<uint64_t>());

    const json& schema = object.at("schemaVersion");
    Require(schema.is_number_integer());
    // An unsigned value also counts as an integer. Its upper bound is tested while it is still
    // unsigned, so the conversion to int64_t below cannot wrap a huge value.
    if (schema.is_number_unsigned()) {
        Require(schema.get<uint64_t>() <= static_cast<uint64_t>(kMaxSchemaVersion));
    }
    const int64_t schemaVersion = schema.get<int64_t>();
    Require(schemaVersion >= 1 && schemaVersion <= kMaxSchemaVersion);
    document.schemaVersion = static_cast<int32_t>(schemaVersion);

    const json& updatedAt = object.at("updatedAt");
    // at() throws for a missing key, so a document without a time has to say null explicitly;
    // updatedAt then keeps its initial state.
    if (!updatedAt.is_null()) {
        Require(updatedAt.is_string() && updatedAt.get_ref<const std::string&>().size() <= kMaxUpdatedAtBytes);
        document.updatedAt = updatedAt.get<std::string>();
    }

    const json& settings = object.at("settings");
    if (settings.is_null()) {
        // Null settings are accepted at revision 0 only. The reverse is not demanded: revision 0
        // may also come with a settings object.
        Require(document.revision == 0);
    } else {
        document.settings = Decode(settings);
    }
    return document;
}

}  // namespace

bool ValidPreferences(const PreferenceMap& map) {
    if (map.size() > kMaxEntries) return false;
    for (const auto& [key, value] : map) {
        if (!ValidKey(key)) return false;
        if (const double* number = std::get_if<double>(&value); number != nullptr && !std::isfinite(*number)) {
            return false;
        }
        if (const std::string* text = std::get_if<std::string>(&value); text != nullptr && !ValidText(*text)) {
            return false;
        }
    }
    // The size can only be measured on the finished text. A text that is not valid UTF-8 makes
    // Dump throw here, which becomes a plain false.
    try {
        return Dump(Encode(map)).size() <= kMaxCompactBytes;
    } catch (...) {
        return false;
    }
}

std::string WritePreferenceMap(const PreferenceMap& map) { return Dump(Encode(map)); }

std::string WritePreferencesRequest(uint32_t baseRevision, const PreferenceMap& map) {
    json body = json::object();
    body["baseRevision"] = baseRevision;
    body["schemaVersion"] = 1;
    body["settings"] = Encode(map);
    return Dump(body);
}

PreferenceMap ReadPreferenceMap(const std::string& text) { return Decode(json::parse(text)); }

AccountPreferences ReadPreferencesDocument(const std::string& text) { return Document(json::parse(text)); }

AccountPreferences ReadPreferencesConflict(const std::string& text) {
    const json body = json::parse(text);
    Require(body.is_object());
    return Document(body.at("current"));
}

}  // namespace infra::adapters::accounts
