/*
 * Splits sampler uniforms into textures and sampler states when a stage declares more than 16
 * sampler elements. ShareSamplerFamilies collects the declarations into a table of SplitSampler
 * entries and then edits only the state names there, in steps from mild to drastic. Elements share
 * a state by holding the same name, so the number of states is the number of distinct names. The
 * text is rebuilt last, when the names are final: CombineSamplerUses wraps the uses between
 * declarations, and the state declarations go in at the end of the preamble.
 */
#include "infra/rhi/shader_cross/sampler_sharing.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

#include "infra/rhi/shader_cross/varying_locations.h"

namespace infra::rhi::shader_cross {
namespace {

// Compared with the declared elements to decide whether to split at all, and later with the
// distinct state names to decide when sharing can stop.
constexpr std::size_t kMaxSamplerStates = 16;

struct TextureTypes {
    const char* texture;
    const char* samplerState;
};

// Group 1 is the sampler type and group 2 the whole declarator list: `uniform highp sampler2D a,
// b[4];` gives "sampler2D" and "a, b[4]". sampler2D stands before sampler2DArray in the
// alternation, but the blank required after the type makes the match back up and take the longer
// name.
const std::regex& DeclarationPattern() {
    static const std::regex pattern(
        R"(\buniform[ \t]+(?:(?:lowp|mediump|highp)[ \t]+)?(sampler2D|sampler2DArray|sampler3D|samplerCube|sampler2DShadow|isampler2D|usampler2D)[ \t]+([^;]+);)");
    return pattern;
}

// Needs a key for every type DeclarationPattern accepts: the lookups use at(), which throws
// std::out_of_range for a missing one.
const std::map<std::string, TextureTypes>& TextureTypeTable() {
    static const std::map<std::string, TextureTypes> table = {
        {"sampler2D", {"texture2D", "sampler"}},       {"sampler2DArray", {"texture2DArray", "sampler"}},
        {"sampler3D", {"texture3D", "sampler"}},       {"samplerCube", {"textureCube", "sampler"}},
        {"sampler2DShadow", {"texture2D", "samplerShadow"}}, {"isampler2D", {"itexture2D", "sampler"}},
        {"usampler2D", {"utexture2D", "sampler"}},
    };
    return table;
}

// A half-open range [start, end) in the original text and what replaces it. The regex iterator
// walks forward, so the list is in text order, which the rebuild depends on.
struct Declaration {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Word characters stay bare because a backslash before a letter can change its meaning: \d would
// match a digit.
std::string EscapeForPattern(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (!IsWordChar(c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A name held by several textures or elements counts once: a {t}, b {t} and c {c_0, c_1} make 3
// states.
std::size_t SamplerStateCount(const std::map<std::string, SplitSampler>& splits) {
    std::set<std::string> names;
    for (const auto& [name, split] : splits) names.insert(split.samplerNames.begin(), split.samplerNames.end());
    return names.size();
}

std::size_t DistinctNames(const std::vector<std::string>& names) {
    return std::set<std::string>(names.begin(), names.end()).size();
}

// Saturating, so an absurd index cannot overflow; it is capped at the last
// element anyway.
std::size_t ParseIndex(const std::string& digits) {
    std::size_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<std::size_t>(c - '0');
        if (value > kMaxArrayCount) return kMaxArrayCount;
    }
    return value;
}

}  // namespace

// False for an empty string, so an index must have at least one digit to count as constant.
bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Getting the same name back is how the caller recognises a name without a family.
std::string FamilyOf(const std::string& name, bool isArray) {
    if (isArray) return name;
    std::size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    return end == 0 ? name : name.substr(0, end);
}

// A single pass that copies everything but the split names. With tex3 sharing the state tex,
// `texture(tex3, uv)` becomes `texture(sampler2D(tex3, zm_sampler_tex), uv)`.
std::string CombineSamplerUses(const std::string& text, const std::map<std::string, SplitSampler>& splits) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A name counts only from its first character and not after a dot, so a struct member
        // spelled like a texture is copied unchanged.
        const bool starts = IsWordChar(text[i]) && (i == 0 || (!IsWordChar(text[i - 1]) && text[i - 1] != '.'));
        if (!starts) {
            result += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsWordChar(text[end])) ++end;
        const auto split = splits.find(text.substr(i, end - i));
        if (split == splits.end()) {
            result.append(text, i, end - i);
            i = end;
            continue;
        }
        // Element 0 also serves an index that is not a literal number. ShareSamplerFamilies has by
        // then given all elements of such an array the same name, so any element would do.
        std::size_t element = 0;
        std::size_t spanEnd = end;
        if (split->second.isArray) {
            std::size_t next = end;
            while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
            if (next < text.size() && text[next] == '[') {
                // Depth is counted so that `tex[idx[2]]` ends at the outer bracket. If the bracket
                // is never closed, the span runs to the end of the text.
                int depth = 0;
                std::size_t close = next;
                for (; close < text.size(); ++close) {
                    if (text[close] == '[') ++depth;
                    if (text[close] == ']' && --depth == 0) break;
                }
                spanEnd = close < text.size() ? close + 1 : text.size();
                const std::size_t indexEnd = close < text.size() ? close : text.size();
                const std::string index = Trim(text.substr(next + 1, indexEnd - next - 1));
                if (AllDigits(index)) {
                    // An index past the end takes the last element's state: 9 in an array of 4
                    // gives element 3. The subtraction cannot wrap, as ArrayCount returns at least
                    // 1.
                    element = std::min(ParseIndex(index), split->second.samplerNames.size() - 1);
                }
            }
        }
        result += split->second.combinedType + "(" + text.substr(i, spanEnd - i) + ", zm_sampler_" +
                  split->second.samplerNames[element] + ")";
        // Continues behind the whole span, so names inside the index are copied without being
        // wrapped themselves.
        i = spanEnd;
    }
    return result;
}

std::string ShareSamplerFamilies(const std::string& text, std::string& diagnostic, SamplerStateMap& map) {
    std::map<std::string, SplitSampler> splits;
    // The map is sorted by name; this list keeps declaration order, which settles ties between
    // equally wide arrays and the order of the forced sharing.
    std::vector<std::string> textureOrder;
    std::vector<Declaration> declarations;
    std::size_t elementCount = 0;

    const std::regex& pattern = DeclarationPattern();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string samplerType = m.str(1);
        const TextureTypes& types = TextureTypeTable().at(samplerType);
        Declaration declaration;
        declaration.start = static_cast<std::size_t>(m.position(0));
        declaration.end = declaration.start + static_cast<std::size_t>(m.length(0));
        const std::string declarators = m.str(2);
        std::size_t from = 0;
        // With no comma left, `from` becomes size + 1 and ends the loop. An empty piece, as after
        // a trailing comma, is skipped.
        while (from <= declarators.size()) {
            std::size_t comma = declarators.find(',', from);
            if (comma == std::string::npos) comma = declarators.size();
            const std::string declarator = Trim(declarators.substr(from, comma - from));
            from = comma + 1;
            if (declarator.empty()) continue;
            const std::size_t bracket = declarator.find('[');
            SplitSampler split;
            split.combinedType = samplerType;
            split.isArray = bracket != std::string::npos;
            const std::string name = Trim(declarator.substr(0, bracket));
            const std::size_t count = split.isArray ? ArrayCount(declarator) : 1;
            if (split.isArray) {
                // Each element starts with a state of its own: `tex[3]` gives tex_0, tex_1 and
                // tex_2, while a scalar uses its bare name.
                for (std::size_t e = 0; e < count; ++e) split.samplerNames.push_back(name + "_" + std::to_string(e));
            } else {
                split.samplerNames.push_back(name);
            }
            splits[name] = std::move(split);
            textureOrder.push_back(name);
            elementCount += count;
            // One statement per declarator, with array lengths kept: `uniform sampler2D a, b[2];`
            // becomes `uniform texture2D a;uniform texture2D b[2];`.
            declaration.replacement += std::string("uniform ") + types.texture + " " + declarator + ";";
        }
        declarations.push_back(std::move(declaration));
    }
    if (elementCount <= kMaxSamplerStates) return text;

