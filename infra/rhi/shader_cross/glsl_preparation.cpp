/*
 * Rewrites one GLSL stage as plain text, step by step, until it can go to the front end for the
 * chosen target. PrepareStage sets the order: comments go first so that word searches cannot hit
 * them, the version 100 upgrade comes before the steps that look for `in` declarations, and
 * sampler sharing sees the finished text. The search helpers copy whatever they do not match
 * through unchanged, so a construct they do not recognise stays as written. Calls share only the
 * compiled patterns and the attribute table, both constant once built.
 */
#include "infra/rhi/shader_cross/glsl_preparation.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <regex>

#include "infra/rhi/shader_cross/sampler_sharing.h"

namespace infra::rhi::shader_cross {
namespace {

// One past the highest location in RaylibAttributes (8), so an input with an unlisted name cannot
// collide with a listed one.
constexpr unsigned kFirstFreeInputLocation = 9;

// Goes into both stages ahead of the shader's own declarations, since the epilogue and
// zm_FragCoord() below read it.
const char* const kHeaderStart = "uniform vec4 zm_driver;\n";
// The shader's own main becomes zm_main and this one wraps it, so the fix-up runs after the shader
// has written its position. The depth line maps z from -w..w to 0..w: with w = 2, z = -2 gives 0
// and z = 2 gives 2.
const char* const kVertexEpilogue =
    "\nvoid main()\n{\n    zm_main();\n    gl_Position.y *= zm_driver.x;\n"
    "    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;\n}\n";
// With driver y at 1 and z at 720, a window y of 0.5 comes back as 719.5; the other components
// pass through.
const char* const kFragCoordFunction =
    "vec4 zm_FragCoord()\n{\n    return vec4(gl_FragCoord.x, zm_driver.y > 0.5 ? zm_driver.z - gl_FragCoord.y : "
    "gl_FragCoord.y, gl_FragCoord.z, gl_FragCoord.w);\n}\n";
const char* const kDemoteExtension = "#extension GL_EXT_demote_to_helper_invocation : require\n";

struct Patterns {
    std::regex version100{R"(#version\s+100\b[^\n]*)"};
    // Group 1 is the type with its optional precision, group 2 the comma-separated names. Brackets
    // are not in the name class, so an array declaration does not match and is left as written.
    std::regex input{R"(\bin[ \t]+((?:(?:lowp|mediump|highp)[ \t]+)?\w+)[ \t]+([\w \t,]+?)[ \t]*;)"};
    // Group 1 is the function name, group 2 all the if rows, group 3 the expression of the final
    // return. Spacing and line breaks must match exactly; a function laid out differently is not
    // converted.
    std::regex function{R"(vec3 (cosmetic\w+)\(float id\) \{\n((?:if\(id<[^\n]*\n)+)return ([^\n]*);\n\})"};
    std::regex row{R"(if\(id<([0-9.]+)\)return ([^;]*);)"};
    // The upgrade and renaming patterns run on every call too, so they are
    // compiled once as well.
    std::regex derivatives{R"(#extension\s+GL_OES_standard_derivatives[^\n]*)"};
    std::regex attribute{R"(\battribute\s+)"};
    std::regex varying{R"(\bvarying\s+)"};
    std::regex texture2D{R"(\btexture2D\s*\()"};
    std::regex textureCube{R"(\btextureCube\s*\()"};
    std::regex fragColor{R"(\bgl_FragColor\b)"};
    std::regex main{R"(\bvoid\s+main\s*\(\s*(void)?\s*\))"};
    std::regex fragCoord{R"(\bgl_FragCoord\b)"};
    std::regex discard{R"(\bdiscard\b)"};
};

// Built on the first call; the language makes that initialisation happen once even with several
// threads, and the object is const afterwards.
const Patterns& GetPatterns() {
    static const Patterns patterns;
    return patterns;
}

// Every match of each pattern above begins with a fixed word; the pattern is
// tried only where that word occurs. The library's search makes a full
// attempt at every character, and the searches and replacements through whole
// shaders were most of the work of cross-compiling one.
std::size_t MatchAt(const std::string& text, std::size_t position, const std::regex& pattern, std::smatch& match) {
    // The first flag pins the match to `position`. The second lets a leading \b look at the
    // character before it: in "mytexture2D(" the word is found at offset 2, and without the flag
    // that spot would count as a start of text and match.
    const auto flags = std::regex_constants::match_continuous |
                       (position > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default);
    if (!std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(position), text.cend(), match, pattern, flags)) {
        // Zero can mean "no match" because a real match covers at least the pattern's fixed word.
        return 0;
    }
    return static_cast<std::size_t>(match.length(0));
}

// The plain word search finds candidates and the pattern decides, so "#version 1000" does not
// count as version 100: the closing \b rejects it.
bool Contains(const std::string& text, const std::string& word, const std::regex& pattern) {
    std::smatch match;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (MatchAt(text, at, pattern, match) > 0) return true;
    }
    return false;
}

