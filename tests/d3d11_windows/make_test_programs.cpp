// Cross-compiles the Direct3D 11 device test's programs on the build machine
// and writes them, HLSL and reflection, as C++ source for the Windows test
// program, which has no cross-compiler of its own.
//   make_d3d11_test_programs <output.cpp>
#include "infra/rhi/shader_cross/cross_compile.h"
#include "tests/vulkan_device/scene_programs.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using infra::rhi::CrossCompiledProgram;

struct Source {
    const char *name;
    const char *fragment;
    const char *vertex = nullptr;  // raylib's default vertex stage when null
};

const Source kPrograms[] = {
    {"Flat", R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
void main() { finalColor = fragColor; }
)"},
    {"Textured", R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() { finalColor = texture(texture0, fragTexCoord) * fragColor * colDiffuse; }
)"},
    // A full-screen triangle placed by the vertex index from vertex 3 on,
    // in one uniform colour: it draws right only with the base vertex.
    {"FromVertexThree", R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform vec4 tint;
out vec4 finalColor;
void main() { finalColor = tint; }
)",
     R"(#version 330
uniform mat4 mvp;
out vec2 fragTexCoord;
out vec4 fragColor;
void main()
{
    int i = gl_VertexID - 3;
    vec2 p = vec2(float((i << 1) & 2), float(i & 2));
    fragTexCoord = p;
    fragColor = vec4(1.0);
    gl_Position = mvp * vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)"},
    // The vertex colour is the vertex normal: a batch's normals reach it
    // only when the batch uploads them for a program that reads them.
    {"NormalColour", R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
void main() { finalColor = fragColor; }
)",
     R"(#version 330
in vec3 vertexPosition;
in vec3 vertexNormal;
uniform mat4 mvp;
out vec2 fragTexCoord;
out vec4 fragColor;
void main()
{
    fragTexCoord = vec2(0.0);
    fragColor = vec4(vertexNormal, 1.0);
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)"},
};

// The device scenes' programs, found by their fragment text.
const char *const kSceneFragments[] = {zm_test::scenes::kSceneFlatFragment, zm_test::scenes::kSceneTexturedFragment};

// Wine's HLSL compiler takes no packoffset annotations. Dropping them is
// sound only where HLSL's own packing puts every member at the offset the
// reflection gives: members in offset order, none straddling a register.
bool StripPackOffsets(std::string &hlsl, const CrossCompiledProgram &program) {
    std::vector<infra::rhi::ShaderUniform> members = program.uniforms;
    std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a.offset < b.offset; });
    uint32_t next = 0;
    for (const auto &m : members) {
        const bool wide = m.columns > 1 || m.arraySize > 1;
        const uint32_t bytes = m.arraySize > 1 ? m.arrayStride * m.arraySize : (m.columns > 1 ? m.matrixStride * m.columns : m.size);
        if (wide || next % 16 + m.size > 16) next = (next + 15) / 16 * 16;
        if (next != m.offset) return false;
        next += bytes;
    }
    static const std::regex annotation(R"( : packoffset\(c[0-9]+(\.[xyzw])?\))");
    hlsl = std::regex_replace(hlsl, annotation, "");
    return true;
}

// Wine's HLSL compiler cannot call user-defined functions yet, and the HLSL
// generator wraps each stage's body in some. Parameterless void functions
// without returns or blocks are inlined at their one call; any other call
// left fails the tool, so the test never runs a program it changed otherwise.
bool InlineCalls(std::string &hlsl) {
    static const std::regex definition(R"(void (\w+)\(\)\n\{\n((?:    [^\n]*\n)*?)\}\n\n?)");
    for (;;) {
        std::smatch m;
        if (!std::regex_search(hlsl, m, definition)) break;
        const std::string name = m[1], body = m[2];
        if (body.find("return") != std::string::npos || body.find('{') != std::string::npos) return false;
        std::string rest = hlsl.substr(0, size_t(m.position(0))) + hlsl.substr(size_t(m.position(0) + m.length(0)));
        const std::string call = "    " + name + "();\n";
        const size_t at = rest.find(call);
        if (at == std::string::npos || rest.find(call, at + 1) != std::string::npos) return false;
        hlsl = rest.replace(at, call.size(), body);
    }
    static const std::regex anyCall(R"(\b(?!main\b)\w+_main\(\))");
    return !std::regex_search(hlsl, anyCall);
}

