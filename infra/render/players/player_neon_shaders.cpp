/*
 * Keeps the trails entirely on the GPU: the update pass reads one history texture and writes the
 * next, and the ribbon pass turns the result into glowing strips. Each update ages the samples and
 * shifts them by the number of whole 1/120 s steps that have passed, filling the new places
 * between the old and the current emitter. A dead player, a new revision, a bad or long time step
 * or a sudden jump cuts the trail instead. The 0.20 s lifetime, the 32 texels per row and the four
 * rows per player recur across the programs and must change together.
 */
#include "infra/render/players/player_neon_shaders.h"

namespace infra::render_internal {

// Needs no vertex buffer: indices 0, 1 and 2 give p = (0,0), (2,0) and (0,2), which become the
// clip positions (-1,-1), (3,-1) and (-1,3). That one triangle covers the whole viewport, so the
// fragment program runs once for each history texel.
const char* const kNeonFullScreenVertex = R"(#version 330
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Player p owns rows 4p..4p+3: row 4p holds its body and clock, the three
// others one emitter each (texel 0 the emitter now, 1..31 samples, newest
// first, as position, age and strength).
const char* const kNeonUpdateFragment = R"(#version 330
uniform sampler2D trailHistory;
uniform float frameSeconds;
uniform vec4 bodies[16];
uniform vec4 heads[16];
uniform vec4 torsos[16];
uniform vec4 gestures[16];
uniform vec2 revisions[16];
out vec4 finalColor;

const float kSample = 1.0 / 120.0;
const float kDeadAge = 0.20;

bool Finite(vec4 v) { return !any(isnan(v)) && !any(isinf(v)); }

vec2 Turn(vec2 v, float degrees) {
    float a = radians(degrees);
    float c = cos(a);
    float s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

vec2 Emitter(int p, int e) {
    float f = heads[p].w < 0.0 ? -1.0 : 1.0;
    vec2 anchor;
    if (e < 2) {
        vec2 local = e == 0 ? vec2(-6.3, -7.4) : vec2(8.2, -5.2);
        local.x *= f;
        anchor = heads[p].xy + Turn(local, heads[p].z);
    } else {
        anchor = torsos[p].xy + Turn(vec2(1.8 * f, -1.6), torsos[p].z);
    }
    vec2 centre = bodies[p].xy;
    return centre + Turn(anchor - centre, gestures[p].z) + gestures[p].xy;
}

void main() {
    ivec2 t = ivec2(gl_FragCoord.xy);
    int p = t.y / 4;
    int row = t.y - 4 * p;
    vec4 oldBody = texelFetch(trailHistory, ivec2(0, 4 * p), 0);
    vec4 oldClock = texelFetch(trailHistory, ivec2(1, 4 * p), 0);
    bool live = torsos[p].w > 0.5 && Finite(bodies[p]) && Finite(heads[p]) && Finite(torsos[p]) && Finite(gestures[p]);
    bool timeValid = !isnan(frameSeconds) && !isinf(frameSeconds) && frameSeconds >= 0.0;
    float dt = timeValid ? min(frameSeconds, 1.0) : 0.0;
    float moved = length(bodies[p].xy - oldBody.xy);
    bool jump = moved > max(80.0, length(bodies[p].zw) * dt * 3.0 + 16.0);
    bool cut = !live || oldClock.z < 0.5 || !timeValid || dt > kDeadAge || oldBody.zw != revisions[p] || jump;
    float accumulated = cut ? 0.0 : oldClock.y + dt;
    float crossed = min(31.0, floor(accumulated / kSample + 0.00001));
    float remainder = max(0.0, accumulated - crossed / 120.0);
    float speed = dt <= 0.000001 ? 0.0 : moved / dt;
    float strength = cut ? 0.0 : smoothstep(35.0, 150.0, speed);
    if (row == 0) {
        if (t.x == 0) {
            finalColor = vec4(live ? bodies[p].xy : vec2(0.0), revisions[p]);
        } else if (t.x == 1) {
            finalColor = vec4(mod(oldClock.x + dt, 8.0), remainder, live ? 1.0 : 0.0, 0.0);
        } else {
            finalColor = vec4(0.0);
        }
        return;
    }
    vec2 current = live ? Emitter(p, row - 1) : vec2(0.0);
    if (t.x == 0) {
        finalColor = vec4(current, 0.0, strength);
        return;
    }
    if (cut) {
        finalColor = vec4(current, 1.2, 0.0);
        return;
    }
    int laid = int(crossed);
    if (t.x <= laid) {
        float age = remainder + float(t.x - 1) * kSample;
        float fraction = dt <= 0.000001 ? 1.0 : clamp(1.0 - age / dt, 0.0, 1.0);
        vec2 before = texelFetch(trailHistory, ivec2(0, t.y), 0).xy;
        finalColor = vec4(mix(before, current, fraction), age, strength);
        return;
    }
    vec4 kept = texelFetch(trailHistory, ivec2(t.x - laid, t.y), 0);
    kept.z += dt;
    if (kept.z >= kDeadAge) kept.w = 0.0;
    finalColor = kept;
}
)";

const char* const kNeonRibbonVertex = R"(#version 330
uniform sampler2D trailHistory;
uniform mat4 mvp;
uniform vec4 zmTrailAccents[16];
out vec4 tint;
out vec2 side;
out float age;
out float strength;

const float kHalfWidth = 4.8;

vec4 Sample(int row, int i) { return texelFetch(trailHistory, ivec2(i, row), 0); }

bool Usable(vec2 a, vec2 b) {
    float d = distance(a, b);
    return d >= 0.0001 && d <= 100.0;
}

vec2 Perp(vec2 v) { return vec2(-v.y, v.x); }

// The sideways offset at sample e, shared with the neighbouring segment.
vec2 Join(int row, int e, vec2 segment) {
    vec2 here = Sample(row, e).xy;
    vec2 before = segment;
    vec2 after = segment;
    if (e > 0) {
        vec2 previous = Sample(row, e - 1).xy;
        if (Usable(previous, here)) before = normalize(here - previous);
    }
    if (e < 31) {
        vec2 next = Sample(row, e + 1).xy;
        if (Usable(here, next)) after = normalize(next - here);
    }
    vec2 sum = Perp(before) + Perp(after);
    vec2 m = length(sum) > 0.0001 ? normalize(sum) : Perp(after);
    return m * min(1.5, 1.0 / max(abs(dot(m, Perp(after))), 0.0001));
}

void main() {
    int v = gl_VertexID;
    int corner = v % 6;
    int segment = (v / 6) % 31;
    int strand = v / 186;
    int player = strand / 3;
    int row = 4 * player + strand % 3 + 1;
    vec4 a = Sample(row, segment);
    vec4 b = Sample(row, segment + 1);
    float span = distance(a.xy, b.xy);
    bool drawn = max(a.w, b.w) > 0.001 && min(a.z, b.z) < 0.20 && span >= 0.0001 && span <= 100.0;
    if (!drawn) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        tint = vec4(0.0);
        side = vec2(0.0);
        age = 0.20;
        strength = 0.0;
        return;
    }
    bool atB = corner == 1 || corner == 2 || corner == 4;
    float s = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0;
    vec2 direction = (b.xy - a.xy) / span;
    int e = atB ? segment + 1 : segment;
    vec4 end = atB ? b : a;
    vec2 position = end.xy + s * kHalfWidth * Join(row, e, direction);
    gl_Position = mvp * vec4(position, 0.0, 1.0);
    tint = zmTrailAccents[player];
    side = vec2(0.0, s * kHalfWidth);
    age = end.z;
    strength = end.w;
}
)";

