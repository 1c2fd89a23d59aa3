// The HUD batch program: a fixed vertex stage and a fragment stage assembled
// from the UI surface shader, so a batched box is painted by the very code
// that paints a box drawn alone. A flush may use a program holding only the
// paints of the kinds it recorded and sampling only the slots it bound:
// software rasterisers run every branch of a fragment stage on every pixel,
// so a full-screen sprite would otherwise pay for all the other paints and
// all sixteen samplers.
#include <string>
#include <vector>

#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_batch_stream.h"
#include "infra/draw/ui_shaders.h"

namespace infra::ui::detail {

namespace {

// Each vertex carries a record of paint kind, box index and image slot. It is passed on flat, so
// all corners of a quad must hold the same one. A box takes seven vectors, so the 112 hold 16
// boxes; box 2 reads vectors 14 to 20.
const char kVertex[] = R"(#version 330
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec2 vertexTexCoord;
layout(location = 3) in vec4 vertexColor;
layout(location = 4) in vec3 vertexRecord;
uniform mat4 mvp;
uniform vec4 boxParameters[112];
out vec2 fragTexCoord;
out vec4 fragColor;
flat out ivec3 record;
flat out vec4 box0;
flat out vec4 box1;
flat out vec4 box2;
flat out vec4 box3;
flat out vec4 box4;
flat out vec4 box5;
flat out vec4 box6;
void main() {
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    record = ivec3(vertexRecord);
    int b = record.y * 7;
    box0 = boxParameters[b];
    box1 = boxParameters[b + 1];
    box2 = boxParameters[b + 2];
    box3 = boxParameters[b + 3];
    box4 = boxParameters[b + 4];
    box5 = boxParameters[b + 5];
    box6 = boxParameters[b + 6];
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// The inputs must match the outputs of kVertex in name and type. The image array keeps its 16
// entries, equal to kHudSamplers, in narrow programs too; those just sample fewer of them.
const char kHeader[] = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
flat in ivec3 record;
flat in vec4 box0;
flat in vec4 box1;
flat in vec4 box2;
flat in vec4 box3;
flat in vec4 box4;
flat in vec4 box5;
flat in vec4 box6;
out vec4 finalColor;
uniform sampler2D images[16];
uniform float sharpness;
uniform vec4 colDiffuse;
)";

// These paints call sampleImage, so they must follow it in the text. In previews the mask UV stays
// half a texel inside its cell, so filtering does not pick up the neighbouring frame. Energy
// blends two frames and applies the gain: 0.2 and 0.6 at blend 0.5 with gain 0.5 give 0.2. A
// preview tap multiplies colour by alpha, so transparent samples add no colour to the average.
const char kBatchSection[] = R"(
float segmentDistance(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}

vec4 paintReticle() {
    vec2 p = (fragTexCoord - 0.5) * 32.0;
    float ring = abs(length(p) - 8.65) - 0.65;
    vec2 q = abs(p);
    float arms = min(segmentDistance(q, vec2(2.4, 0.0), vec2(5.2, 0.0)), segmentDistance(q, vec2(0.0, 2.4), vec2(0.0, 5.2))) - 0.55;
    float d = min(ring, arms);
    float aa = max(fwidth(d) * 0.6, 0.55);
    float cover = 1.0 - smoothstep(-aa, aa, d);
    float halo = 1.0 - smoothstep(-aa, aa, d - 1.15);
    float foreground = cover * 0.98;
    float outline = max(0.0, halo - cover) * 0.8;
    float alpha = foreground + outline;
    vec3 colour = (vec3(0.94, 0.99, 1.0) * foreground + vec3(0.015, 0.03, 0.05) * outline) / max(alpha, 0.00001);
    return vec4(colour, alpha);
}

vec4 auraSample(vec2 uv, float lodBias, vec2 feather) {
    vec2 maskUv = uv;
    float edge = 1.0;
    if (box2.w > 0.5) {
        vec2 halfTexel = box5.xy * 0.5;
        maskUv = clamp(uv, box4.xy + halfTexel, box4.zw - halfTexel);
        vec2 margin = min(uv - box4.xy, box4.zw - uv);
        vec2 trim = smoothstep(vec2(0.0), feather, margin);
        edge = trim.x * trim.y;
    }
    float previous = sampleImage(record.z, maskUv, lodBias).a;
    float next = sampleImage(record.z, maskUv + box0.xy, lodBias).a;
    float energy = mix(previous, next, box2.x) * box1.a * edge;
    if (box2.w > 1.5) return vec4(box1.rgb, energy);
    vec2 bodyUv = uv * box0.zw + box2.yz;
    vec4 body = sampleImage(record.z, clamp(bodyUv, box3.xy, box3.zw), lodBias) * colDiffuse * fragColor;
    if (any(lessThan(bodyUv, box3.xy)) || any(greaterThan(bodyUv, box3.zw))) body.a = 0.0;
    float facet = smoothstep(0.22, 0.72, energy);
    float cover = smoothstep(0.055, 0.43, energy);
    float peak = max(box1.r, max(box1.g, box1.b));
    vec3 light = min(vec3(1.0), box1.rgb * (1.1 + 0.2 * facet) + peak * 0.10 * facet);
    return vec4(mix(body.rgb, max(body.rgb, light), cover), body.a);
}

vec4 previewAuraTap(vec2 uv, vec2 feather) {
    vec4 s = auraSample(uv, -1.0, feather);
    return vec4(s.rgb * s.a, s.a);
}

)";

// The paint of each kind, in the order the program tests them.
struct KindPaint {
    int kind;
    // GLSL statements that Main puts between braces as they stand; together they must leave the
    // pixel in finalColor.
    const char* body;
};
// A glyph's edge lies where the stored distance is 0.5, and its softness follows the screen
// gradient times the sharpness. A preview aura averages four taps a quarter pixel off centre:
// alphas 1, 1, 0 and 0 sum to 2, so the colour is divided by 2 and the alpha becomes 0.5.
const KindPaint kPaints[] = {
    {batch::kBox, "paintBox();"},
    {batch::kReticle, "finalColor = paintReticle();"},
    {batch::kGlyph, R"(float dist = sampleImage(record.z, fragTexCoord).a - 0.5;
        float width = max(length(vec2(dFdx(dist), dFdy(dist))) * sharpness, 0.0001);
        float alpha = smoothstep(-width, width, dist);
        finalColor = vec4(fragColor.rgb, fragColor.a * alpha);)"},
    {batch::kAura, R"(if (box2.w < 0.5) {
            finalColor = auraSample(fragTexCoord, 0.0, vec2(0.0));
        } else {
            vec2 dx = dFdx(fragTexCoord) * 0.25, dy = dFdy(fragTexCoord) * 0.25;
            vec2 feather = max(4.0 * (abs(dx) + abs(dy)), box5.xy);
            vec4 sum = previewAuraTap(fragTexCoord - dx - dy, feather) + previewAuraTap(fragTexCoord + dx - dy, feather) +
                       previewAuraTap(fragTexCoord - dx + dy, feather) + previewAuraTap(fragTexCoord + dx + dy, feather);
            finalColor = vec4(sum.rgb / max(sum.a, 0.00001), sum.a * 0.25);
        })"},
};
// Kind 0 and any kind without a paint of its own: a tinted sprite.
const char kSpritePaint[] = "finalColor = sampleImage(record.z, fragTexCoord) * colDiffuse * fragColor;";

