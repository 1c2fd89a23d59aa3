/*
 * Holds the moss fragment program and the CPU code that feeds it. For one drawn area,
 * SelectMossSupports packs the nearby supports into uniform arrays; DrawMoss then uploads them and
 * draws one textured quad that the program turns into moss. LocateMoss must run once per compiled
 * program, and SetMossLook sets the values that stay the same between quads. The selection box,
 * the array limit and the program's own constants depend on each other.
 */
#include "infra/render/vegetation/moss_shader.h"

#include <algorithm>
#include <cstring>

#include "infra/render/moss_supports.h"
#include "infra/render/vegetation/vegetation_rules.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Must match the read in the program below character for character, or MossProbeSource finds
// nothing to replace. With the constant 1.0 the terrain discard cannot fire and the alpha is not
// reduced.
constexpr const char* kTerrainRead = "float terrain=texture(terrainCoverage,maskUV).r;";
constexpr const char* kTerrainIgnored = "float terrain=1.0;";
// Moss noise repeats its seed offset every 65521 so that large seeds stay precise.
constexpr uint32_t kSeedPeriod = 65521u;

// For each pixel the program finds the nearest support segment, takes its tint, and compares the
// distance with a radius that grows with the noise value wet. Moss appears where radius - near +
// lobes rises above about zero, with a faint shadow just outside. On equal distance the earlier
// support wins, so support order matters. Segments shorter than 0.1 count as points and widen the
// radius by up to 20 percent. Noise is sampled from world positions, so neighbouring tiles
// continue the same pattern. The colour is divided by its cover at the end, so the output is not
// premultiplied. The 96 here must equal kMossSupportLimit.
constexpr const char* kMossFragment = R"GLSL(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform sampler2D terrainCoverage;
uniform vec4 tileWorld;
uniform vec4 maskInfo;
uniform vec4 growth;
uniform vec4 pigment;
uniform int supportCount;
uniform vec4 supports[96];
uniform vec4 traits[96];