// The distance d runs from 0 on the centre line to 4.8 at the rim, where edge brings the light to
// zero. The core halves at 0.52 and the wider glow at 1.95. At age 0.10 fade is 0.5 to the power
// 1.35, about 0.39, so a full-strength centre has an energy near 0.40. The colour is not
// multiplied by alpha here; the blend mode has to do that. A tint with w below 0.5 is replaced by
// the fixed cyan.
const char* const kNeonRibbonFragment = R"(#version 330
in vec4 tint;
in vec2 side;
in float age;
in float strength;
out vec4 finalColor;

void main() {
    float d = abs(side.y);
    float fade = pow(clamp(1.0 - age / 0.20, 0.0, 1.0), 1.35);
    float core = exp2(-d * d / (0.52 * 0.52));
    float glow = exp2(-d * d / (1.95 * 1.95));
    float edge = 1.0 - smoothstep(3.4, 4.8, d);
    float energy = (0.85 * core + 0.18 * glow) * edge * fade * strength;
    if (energy < 0.001) discard;
    bool plain = tint.w < 0.5;
    vec3 base = plain ? vec3(0.08, 0.86, 1.0) : tint.rgb;
    vec3 bright = plain ? vec3(0.56, 1.0, 1.0) : mix(base, vec3(1.0), 0.56);
    finalColor = vec4(mix(base, bright, 0.55 * core), min(energy, 1.0));
}
)";

}  // namespace infra::render_internal
