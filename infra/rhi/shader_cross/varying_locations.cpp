/*
 * Gives vertex outputs and fragment inputs explicit locations by rewriting their declarations as
 * text. AssignVaryingLocations runs Rewrite on the vertex stage and then on the fragment stage
 * with one shared map and counter, so an input finds the number its output received. VaryingSlots
 * and ArrayCount tell how far the counter moves for each new name.
 */
#include "infra/rhi/shader_cross/varying_locations.h"

#include <cctype>
#include <map>
#include <regex>

#include "infra/rhi/shader_cross/glsl_preparation.h"

namespace infra::rhi::shader_cross {
namespace {

// A length given by a named constant is unknown here; 16 is more than any
// stage's varyings or sampler arrays use.
constexpr std::size_t kUnknownArrayCount = 16;

// The groups are interpolation qualifiers, direction, type with optional precision, and
// declarators: `flat out highp vec3 a, b[2];` gives "flat ", "out", "highp vec3" and "a, b[2]".
// Group 4 admits no parentheses, so function parameters do not match.
const std::regex& VaryingDeclarationPattern() {
    static const std::regex pattern(
        R"(\b((?:(?:flat|smooth|noperspective|centroid)[ \t]+)*)(in|out)[ \t]+((?:(?:lowp|mediump|highp)[ \t]+)?\w+)[ \t]+([\w \t,\[\]]+?)[ \t]*;)");
    return pattern;
}

// The first digit is the column count: mat4x3 has 4 columns.
const std::regex& MatrixPattern() {
    static const std::regex pattern(R"(^d?mat([234])(?:x([234]))?$)");
    return pattern;
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A declaration begins with a qualifier or its direction at the start of a
// word. The pattern is tried only there: a search through the whole text made
// a full attempt at every character, most of the work of cross-compiling a
// shader.
bool MayStartDeclaration(const std::string& text, std::size_t position) {
    if (position > 0 && IsWordCharacter(text[position - 1])) return false;
    // A cheap prefix test: `int` passes because of "in", and the pattern then rejects it.
    for (const char* word : {"in", "out", "flat", "smooth", "noperspective", "centroid"}) {
        if (text.compare(position, std::char_traits<char>::length(word), word) == 0) return true;
    }
    return false;
}

// Steps back over blanks to what precedes the declaration. In `layout(location=0) in vec3 p;` that
// is a parenthesis, so a declaration with its own layout is left alone.
bool VaryingStartsStatement(const std::string& text, std::size_t position) {
    while (position > 0 && (text[position - 1] == ' ' || text[position - 1] == '\t')) --position;
    if (position == 0) return true;
    const char c = text[position - 1];
    return c == '\n' || c == ';' || c == '{' || c == '}';
}

void Rewrite(std::string& text, const std::string& direction, std::map<std::string, unsigned>& locations,
             unsigned& next) {
    std::string result;
    // Source offset up to which the text is already in `result`. Skipped matches leave it alone
    // and are copied later with the surrounding text.
    std::size_t copied = 0;
    bool rewritten = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::smatch m;
        // match_continuous ties the match to `position`; match_prev_avail lets \b see the
        // character before it instead of taking `position` for the start of the text.
        const auto flags = std::regex_constants::match_continuous |
                           (position > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default);
        if (!MayStartDeclaration(text, position) ||
            !std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(position), text.cend(), m,
                               VaryingDeclarationPattern(), flags)) {
            ++position;
            continue;
        }
        const std::size_t start = position;
        position = start + static_cast<std::size_t>(m.length(0));
        if (m.str(2) != direction) continue;
        if (!VaryingStartsStatement(text, start)) continue;
        result.append(text, copied, start - copied);
        const std::string type = m.str(3);
        const std::size_t blank = type.find_last_of(" \t");
        // Precision is dropped because MatrixPattern must match the whole type: "highp mat3" would
        // count as one slot instead of three.
        const std::string baseType = blank == std::string::npos ? type : type.substr(blank + 1);
        const std::string declarators = m.str(4);
        std::size_t from = 0;
        while (from <= declarators.size()) {
            std::size_t comma = declarators.find(',', from);
            if (comma == std::string::npos) comma = declarators.size();
            const std::string declarator = Trim(declarators.substr(from, comma - from));
            from = comma + 1;
            if (declarator.empty()) continue;
            // The name without its brackets links the two stages.
            const std::string key = Trim(declarator.substr(0, declarator.find('[')));
            auto found = locations.find(key);
            if (found == locations.end()) {
                // Only a new name moves the counter: vec3 a, mat3 b and vec2 c get 0, 1 and 4, as
                // b fills 1 to 3.
                found = locations.emplace(key, next).first;
                next += VaryingSlots(baseType, declarator);
            }
            result += "layout(location=" + std::to_string(found->second) + ") " + m.str(1) + direction + " " + type +
                      " " + declarator + ";";
        }
        copied = start + static_cast<std::size_t>(m.length(0));
        rewritten = true;
    }
    if (!rewritten) return;
    result.append(text, copied, std::string::npos);
    // Inserted after the copying is done, since the offsets in `copied` refer to the source text.
    result.insert(PreambleEnd(result), "#extension GL_ARB_separate_shader_objects : enable\n");
    text = std::move(result);
}

}  // namespace

std::size_t ArrayCount(const std::string& declarator) {
    const std::size_t bracket = declarator.find('[');
    if (bracket == std::string::npos) return 1;
    const std::string inside = Trim(declarator.substr(bracket + 1));
    if (inside.empty() || !std::isdigit(static_cast<unsigned char>(inside[0]))) return kUnknownArrayCount;
    std::size_t count = 0;
    for (std::size_t i = 0; i < inside.size() && std::isdigit(static_cast<unsigned char>(inside[i])); ++i) {
        count = count * 10 + static_cast<std::size_t>(inside[i] - '0');
        // Checked after each digit, so a long number cannot overflow.
        if (count > kMaxArrayCount) return kMaxArrayCount;
    }
    return count == 0 ? 1 : count;
}

// `mat3 m[2]` takes 3 * 2 = 6 locations; a type that is not a matrix takes one per element.
unsigned VaryingSlots(const std::string& type, const std::string& declarator) {
    unsigned slots = 1;
    std::smatch m;
    if (std::regex_match(type, m, MatrixPattern())) slots = static_cast<unsigned>(m.str(1)[0] - '0');
    return slots * static_cast<unsigned>(ArrayCount(declarator));
}

// The vertex stage must go first. A fragment input without a matching output takes the next free
// location.
void AssignVaryingLocations(std::string& vertexText, std::string& fragmentText) {
    std::map<std::string, unsigned> locations;
    unsigned next = 0;
    Rewrite(vertexText, "out", locations, next);
    Rewrite(fragmentText, "in", locations, next);
}

}  // namespace infra::rhi::shader_cross