    // An array indexed by anything but a constant shares one state for all its
    // elements: the element is unknown until the shader runs.
    for (auto& [name, split] : splits) {
        if (!split.isArray) continue;
        const std::regex use("\\b" + EscapeForPattern(name) + R"(\s*\[([^\]]*)\])");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it) {
            if (!AllDigits(Trim((*it).str(1)))) {
                // One such use settles the whole array, its constant uses included.
                std::fill(split.samplerNames.begin(), split.samplerNames.end(), name);
                break;
            }
        }
    }

    std::map<std::string, std::vector<std::string>> families;
    for (const std::string& name : textureOrder) {
        if (splits[name].isArray) continue;
        const std::string family = FamilyOf(name, false);
        if (family != name) families[family].push_back(name);
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> byCount(families.begin(), families.end());
    // The largest family goes first because n members sharing a state save n - 1. Families of
    // equal size stay in the map's name order, so the same input gives the same sharing.
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    for (const auto& [family, members] : byCount) {
        // Checked before each family, so sharing stops once the states fit: tex0 to tex3 plus 14
        // unrelated scalars go from 18 to 15, and later families keep their own states.
        if (SamplerStateCount(splits) <= kMaxSamplerStates) break;
        if (members.size() < 2) continue;
        for (const std::string& member : members) splits[member].samplerNames.front() = family;
    }

    // Arrays give up sampler states from their end.
    while (SamplerStateCount(splits) > kMaxSamplerStates) {
        SplitSampler* widest = nullptr;
        // Starting at 1 passes over arrays already down to one name. When no array is wider,
        // `widest` stays null and the loop ends.
        std::size_t widestCount = 1;
        for (const std::string& name : textureOrder) {
            SplitSampler& split = splits[name];
            if (!split.isArray) continue;
            const std::size_t distinct = DistinctNames(split.samplerNames);
            if (distinct > widestCount) {
                widest = &split;
                widestCount = distinct;
            }
        }
        if (widest == nullptr) break;
        std::vector<std::string>& names = widest->samplerNames;
        const std::string last = names.back();
        // Finds where the equal tail begins, then renames that tail to the name before it: {t_0,
        // t_1, t_2, t_3} becomes {t_0, t_1, t_2, t_2}, then {t_0, t_1, t_1, t_1}. Each pass
        // removes one distinct name, so the loop ends.
        std::size_t run = names.size();
        while (run > 0 && names[run - 1] == last) --run;
        const std::string prev = names[run - 1];  // exists: the array has two distinct names
        std::replace(names.begin(), names.end(), last, prev);
    }

    if (SamplerStateCount(splits) > kMaxSamplerStates) {
        diagnostic += kForcedSharingLine;
        std::string shared;
        bool first = true;
        for (const std::string& name : textureOrder) {
            SplitSampler& split = splits[name];
            if (split.isArray) continue;
            // The first declared scalar lends its current name, which may already be a family
            // name. Later scalars join one at a time until the count fits.
            if (first) shared = split.samplerNames.front();
            first = false;
            split.samplerNames.front() = shared;
            if (SamplerStateCount(splits) <= kMaxSamplerStates) break;
        }
    }

    std::string rebuilt;
    std::size_t previousEnd = 0;
    for (const Declaration& declaration : declarations) {
        // Only the text between declarations is wrapped. The replacements are added afterwards,
        // since the texture names in them must stay plain.
        rebuilt += CombineSamplerUses(text.substr(previousEnd, declaration.start - previousEnd), splits);
        rebuilt += declaration.replacement;
        previousEnd = declaration.end;
    }
    rebuilt += CombineSamplerUses(text.substr(previousEnd), splits);

    // Keyed by state name, so a shared state is declared once.
    std::map<std::string, std::string> stateTypes;
    for (const auto& [name, split] : splits) {
        map[name] = split.samplerNames;
        const char* type = TextureTypeTable().at(split.combinedType).samplerState;
        for (const std::string& entry : split.samplerNames) stateTypes[entry] = type;
    }
    std::string states;
    for (const auto& [entry, type] : stateTypes) states += "uniform " + type + " zm_sampler_" + entry + ";\n";
    // The position is taken from the rebuilt text, because offsets into `text` no longer fit it.
    rebuilt.insert(PreambleEnd(rebuilt), states);
    return rebuilt;
}

}  // namespace infra::rhi::shader_cross
