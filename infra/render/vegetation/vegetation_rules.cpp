/*
 * Turns a JSON text of vegetation settings into range-checked rules. Defaults calls
 * LoadVegetationRules, which reads the file and passes its text through ParseVegetationRules to
 * Read. Read starts from the built-in values, overwrites those the document names and checks the
 * merged result. A broken rule travels as an exception up to ParseVegetationRules, which turns it
 * into a short failure text beside default rules. Defaults keeps its first result for the life of
 * the process, so later edits to the file do not reach its callers.
 */
#include "infra/render/vegetation/vegetation_rules.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "infra/files/bounded_file_read.h"
#include "raylib_core/raylib.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

using nlohmann::json;

// The rules are a few hundred bytes; a file past this is refused as invalid rather than read whole.
constexpr uint64_t kRulesFileCap = 1024u * 1024u;

// Kept apart from the JSON library's exceptions so that ParseVegetationRules can report the name
// of the failed check; what() becomes the failure text.
struct RulesFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const char* why) { throw RulesFailure(why); }

// The pointer leads into the document and is valid only as long as it. A key holding JSON null is
// still found, so the readers below refuse it as a wrong type instead of treating it as absent.
const json* Find(const json& document, const char* key) {
    const auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

// An absent key leaves out untouched, which is how a partial file keeps the built-in value for
// everything it does not mention. The other readers follow the same rule.
void ReadBool(const json& document, const char* key, bool& out) {
    const json* value = Find(document, key);
    if (value == nullptr) return;
    if (!value->is_boolean()) Fail("type");
    out = value->get<bool>();
}

// Too large for a float becomes infinite, which the range checks then refuse.
float ToFloat(double value) {
    // Converting a double beyond the float range is undefined in C++, so it is caught before the
    // cast. For example 1e39 lies above the float maximum of about 3.4e38 and becomes positive
    // infinity.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                                   : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

void ReadNumber(const json& document, const char* key, float& out) {
    const json* value = Find(document, key);
    if (value == nullptr) return;
    // Booleans pass as numbers here: true for detailScale gives 1.0, which then has to meet the
    // range check like any other value.
    if (value->is_boolean()) {
        out = value->get<bool>() ? 1.0f : 0.0f;
    } else if (value->is_number()) {
        out = ToFloat(value->get<double>());
    } else {
        Fail("type");
    }
}

// Any whole number is accepted and reduced modulo 2^32 instead of being refused: 4294967297
// becomes 1, and -1 becomes 4294967295.
void ReadSeed(const json& document, const char* key, uint32_t& out) {
    const json* value = Find(document, key);
    if (value == nullptr) return;
    if (value->is_boolean()) {
        out = value->get<bool>() ? 1u : 0u;
    } else if (value->is_number_unsigned()) {
        out = static_cast<uint32_t>(value->get<uint64_t>());
    } else if (value->is_number_integer()) {
        out = static_cast<uint32_t>(value->get<int64_t>());
    } else if (value->is_number_float()) {
        const double read = value->get<double>();
        if (!std::isfinite(read)) Fail("type");
        // The fraction is dropped and the remainder taken before the cast, so the value fits an
        // int64_t however large it was. fmod keeps the sign, so -1.5 goes to -1 and then wraps to
        // 4294967295, the same as the integer -1.
        out = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(read), 4294967296.0)));
    } else {
        Fail("type");
    }
}

// Both ends are inclusive. The finite test refuses the infinities that ToFloat produces.
bool Within(float value, float minimum, float maximum) {
    return std::isfinite(value) && value >= minimum && value <= maximum;
}

// Groups are tested in order and the first failure names the reading, so a file with several bad
// values reports just one group. Values are checked even when their feature is switched off. The
// built-in defaults all pass, which lets an empty object be accepted.
void Check(const VegetationRules& r) {
    const VegetationContactRules& c = r.contact;
    if (!Within(c.outlineOpacity, 0.0f, 1.0f) || !Within(c.contactShadowOpacity, 0.0f, 0.6f) ||
        !Within(std::fabs(c.contactShadowOffsetX), 0.0f, 4.0f) ||
        !Within(std::fabs(c.contactShadowOffsetY), 0.0f, 4.0f) ||
        !Within(std::fabs(c.hangingTipOffsetX), 0.0f, 12.0f) || !Within(c.hangingTipOffsetY, 0.0f, 12.0f)) {
        Fail("contact range");
    }
    const AccentRules& a = r.accents;
    if (!Within(a.mossCover, 0.2f, 0.9f) || !Within(a.rootBurial, 2.0f, 12.0f)) Fail("root range");
    if (!Within(a.density, 0.0f, 1.0f) || !Within(a.spacing, 32.0f, 192.0f) ||
        !Within(a.minimumSeparation, 24.0f, 96.0f) || !Within(a.scale, 0.5f, 1.5f)) {
        Fail("accent range");
    }
    if (!Within(r.texelsPerWorldUnit, 1.0f, 2.0f) || !Within(r.mossSpread, 8.0f, 64.0f) ||
        !Within(r.mossPatch, 24.0f, 240.0f) || !Within(r.mossBrightness, 0.25f, 1.5f) ||
        !Within(r.mossMaterial, 64.0f, 640.0f)) {
        Fail("range");
    }
}