float zmMossHash(vec2 p){
    p+=vec2(growth.x*0.017,growth.x*0.013);
    return fract(sin(dot(p,vec2(127.1,311.7)))*43758.5453);
}
float zmMossNoise(vec2 p){
    vec2 i=floor(p);
    vec2 f=fract(p);
    f=f*f*(3.0-2.0*f);
    float a=zmMossHash(i);
    float b=zmMossHash(i+vec2(1.0,0.0));
    float c=zmMossHash(i+vec2(0.0,1.0));
    float d=zmMossHash(i+vec2(1.0,1.0));
    return mix(mix(a,b,f.x),mix(c,d,f.x),f.y);
}
vec2 deltaTo(vec2 p,vec4 s){
    vec2 ab=s.zw-s.xy;
    float t=clamp(dot(p-s.xy,ab)/max(0.001,dot(ab,ab)),0.0,1.0);
    return p-(s.xy+ab*t);
}
void main(){
    vec2 world=tileWorld.xy+fragTexCoord*tileWorld.zw;
    vec2 pixel=(world-maskInfo.xy)*maskInfo.z;
    vec2 maskUV=vec2(pixel.x,maskInfo.w-pixel.y)/256.0;
    float terrain=texture(terrainCoverage,maskUV).r;
    if(terrain<0.01) discard;

    vec2 field=world/max(24.0,growth.z);
    float wet=0.64*zmMossNoise(field)+0.36*zmMossNoise(field*2.17+vec2(19.0,7.0));
    float lush=smoothstep(0.34,0.80,wet);

    vec2 warp=vec2(zmMossNoise(world/19.0),zmMossNoise(world/19.0+vec2(43.0,9.0)))-0.5;
    vec2 q=world+6.0*warp;

    float near=10000.0;
    float junction=0.0;
    vec2 outward=vec2(0.0);
    vec4 tint=vec4(1.0);
    for(int i=0;i<96;++i){
        if(i>=supportCount) break;
        vec2 delta=deltaTo(q,supports[i]);
        float d=length(delta);
        if(d<near){
            near=d;
            outward=delta/max(0.001,d);
            tint=traits[i];
        }
        if(length(supports[i].zw-supports[i].xy)<0.1){
            junction=max(junction,1.0-smoothstep(0.0,22.0,d));
        }
    }

    vec2 leaning=normalize(vec2(zmMossNoise(world/71.0+vec2(31.0,9.0))-0.5,
                                zmMossNoise(world/71.0+vec2(2.0,47.0))-0.5)+vec2(0.001));
    float reach=0.70+0.30*dot(outward,leaning);
    float radius=(1.4+growth.y*pow(lush,2.8)*reach)*(1.0+0.20*junction);

    float lobes=(zmMossNoise(world/9.0)-0.5)*4.5
               +(zmMossNoise(world/4.2+vec2(5.0))-0.5)*5.0
               +(zmMossNoise(world/1.3+vec2(17.0))-0.5)*1.8;
    float edge=radius-near+lobes;

    float dry=smoothstep(0.29,0.43,wet);
    float moss=smoothstep(-0.45,0.45,edge)*dry;
    float shadow=smoothstep(-1.5,0.1,edge)*0.18*dry;
    if(moss+shadow<0.005) discard;

    vec2 uv=world/max(64.0,pigment.w)+vec2(wet*0.035);
    vec4 A=texture(texture0,uv);
    vec4 B=texture(texture0,vec2(-uv.y,uv.x)+vec2(0.371,0.619));
    vec3 material=mix(A.rgb,B.rgb,zmMossNoise(world/97.0)*0.4);

    float grain=zmMossNoise(world/1.3);
    float slope=0.8*clamp(near/max(1.0,radius),0.0,1.0);
    vec3 normal=normalize(vec3(outward*slope,1.0));
    float light=0.69+0.42*max(0.0,dot(normal,normalize(vec3(-0.5,-0.7,1.0))));
    float edgeShade=mix(0.76,1.0,smoothstep(0.0,2.0,edge));

    vec3 colour=material*pigment.rgb*tint.rgb*light*edgeShade*(0.91+0.16*grain);
    colour=mix(colour*vec3(0.66,0.65,0.52),colour,smoothstep(0.3,0.52,wet));

    float cover=moss+shadow*(1.0-moss);
    float alpha=cover*terrain*tint.a;
    vec3 premultiplied=colour*moss+vec3(0.015,0.025,0.027)*shadow*(1.0-moss);
    finalColor=vec4(premultiplied/max(0.0001,cover),alpha);
}
)GLSL";

}  // namespace

const char* MossFragmentSource() { return kMossFragment; }

// Leaves `probe` untouched when the mask read is not found.
bool MossProbeSource(const std::string& source, std::string& probe) {
    const size_t at = source.find(kTerrainRead);
    if (at == std::string::npos) return false;
    probe = source;
    probe.replace(at, std::strlen(kTerrainRead), kTerrainIgnored);
    return true;
}

Rectangle MossPaintedBox(const MossCapsule& support, float mossSpread) {
    const float grow = 1.32f * mossSpread + 13.0f;
    const float x0 = std::min(support.a.x, support.b.x);
    const float y0 = std::min(support.a.y, support.b.y);
    const float x1 = std::max(support.a.x, support.b.x);
    const float y1 = std::max(support.a.y, support.b.y);
    return {x0 - grow, y0 - grow, x1 - x0 + 2.0f * grow, y1 - y0 + 2.0f * grow};
}