// Writes an if-else chain over the kinds asked for, with the sprite paint as the final else.
// Glyphs alone give a single block without a test, while glyphs and sprites give one test and an
// else.
std::string Main(unsigned kinds) {
    std::string text = "void main() {\n    int kind = record.x;\n";
    std::vector<const KindPaint*> present;
    for (const KindPaint& paint : kPaints) {
        if (kinds & HudKindBit(paint.kind)) present.push_back(&paint);
    }
    // An empty selection falls back to the sprite paint, which also keeps size() - 1 and back()
    // below from running on an empty list.
    const bool sprite = (kinds & HudKindBit(0)) != 0 || present.empty();
    // The last paint present needs no test of its own: nothing else reaches it.
    const size_t tested = sprite ? present.size() : present.size() - 1;
    for (size_t i = 0; i < tested; ++i) {
        text += i == 0 ? "    if (" : " else if (";
        text += "kind == " + std::to_string(present[i]->kind) + ") {\n        " + present[i]->body + "\n    }";
    }
    const char* last = sprite ? kSpritePaint : present.back()->body;
    text += tested == 0 ? "    {\n        " : " else {\n        ";
    return text + last + "\n    }\n}\n";
}

struct Substitution {
    const char* declaration;
    const char* definition;
};

// Turns the surface shader's uniforms into names for parts of the box record, in the layout
// TryHudBatchSurface writes. All four border colours share box4, which is why that function
// accepts only equal ones. The declarations are matched letter by letter, so a change of spacing
// in the surface shader would leave a uniform unreplaced.
const Substitution kSubstitutions[] = {
    {"uniform vec2 u_size;", "#define u_size box0.xy"},
    {"uniform vec2 u_extent;", "#define u_extent box0.zw"},
    {"uniform vec4 u_radii;", "#define u_radii box1"},
    {"uniform vec4 u_fillColor;", "#define u_fillColor box2"},
    {"uniform vec4 u_fillColorEnd;", "#define u_fillColorEnd box3"},
    {"uniform vec4 u_borderColorTop;", "#define u_borderColorTop box4"},
    {"uniform vec4 u_borderColorRight;", "#define u_borderColorRight box4"},
    {"uniform vec4 u_borderColorBottom;", "#define u_borderColorBottom box4"},
    {"uniform vec4 u_borderColorLeft;", "#define u_borderColorLeft box4"},
    {"uniform vec4 u_borderWidths;", "#define u_borderWidths box5"},
    {"uniform float u_gradientAngle;", "#define u_gradientAngle box6.x"},
    {"uniform vec4 u_shadowColor;", "#define u_shadowColor vec4(0.0)"},
    {"uniform float u_hasBlurTexture;", "#define u_hasBlurTexture 0.0"},
    {"uniform float u_hasSurfaceTexture;", "#define u_hasSurfaceTexture 0.0"},
    {"uniform int u_shape;", "#define u_shape 0"},
};