// As std::regex_replace with a replacement that holds no '$'.
std::string Replace(const std::string& text, const std::string& word, const std::regex& pattern,
                    const std::string& replacement) {
    std::string result;
    std::size_t copied = 0;
    std::smatch match;
    for (std::size_t at = text.find(word); at != std::string::npos;) {
        const std::size_t length = MatchAt(text, at, pattern, match);
        if (length == 0) {
            at = text.find(word, at + 1);
            continue;
        }
        result.append(text, copied, at - copied);
        result += replacement;
        copied = at + length;
        // The search goes on in the original text behind the match, not in the result, so a
        // replacement that contains the searched word, such as "#version 330", is not replaced
        // again.
        at = text.find(word, copied);
    }
    // Still zero only when nothing was replaced, since a match is never empty.
    if (copied == 0) return text;
    result.append(text, copied, std::string::npos);
    return result;
}

// True when the nearest non-blank character before `position` is absent or
// ends a statement or line, so a declaration there carries no qualifier.
bool StartsStatement(const std::string& text, std::size_t position) {
    while (position > 0 && (text[position - 1] == ' ' || text[position - 1] == '\t')) --position;
    if (position == 0) return true;
    const char c = text[position - 1];
    return c == '\n' || c == ';' || c == '{' || c == '}';
}

// Blank entries are dropped: "a, b,,c" gives a, b and c.
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = Trim(list.substr(start, comma - start));
        if (!name.empty()) names.push_back(std::move(name));
        // For the last name `comma` is the list's size, so this moves `start` past it and ends the
        // loop.
        start = comma + 1;
    }
    return names;
}

// Splits each declaration into one per name, because each name needs its own location: "in vec3
// vertexPosition, offset;" becomes "layout(location=0) in vec3 vertexPosition;layout(location=9)
// in vec3 offset;".
std::string NumberInputs(const std::string& text) {
    const std::regex& input = GetPatterns().input;
    std::string result;
    std::size_t copied = 0;
    unsigned next = kFirstFreeInputLocation;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), input); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::size_t start = static_cast<std::size_t>(m.position(0));
        // Skips declarations with a qualifier in front, such as "flat in" or an explicit layout.
        // `copied` does not move, so the skipped text is carried over by the next append.
        if (!StartsStatement(text, start)) continue;
        result.append(text, copied, start - copied);
        for (const std::string& name : SplitNames(m.str(2))) {
            const auto& attributes = RaylibAttributes();
            const auto known = attributes.find(name);
            const unsigned location = known != attributes.end() ? known->second : next++;
            result += "layout(location=" + std::to_string(location) + ") in " + m.str(1) + " " + name + ";";
        }
        copied = start + static_cast<std::size_t>(m.length(0));
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// A threshold the conversion cannot read (only dots, or out of range) is a row
// that does not agree, so the function keeps its if-chain: a malformed shader
// must not throw out of a program load, where nothing catches it.
bool ThresholdAgrees(const std::string& text, int index) {
    double value = 0.0;
    // std::from_chars reports errors by value instead of throwing, and does not depend on the
    // locale.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error != std::errc()) return false;
    // Row 0 must test 0.5, row 1 must test 1.5, and so on; this is what lets the table be indexed
    // by rounding.
    return std::fabs(value - (index + 0.5)) < 1e-6;
}

}  // namespace

// All-blank text gives an empty string. The casts keep bytes above 127 within the range
// std::isspace accepts.
std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// The returned reference stays valid for the whole run, and NumberInputs looks names up here
// before it hands out a free location.
const std::map<std::string, unsigned>& RaylibAttributes() {
    static const std::map<std::string, unsigned> attributes = {
        {"vertexPosition", 0}, {"vertexTexCoord", 1},  {"vertexNormal", 2},  {"vertexColor", 3},
        {"vertexTangent", 4},  {"vertexTexCoord2", 5}, {"vertexBoneIds", 7}, {"vertexBoneWeights", 8},
    };
    return attributes;
}

// For "#version 330\n#extension A : enable\nuniform ..." this is the position of "uniform". Text
// without a version line is scanned from its start. GLSL wants extension lines before other
// declarations, so inserted text has to go here.
std::size_t PreambleEnd(const std::string& text) {
    std::size_t p = 0;
    const std::size_t version = text.find("#version");
    if (version != std::string::npos) {
        const std::size_t lineEnd = text.find('\n', version);
        if (lineEnd == std::string::npos) return text.size();
        p = lineEnd + 1;
    }
    for (;;) {
        std::size_t q = p;
        while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
        // Returns `p`, not `q`: blank lines are stepped over only when another extension line
        // follows them.
        if (q == text.size()) return p;
        if (text.compare(q, 10, "#extension") != 0) return p;
        const std::size_t lineEnd = text.find('\n', q);
        p = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    }
}