bool SelectMossSupports(const std::vector<MossCapsule>& supports, uint32_t layer, Rectangle window,
                        float mossSpread, MossSupportSelection& selection) {
    selection = MossSupportSelection{};
    for (const MossCapsule& support : supports) {
        if (support.seed != layer) continue;  // a cache capsule's leading word is its layer
        const Rectangle box = MossPaintedBox(support, mossSpread);
        const float w = std::min(window.x + window.width, box.x + box.width) - std::max(window.x, box.x);
        const float h = std::min(window.y + window.height, box.y + box.height) - std::max(window.y, box.y);
        // Boxes that merely touch are skipped: a window ending at x = 100 and a box starting there
        // give w = 0. The negated test also rejects NaN sizes.
        if (!(w > 0.0f && h > 0.0f)) continue;
        // Tested before writing, so exactly 96 supports still succeed and the arrays cannot
        // overflow. Dropping the extra support instead could change which one is nearest, and with
        // it the shape and tint.
        if (selection.count == kMossSupportLimit) {
            selection.count = 0;
            return false;
        }
        float* s = &selection.supports[selection.count * 4];
        s[0] = support.a.x;
        s[1] = support.a.y;
        s[2] = support.b.x;
        s[3] = support.b.y;
        float* t = &selection.traits[selection.count * 4];
        // The colour is read with red in the top byte: 0x80FF0000 gives about 0.50, 1.0 and 0.0.
        // Its lowest byte is ignored, because the opacity comes from `alpha`.
        t[0] = static_cast<float>((support.colour >> 24) & 0xFFu) / 255.0f;
        t[1] = static_cast<float>((support.colour >> 16) & 0xFFu) / 255.0f;
        t[2] = static_cast<float>((support.colour >> 8) & 0xFFu) / 255.0f;
        t[3] = support.alpha;
        ++selection.count;
    }
    return true;
}

// A uniform the compiled program does not use gets location -1, and OpenGL ignores writes to it.
// That lets the probe variant, which never samples terrainCoverage, share SetMossLook and
// DrawMoss. maskInfo is located here, but neither of those two sets it.
MossLocations LocateMoss(Shader shader) {
    MossLocations at;
    at.terrainCoverage = GetShaderLocation(shader, "terrainCoverage");
    at.tileWorld = GetShaderLocation(shader, "tileWorld");
    at.maskInfo = GetShaderLocation(shader, "maskInfo");
    at.growth = GetShaderLocation(shader, "growth");
    at.pigment = GetShaderLocation(shader, "pigment");
    at.supportCount = GetShaderLocation(shader, "supportCount");
    at.supports = GetShaderLocation(shader, "supports[0]");
    at.traits = GetShaderLocation(shader, "traits[0]");
    return at;
}

void SetMossLook(Shader shader, const MossLocations& at, const VegetationRules& rules) {
    const float b = rules.mossBrightness;
    // Seeds that differ by a multiple of 65521 look the same: 65530 acts like 9.
    const float growth[4] = {static_cast<float>(rules.seed % kSeedPeriod), rules.mossSpread, rules.mossPatch, 0.0f};
    const float pigment[4] = {0.9f * b, 0.94f * b, b, rules.mossMaterial};
    // Unit 0 holds the texture of the drawn quad, so the mask goes on unit 1; this sets the
    // sampler and does not bind a texture.
    const int unit = 1;
    SetShaderValue(shader, at.growth, growth, SHADER_UNIFORM_VEC4);
    SetShaderValue(shader, at.pigment, pigment, SHADER_UNIFORM_VEC4);
    SetShaderValue(shader, at.terrainCoverage, &unit, SHADER_UNIFORM_INT);
}

void DrawMoss(Shader shader, const MossLocations& at, Texture2D texture, const MossSupportSelection& selection,
              Rectangle tileWorld, Rectangle destination) {
    // Uniforms apply at once while quads wait in the batch: flush on both sides.
    rlDrawRenderBatchActive();
    const float world[4] = {tileWorld.x, tileWorld.y, tileWorld.width, tileWorld.height};
    SetShaderValue(shader, at.tileWorld, world, SHADER_UNIFORM_VEC4);
    SetShaderValue(shader, at.supportCount, &selection.count, SHADER_UNIFORM_INT);
    SetShaderValueV(shader, at.supports, selection.supports, SHADER_UNIFORM_VEC4, kMossSupportLimit);
    SetShaderValueV(shader, at.traits, selection.traits, SHADER_UNIFORM_VEC4, kMossSupportLimit);
    // The source must span the whole texture so that fragTexCoord runs from 0 to 1 across
    // tileWorld. In a probe cell 7 pixels wide, pixel 3 has its centre at 3.5 / 7 = 0.5, the
    // middle of the window.
    const Rectangle source{0.0f, 0.0f, static_cast<float>(texture.width), static_cast<float>(texture.height)};
    DrawTexturePro(texture, source, destination, {0.0f, 0.0f}, 0.0f, WHITE);
    rlDrawRenderBatchActive();
}

}  // namespace infra::render_internal