// Replaces one occurrence and does nothing when there is none. One is enough for a uniform,
// because the define put in its place covers the later uses.
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

const char* HudVertex() { return kVertex; }

// Kind 2 gives bit value 4; 0, negative kinds and kinds above kAura all give 1, the sprite paint.
unsigned HudKindBit(int kind) { return kind >= 1 && kind <= batch::kAura ? 1u << kind : 1u; }

std::string HudFragment() { return HudFragment(kAllHudKinds, kHudSamplers); }

// Joins header, sampler lookup, box paint, batch paints and main in that order, since GLSL needs a
// function declared before its use.
std::string HudFragment(unsigned kinds, int samplers) {
    // Keeps the count from 1 to 16, so the last slot below always exists.
    samplers = samplers < 1 ? 1 : samplers > kHudSamplers ? kHudSamplers : samplers;
    std::string text = kHeader;
    text += "vec4 sampleImage(int slot, vec2 uv, float lodBias) {\n";
    // GLSL 3.30 allows only constant indices into a sampler array, so the slot is compared one by
    // one. The last slot has no test: with 3 samplers, slots 0 and 1 are tested and any other
    // value reads image 2.
    for (int k = 0; k < samplers - 1; k++) {
        text += "if(slot==" + std::to_string(k) + ")return texture(images[" + std::to_string(k) + "],uv,lodBias);\n";
    }
    text += "return texture(images[" + std::to_string(samplers - 1) + "],uv,lodBias);}\n";
    text += "vec4 sampleImage(int slot, vec2 uv) { return sampleImage(slot, uv, 0.0); }\n";
    const std::string surface = UiSurfaceShaderText();
    // The surface text is used from this declaration on; whatever stands before it is dropped, as
    // kHeader already supplies the version line and the inputs.
    const size_t start = surface.find("uniform vec2 u_size;");
    if (start != std::string::npos) {
        std::string box = surface.substr(start);
        for (const Substitution& s : kSubstitutions) ReplaceFirst(box, s.declaration, s.definition);
        // A program can have only one main, so the surface's becomes a function that the box paint
        // calls.
        ReplaceFirst(box, "void main()", "void paintBox()");
        text += box;
    }
    text += kBatchSection;
    return text + Main(kinds);
}

}  // namespace infra::ui::detail