std::string Literal(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n\"\n    \""; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

void Write(std::ostream &out, const char *name, const CrossCompiledProgram &p) {
    out << "CrossCompiledProgram " << name << "Program() {\n    CrossCompiledProgram p;\n";
    out << "    p.vertexHlsl = " << Literal(p.vertexHlsl) << ";\n";
    out << "    p.fragmentHlsl = " << Literal(p.fragmentHlsl) << ";\n";
    out << "    p.uniformBlockSize = " << p.uniformBlockSize << ";\n";
    out << "    p.uniformBinding = " << p.uniformBinding << ";\n";
    for (const auto &u : p.uniforms)
        out << "    p.uniforms.push_back({" << Literal(u.name) << ", " << u.offset << ", " << u.size << ", " << u.arraySize
            << ", " << u.arrayStride << ", " << u.matrixStride << ", " << u.columns << ", " << u.vecSize << ", "
            << (u.isInteger ? "true" : "false") << ", " << (u.active ? "true" : "false") << "});\n";
    for (const auto &s : p.samplers) {
        out << "    {\n        ShaderSampler s;\n        s.name = " << Literal(s.name) << ";\n";
        out << "        s.arraySize = " << s.arraySize << ";\n        s.kind = " << s.kind << ";\n";
        out << "        s.binding = " << s.binding << ";\n";
        out << "        s.vertexTexture = " << s.vertexTexture << ";\n        s.vertexSampler = " << s.vertexSampler << ";\n";
        out << "        s.fragmentTexture = " << s.fragmentTexture << ";\n        s.fragmentSampler = " << s.fragmentSampler
            << ";\n";
        out << "        s.family = " << Literal(s.family) << ";\n";
        for (int32_t r : s.vertexSamplers) out << "        s.vertexSamplers.push_back(" << r << ");\n";
        for (int32_t r : s.fragmentSamplers) out << "        s.fragmentSamplers.push_back(" << r << ");\n";
        out << "        s.used = " << (s.used ? "true" : "false") << ";\n        p.samplers.push_back(s);\n    }\n";
    }
    for (const auto &a : p.attributes)
        out << "    p.attributes.push_back({" << Literal(a.name) << ", " << a.location << ", " << a.components << "});\n";
    out << "    p.driverOffset = " << p.driverOffset << ";\n";
    out << "    p.usesBaseVertex = " << (p.usesBaseVertex ? "true" : "false") << ";\n";
    out << "    return p;\n}\n\n";
}

bool Emit(std::ostream &out, const Source &source) {
    CrossCompiledProgram program;
    const std::string vertex = source.vertex != nullptr ? source.vertex : infra::rhi::DefaultVertexShaderSource();
    if (!infra::rhi::CrossCompileProgram(vertex, source.fragment, infra::rhi::ShaderTarget::Direct3D11, program)) {
        std::fprintf(stderr, "%s: %s\n", source.name, program.log.c_str());
        return false;
    }
    if (!InlineCalls(program.vertexHlsl) || !InlineCalls(program.fragmentHlsl)) {
        std::fprintf(stderr, "%s: a call that cannot be inlined\n", source.name);
        return false;
    }
    if (!StripPackOffsets(program.vertexHlsl, program) || !StripPackOffsets(program.fragmentHlsl, program)) {
        std::fprintf(stderr, "%s: the uniform block does not pack without packoffset\n", source.name);
        return false;
    }
    Write(out, source.name, program);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_d3d11_test_programs <output.cpp>\n");
        return 2;
    }
    std::ostringstream out;
    out << "// Written by make_d3d11_test_programs from the test's GLSL programs.\n"
           "#include \"tests/d3d11_windows/test_programs.h\"\n\n"
           "namespace zm_test::d3d11 {\n\n"
           "using infra::rhi::CrossCompiledProgram;\nusing infra::rhi::ShaderSampler;\n\n";
    for (const Source &source : kPrograms)
        if (!Emit(out, source)) return 1;
    std::vector<std::string> names;
    for (const char *fragment : kSceneFragments) {
        names.push_back("Scene" + std::to_string(names.size()));
        if (!Emit(out, {names.back().c_str(), fragment})) return 1;
    }
    out << "bool FindSceneProgram(const std::string &fragment, CrossCompiledProgram &program) {\n";
    for (size_t i = 0; i < names.size(); ++i)
        out << "    if (fragment == " << Literal(kSceneFragments[i]) << ") {\n        program = " << names[i]
            << "Program();\n        return true;\n    }\n";
    out << "    return false;\n}\n\n";
    out << "}  // namespace zm_test::d3d11\n";
    // Rewritten only when it changes, so the Windows build stays up to date.
    const std::string text = out.str();
    {
        std::ifstream in(argv[1], std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        if (in && old.str() == text) return 0;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    return file.good() ? 0 : 1;
}