VegetationRules Read(const std::string& text) {
    // Syntax errors throw here, and comments are not tolerated: a rules file containing one is
    // rejected as a whole.
    const json document = json::parse(text, nullptr, true, false);
    if (!document.is_object()) Fail("not an object");
    if (const json* schema = Find(document, "schema")) {
        if (!schema->is_number() && !schema->is_boolean()) Fail("schema");
        // The schema is optional and compared after truncation, so 6.9 counts as 6 and passes
        // while 0.9 counts as 0 and fails. The number only admits the file; the keys below are
        // read the same way for each accepted value.
        const double value = schema->get<double>();
        if (!std::isfinite(value) || std::trunc(value) < 1.0 || std::trunc(value) > 6.0) Fail("schema");
    }
    // Keys not listed here are ignored without a failure, so a misspelled name silently leaves its
    // default in place.
    VegetationRules r;
    ReadBool(document, "replaceLegacyPlants", r.replaceLegacyPlants);
    ReadBool(document, "enabled", r.enabled);
    ReadBool(document, "natural", r.natural);
    ReadSeed(document, "seed", r.seed);
    ReadNumber(document, "texelsPerWorldUnit", r.texelsPerWorldUnit);
    ReadNumber(document, "mossSpreadWorld", r.mossSpread);
    ReadNumber(document, "mossPatchWorld", r.mossPatch);
    ReadNumber(document, "mossBrightness", r.mossBrightness);
    ReadNumber(document, "mossMaterialWorld", r.mossMaterial);
    ReadBool(document, "detailsEnabled", r.accents.enabled);
    ReadNumber(document, "detailDensity", r.accents.density);
    ReadNumber(document, "detailSpacingWorld", r.accents.spacing);
    ReadNumber(document, "detailMinSeparationWorld", r.accents.minimumSeparation);
    ReadNumber(document, "detailScale", r.accents.scale);
    ReadNumber(document, "detailMossCover", r.accents.mossCover);
    ReadNumber(document, "detailRootBurialWorld", r.accents.rootBurial);
    ReadBool(document, "plantOutlineEnabled", r.contact.outlineEnabled);
    ReadNumber(document, "plantOutlineOpacity", r.contact.outlineOpacity);
    ReadBool(document, "plantContactShadows", r.contact.contactShadows);
    ReadNumber(document, "plantContactShadowOpacity", r.contact.contactShadowOpacity);
    ReadNumber(document, "plantContactShadowOffsetWorldX", r.contact.contactShadowOffsetX);
    ReadNumber(document, "plantContactShadowOffsetWorldY", r.contact.contactShadowOffsetY);
    ReadNumber(document, "plantHangingShadowTipOffsetWorldX", r.contact.hangingTipOffsetX);
    ReadNumber(document, "plantHangingShadowTipOffsetWorldY", r.contact.hangingTipOffsetY);
    // Runs after all the reads, so no partly checked rules are returned.
    Check(r);
    return r;
}

}  // namespace

// Only rule failures and JSON exceptions become a failure text; others, such as running out of
// memory, pass through to the caller.
VegetationRulesReading ParseVegetationRules(const std::string& text) {
    VegetationRulesReading reading;
    try {
        reading.rules = Read(text);
    } catch (const RulesFailure& failure) {
        reading.failure = failure.what();
    } catch (const json::exception&) {
        reading.failure = "json";
    }
    if (!reading.failure.empty()) reading.rules = VegetationRules{};
    return reading;
}

std::filesystem::path VegetationRulesPath() {
    const char* named = std::getenv("ZELMORAN_VEGETATION_RULES");
    if (named != nullptr) return std::filesystem::path(named);
    return std::filesystem::path("assets/config/vegetation.json");
}

VegetationRulesReading LoadVegetationRules(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(DataPath(path), kRulesFileCap, bytes);
    // The failure stays empty here, so a caller cannot tell an absent or unreadable file from an
    // accepted one that changes nothing.
    if (status == FileReadStatus::Missing || status == FileReadStatus::ReadError) return {};
    VegetationRulesReading reading;
    if (status == FileReadStatus::TooLarge) {
        reading.failure = "file size";
    } else {
        reading = ParseVegetationRules(std::string(bytes.begin(), bytes.end()));
    }
    // The log line is the same for each cause; the particular check is found only in the returned
    // failure.
    if (!reading.failure.empty()) TraceLog(LOG_WARNING, "VEGETATION: invalid rules; using cushion defaults");
    return reading;
}

const VegetationRules& VegetationRules::Defaults() {
    // Initialised once, even if several threads make the first call together. Only the rules are
    // kept, so the failure text is lost here, and changing the environment variable afterwards has
    // no effect.
    static const VegetationRules rules = LoadVegetationRules(VegetationRulesPath()).rules;
    return rules;
}

}  // namespace infra::render_internal