std::string StripComments(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            const std::size_t lineEnd = text.find('\n', i);
            // A line comment on the last line has no line break to keep, so the rest is dropped.
            if (lineEnd == std::string::npos) break;
            i = lineEnd;  // the line break itself is copied next
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? text.size() : close + 2;
            for (std::size_t j = i; j < end; ++j) {
                if (text[j] == '\n') result += '\n';
            }
            i = end;
        } else {
            result += text[i++];
        }
    }
    return result;
}

// With rows for 0.5 and 1.5 plus the final return, the table has three colours. An id of 1.2 gives
// floor(1.7) = 1, the second colour, as the chain would; an id of 7 clamps to 2, the final return,
// and a negative id to 0.
std::string TablePalettes(const std::string& text) {
    const Patterns& patterns = GetPatterns();
    std::string result;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), patterns.function); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        const std::string rows = m.str(2);
        std::vector<std::string> values;
        bool agreed = true;
        int index = 0;
        for (auto r = std::sregex_iterator(rows.begin(), rows.end(), patterns.row); r != std::sregex_iterator();
             ++r, ++index) {
            if (!ThresholdAgrees((*r).str(1), index)) {
                agreed = false;
                break;
            }
            values.push_back((*r).str(2));
        }
        // The function keeps its if-chain; as `copied` has not moved, its text is copied later
        // unchanged.
        if (!agreed || values.empty()) continue;
        const std::size_t start = static_cast<std::size_t>(m.position(0));
        result.append(text, copied, start - copied);
        // One more than the rows, for the final return, whose value goes last in the list.
        const std::string count = std::to_string(values.size() + 1);
        std::string list;
        for (const std::string& value : values) list += value + ",";
        list += m.str(3);
        result += "vec3 " + m.str(1) + "(float id) {\nconst vec3 colors[" + count + "]=vec3[" + count + "](" + list +
                  ");\nreturn colors[int(clamp(floor(id+0.5),0.0," + std::to_string(values.size()) + ".0))];\n}";
        copied = start + static_cast<std::size_t>(m.length(0));
    }
    result.append(text, copied, std::string::npos);
    return result;
}

std::string PrepareStage(const std::string& source, bool vertexStage, ShaderTarget target,
                         const CrossCompileOptions& options, SamplerStateMap& samplerMap, std::string* diagnostic) {
    const Patterns& patterns = GetPatterns();
    // Collects the declarations the steps below need; they are inserted together once the body has
    // been rewritten.
    std::string header = kHeaderStart;
    std::string text = StripComments(source);
    if (target == ShaderTarget::Direct3D11) text = TablePalettes(text);

    // Remembered because the version line is about to change, while the fragment output further
    // down still depends on it.
    const bool upgraded = Contains(text, "#version", patterns.version100);
    if (upgraded) {
        text = Replace(text, "#version", patterns.version100, "#version 330");
        // Derivative functions are part of GLSL 330, so the extension line is not needed there.
        text = Replace(text, "#extension", patterns.derivatives, "");
        text = Replace(text, "attribute", patterns.attribute, "in ");
        // A varying is written by the vertex stage and read by the fragment stage.
        text = Replace(text, "varying", patterns.varying, vertexStage ? "out " : "in ");
        text = Replace(text, "texture2D", patterns.texture2D, "texture(");
        text = Replace(text, "textureCube", patterns.textureCube, "texture(");
        if (!vertexStage) text = Replace(text, "gl_FragColor", patterns.fragColor, "zm_FragColor");
    }
    // Text with no version line gets one, but not the upgrade above, so it has to be written in
    // the newer syntax already.
    if (text.find("#version") == std::string::npos) text.insert(0, "#version 330\n");

    if (vertexStage) {
        text = NumberInputs(text);
        // Has to come before the epilogue is appended, as that brings its own main.
        text = Replace(text, "void", patterns.main, "void zm_main()");
        text += kVertexEpilogue;
    } else {
        if (upgraded) header += "out vec4 zm_FragColor;\n";
        if (text.find("gl_FragCoord") != std::string::npos) {
            // The function itself reads gl_FragCoord. It enters through the header after this
            // replacement; otherwise it would be rewritten to call itself.
            text = Replace(text, "gl_FragCoord", patterns.fragCoord, "zm_FragCoord()");
            header += kFragCoordFunction;
        }
        if (target == ShaderTarget::Vulkan && options.demoteDiscard && Contains(text, "discard", patterns.discard)) {
            text = Replace(text, "discard", patterns.discard, "demote");
            // The header insertion below computes PreambleEnd again, steps over this new line and
            // so lands behind it.
            text.insert(PreambleEnd(text), kDemoteExtension);
        }
    }
    text.insert(PreambleEnd(text), header);

    if (target == ShaderTarget::Direct3D11) {
        std::string scratch;
        text = ShareSamplerFamilies(text, diagnostic != nullptr ? *diagnostic : scratch, samplerMap);
    }
    return text;
}

}  // namespace infra::rhi::shader_cross
