/*
 * Draws the liquid scene of the level in world space: basin fills, the streams leaving their lips,
 * hanging and falling drops. DrawLevelLiquids reads the scene and changes nothing in it, so all
 * motion comes from the simulation step that runs before. Basins and streams share ColumnProfile,
 * which turns a depth into edges and colours, so a stream starts with the look of the column that
 * feeds it. Fills and streams are emitted as coloured quads inside an open rlBegin, while drops
 * use raylib shapes and must come after the matching rlEnd.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/level_liquids/level_liquids.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Shallower column pairs are not drawn; at this depth the fill would have only about 7% of its
// palette alpha.
constexpr float kMinSurfaceDepth = 0.055f;
// Largest age difference at which two parcels still count as one unbroken stream, and how long a
// split counts as recent.
constexpr float kLinkGap = 0.04f;
constexpr float kStreamMargin = 24.0f;

struct Palette {
    Color rim;
    Color body;
    Color surface;
    Color accent;
};

// Index 0 is water and 1 is blood; kCrest uses the same order.
constexpr Palette kPalettes[2] = {
    {{10, 20, 30, 151}, {42, 82, 107, 137}, {89, 144, 160, 163}, {107, 151, 164, 170}},
    {{22, 6, 13, 158}, {105, 16, 38, 153}, {162, 36, 61, 171}, {145, 55, 68, 166}},
};
constexpr Color kCrest[2] = {{143, 184, 188, 255}, {219, 86, 97, 255}};
constexpr unsigned char kStreamAccentAlpha[2] = {176, 178};

const Palette& PaletteOf(LiquidColor fluid) { return kPalettes[fluid == kLiquidBlood ? 1 : 0]; }

// Clamps before the cast, because converting a float outside 0..255 to unsigned char is undefined;
// the fraction is dropped.
unsigned char Alpha(float value) { return static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f)); }

Color WithAlpha(Color c, float alpha) { return Color{c.r, c.g, c.b, Alpha(alpha)}; }

Color Mix(Color a, Color b, float t) {
    auto lerp = [t](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::clamp(static_cast<float>(x) + (static_cast<float>(y) - x) * t, 0.0f, 255.0f));
    };
    return Color{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Sub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Scale(Vector2 a, float s) { return {a.x * s, a.y * s}; }
float Len(Vector2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

bool NearView(Rectangle view, Vector2 p, float margin) {
    return p.x >= view.x - margin && p.x <= view.x + view.width + margin && p.y >= view.y - margin &&
           p.y <= view.y + view.height + margin;
}

// Vertical cut through the liquid at one x. The bottom needs only a y, since it shares the x of
// the surface point. The colours have no defaults and are set by ColumnProfile.
struct Profile {
    Vector2 surface;
    float bottom = 0.0f;
    Color rim;
    Color body;
    Color surfaceColor;
};

Profile ColumnProfile(float x, float floorY, float depth, const Palette& palette) {
    Profile profile;
    profile.surface = {x, floorY - depth};
    // The fill reaches below the floor line, deeper for deeper liquid, up to 6.7 units. A depth of
    // 2 gives min(3.0, 6.7) = 3.0 below the floor.
    profile.bottom = floorY + std::min(0.9f * depth + 1.2f, 6.7f);
    // Thin liquid fades in and has full palette alpha from a depth of about 0.74. At depth 0.4 the
    // factor is 0.54, so a water body alpha of 137 becomes 73.
    const float s = std::clamp(1.35f * depth, 0.0f, 1.0f);
    // The rim does not fade with depth; it vanishes only for a negative depth.
    profile.rim = depth < 0.0f ? WithAlpha(palette.rim, 0.0f) : palette.rim;
    profile.body = WithAlpha(palette.body, palette.body.a * s);
    profile.surfaceColor = WithAlpha(palette.surface, palette.surface.a * s);
    return profile;
}

// One quad with a colour per corner; the caller has opened RL_QUADS.
void Quad(Vector2 a, Color ca, Vector2 b, Color cb, Vector2 c, Color cc, Vector2 d, Color cd) {
    // rlgl gives each vertex the colour set last, so every colour has to precede its vertex.
    rlColor4ub(ca.r, ca.g, ca.b, ca.a);
    rlVertex2f(a.x, a.y);
    rlColor4ub(cb.r, cb.g, cb.b, cb.a);
    rlVertex2f(b.x, b.y);
    rlColor4ub(cc.r, cc.g, cc.b, cc.a);
    rlVertex2f(c.x, c.y);
    rlColor4ub(cd.r, cd.g, cd.b, cd.a);
    rlVertex2f(d.x, d.y);
}

// A band between two profiles, from y offsets on the left to the same offsets on the right.
void Band(Vector2 leftTop, Vector2 leftBottom, Vector2 rightTop, Vector2 rightBottom, Color top, Color bottom) {
    // Reorders the corners to run around the outline; passing them in parameter order would make
    // the quad cross itself.
    Quad(leftTop, top, leftBottom, bottom, rightBottom, bottom, rightTop, top);
}

// Fills the basin pair by pair between neighbouring columns. Where one column of a pair has no
// ground, the lip of the runoff registered for that pair takes its place, so the fill ends at the
// edge instead of at a column centre. A pair without such a lip is left out.
void DrawBasinSurface(const Basin& basin) {
    const Palette& palette = PaletteOf(basin.fluid);
    // Writes the profile for one side of a pair and returns false when that side has neither
    // ground nor a lip. lips is indexed by the pair, meaning its left column, and a negative entry
    // stands for no runoff.
    auto profileAt = [&](int column, int pair, Profile& out) {
        if (basin.columns[column].grounded) {
            const BasinColumn& c = basin.columns[column];
            out = ColumnProfile(basin.ColumnCentre(column), c.floorY, c.depth, palette);
            return true;
        }
        const int32_t lip = basin.lips[pair];
        if (lip < 0) return false;
        const Runoff& runoff = basin.runoffs[static_cast<size_t>(lip)];
        // The lip has no depth of its own and borrows that of the column feeding it, the same
        // value DrawRunoff uses, so fill and stream meet at equal height.
        out = ColumnProfile(runoff.lipX, runoff.lipY, basin.columns[runoff.sourceColumn].depth, palette);
        return true;
    };
    rlBegin(RL_QUADS);
    for (int k = 1; k < kBasinColumns; ++k) {
        const BasinColumn& l = basin.columns[k - 1];
        const BasinColumn& r = basin.columns[k];
        if (!l.grounded && !r.grounded) continue;
        // An ungrounded side counts as dry, so the grounded side alone decides whether the pair is
        // deep enough.
        const float ld = l.grounded ? l.depth : 0.0f;
        const float rd = r.grounded ? r.depth : 0.0f;
        if (!(std::max(ld, rd) >= kMinSurfaceDepth)) continue;
        Profile a;
        Profile b;
        if (!profileAt(k - 1, k - 1, a) || !profileAt(k, k - 1, b)) continue;
        const float ax = a.surface.x;
        const float bx = b.surface.x;
        Band({ax, a.surface.y - 0.65f}, a.surface, {bx, b.surface.y - 0.65f}, b.surface, a.rim, a.rim);
        Band({ax, a.bottom}, {ax, a.bottom + 0.85f}, {bx, b.bottom}, {bx, b.bottom + 0.85f}, a.rim, a.rim);
        Quad(a.surface, a.surfaceColor, {ax, a.bottom}, a.body, {bx, b.bottom}, b.body, b.surface, b.surfaceColor);
        // The highlight under the surface needs real depth on both sides and nearly level floors,
        // so it is not stretched across a step.
        if (l.grounded && r.grounded && ld > 0.38f && rd > 0.38f && std::fabs(l.floorY - r.floorY) < 2.0f) {
            const Color crest =
                WithAlpha(kCrest[basin.fluid == kLiquidBlood ? 1 : 0], std::min(std::fabs(ld - rd) * 37.0f + 36.0f, 178.0f));
            Quad({ax, a.surface.y + 0.75f}, crest, {ax, a.surface.y + 1.42f}, a.rim, {bx, b.surface.y + 1.42f}, b.rim,
                 {bx, b.surface.y + 0.75f}, crest);
        }
    }
    rlEnd();
}

// One cut across a stream. Inner points bound the body and outer points the rim; left and right
// are relative to the flow, so consecutive sections can be joined corner to corner.
struct Section {
    Vector2 centre;
    Vector2 innerLeft;
    Vector2 innerRight;
    Vector2 outerLeft;
    Vector2 outerRight;
    Color body;
    Color surface;
    Color rim;
    float age = 0.0f;
    float speed = 0.0f;
    bool lip = false;
};

float Smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

// What all sections of one runoff share. The pointers are borrowed for a single DrawRunoff call,
// and runoff must be set before a section is built.
struct StreamLook {
    const Basin* basin = nullptr;
    const Runoff* runoff = nullptr;
    Profile lip;
    Palette palette;
    bool richBlood = false;
};

// Builds the upright section at the lip from which channel 0 starts, spanning the liquid from its
// surface down to the lip.
Section LipSection(const StreamLook& look) {
    Section section;
    const float direction = look.runoff->direction;
    const float top = look.lip.surface.y;
    const float bottom = look.runoff->lipY;
    const float x = look.runoff->lipX;
    const Vector2 up{x, top};
    const Vector2 down{x, bottom};
    const Vector2 upOuter{x, top - 0.65f};
    const Vector2 downOuter{x, bottom + 0.85f};
    // Across the flow: left is above for a stream to the right, below for one to the left.
    section.innerLeft = direction > 0.0f ? up : down;
    section.innerRight = direction > 0.0f ? down : up;
    section.outerLeft = direction > 0.0f ? upOuter : downOuter;
    section.outerRight = direction > 0.0f ? downOuter : upOuter;
    section.centre = {x, (top + bottom) * 0.5f};
    section.body = look.lip.body;
    section.surface = look.lip.surfaceColor;
    section.rim = look.lip.rim;
    // The negative age puts the lip just before a newborn parcel. With the lip limit of 0.0725 in
    // DrawRunoff, a first parcel may be up to 0.0475 old and still connect.
    section.age = -0.025f;
    section.speed = 32.0f;
    section.lip = true;
    return section;
}

// Builds the section at a point of the stream. The factor b blends from the lip's shape and
// colours at 0 to the free stream at 1, so the ribbon leaves the basin without a seam. An amount
// of 0 gives a transparent free-stream section, which callers use to fade out a ribbon's end.
Section StreamSection(const StreamLook& look, Vector2 p, Vector2 v, uint64_t channel, float age, float amount) {
    const Runoff& runoff = *look.runoff;
    const float direction = runoff.direction;
    const float v2 = v.x * v.x + v.y * v.y;
    const Vector2 d = v2 < 1e-12f ? Vector2{0.0f, 0.0f} : Scale(v, 1.0f / std::sqrt(v2));
    float b = 1.0f;
    // Only channel 0 leaves the lip, so only it blends. The further of age and distance wins: at
    // age 0.08 and 6 units past the lip the shares are 0.5 and 0.67, giving b = 0.74. Behind the
    // lip only age counts.
    if (channel == 0 && age < 0.16f) {
        const float s1 = age / 0.16f;
        const float s2 = (p.x - runoff.lipX) * direction / 9.0f;
        if (s2 > 0.0f && s2 <= 1.0f) {
            b = Smoothstep(std::max(s1, s2));
        } else if (s2 > 1.0f && s2 > s1) {
            b = 1.0f;
        } else if (s1 > 0.0f) {
            b = Smoothstep(std::min(s1, 1.0f));
        } else {
            b = 0.0f;
        }
    }
    // Turns from the vertical, signed by the flow direction as in LipSection, to the perpendicular
    // of the velocity. Keeping that sign stops the ribbon from twisting between the lip and the
    // first parcels.
    Vector2 axis{-d.y * b, (d.x - direction) * b + direction};
    const float axisLength = Len(axis);
    // At rest there may be no perpendicular left, and normalising a zero vector would give NaN, so
    // the cut stays vertical.
    axis = axisLength > 1e-6f ? Scale(axis, 1.0f / axisLength) : Vector2{0.0f, direction};
    // Full strength up to age 1.55, gone at 1.65. The width below shrinks to no less than 0.3 of
    // itself, so old parcels vanish by alpha.
    const float fade = std::clamp((1.65f - age) * 10.0f, 0.0f, 1.0f);
    const float speed = std::sqrt(v2);
    // Spreads the amount over the distance covered in 0.025 of age, so faster liquid is thinner:
    // amount 2 at speed 160 gives 2 / 4 = 0.5. Both branches agree at speed 20, where the divisor
    // is 0.5, and slow parcels cannot swell without limit.
    const float w = speed > 20.0f ? amount / (speed * 0.025f) : amount / 0.5f;
    const float h1 = std::clamp(w * 0.5f + 0.66f, 0.66f, 4.8f);
    const float h0 = (look.lip.bottom - look.lip.surface.y) * 0.5f;
    const float h = (h0 + (h1 - h0) * b) * std::max(fade, 0.3f);
    Section section;
    section.centre = p;
    section.innerLeft = Sub(p, Scale(axis, h));
    section.innerRight = Add(p, Scale(axis, h));
    section.outerLeft = Sub(p, Scale(axis, h + 0.55f));
    section.outerRight = Add(p, Scale(axis, h + 0.55f));
    const float g = std::min(std::sqrt(std::max(4.8f * w, 0.0f)), 1.2f) * fade * 1.35f;
    const float e = std::clamp(g, 0.0f, 1.0f);
    Color body = WithAlpha(look.palette.body, look.palette.body.a * e);
    Color surface = WithAlpha(look.palette.surface, std::trunc(0.64f * look.palette.surface.a) * e);
    if (look.richBlood) {
        body = Color{118, 23, 43, Alpha(180.0f * e)};
        surface = Color{191, 57, 77, Alpha(196.0f * e)};
    }
    const Color rim = WithAlpha(look.palette.rim, look.palette.rim.a * e);
    section.body = Mix(look.lip.body, body, b);
    section.surface = Mix(look.lip.surfaceColor, surface, b);
    section.rim = Mix(look.lip.rim, rim, b);
    section.age = age;
    // The floor keeps the link distance in DrawRunoff from collapsing for slow parcels.
    section.speed = std::max(speed, 20.0f);
    return section;
}

// Connects two sections with a body quad between two rim quads. RL_QUADS must be open.
void Join(const Section& a, const Section& b) {
    Quad(a.outerLeft, a.rim, a.innerLeft, a.rim, b.innerLeft, b.rim, b.outerLeft, b.rim);
    Quad(a.innerLeft, a.surface, a.innerRight, a.body, b.innerRight, b.body, b.innerLeft, b.surface);
    Quad(a.innerRight, a.rim, a.outerRight, a.rim, b.outerRight, b.rim, b.innerRight, b.rim);
}

// A short tapered tail behind a lone parcel so it reads as moving liquid, not a dot.
void HeadCap(const Section& s, Vector2 velocity) {
    const float speed = Len(velocity);
    // Without a direction there is no tail, and the division below would be by zero.
    if (speed < 1e-6f) return;
    const Vector2 back = Scale(velocity, -std::min(s.speed * 0.025f * 0.33f, 3.5f) / speed);
    Section tail = s;
    auto pinch = [&](Vector2 p) { return Add(Add(s.centre, Scale(Sub(p, s.centre), 0.3f)), back); };
    tail.centre = Add(s.centre, back);
    tail.innerLeft = pinch(s.innerLeft);
    tail.innerRight = pinch(s.innerRight);
    tail.outerLeft = pinch(s.outerLeft);
    tail.outerRight = pinch(s.outerRight);
    Join(tail, s);
}

// Draws each channel as a ribbon by walking the packets from last to first and joining every
// parcel to the one before it. Ages are expected to grow along this walk, starting at the lip.
// Channel 0 is the flow from the lip; the other two start without a predecessor and can grow from
// the point where a packet split.
void DrawRunoff(const Basin& basin, const Runoff& runoff, Rectangle view) {
    if (runoff.packetCount == 0) return;
    StreamLook look;
    look.basin = &basin;
    look.runoff = &runoff;
    const int fluid = basin.fluid == kLiquidBlood ? 1 : 0;
    look.palette = kPalettes[fluid];
    look.palette.accent = WithAlpha(kCrest[fluid], kStreamAccentAlpha[fluid]);
    look.lip = ColumnProfile(runoff.lipX, runoff.lipY, basin.columns[runoff.sourceColumn].depth, look.palette);
    look.richBlood = basin.fluid == kLiquidBlood && !basin.inlets.empty();
    rlBegin(RL_QUADS);
    for (uint64_t channel = 0; channel < 3; ++channel) {
        bool hasPrevious = channel == 0;
        Section previous = LipSection(look);
        auto drawParcel = [&](const FallingLiquid& packet, const FallingLiquid::Parcel& parcel) {
            const Vector2 p{parcel.x, parcel.y};
            const Vector2 v{parcel.vx, parcel.vy};
            const Section section = StreamSection(look, p, v, channel, packet.age, parcel.amount);
            // The previous section counts too, so a segment crossing the edge of the view is not
            // cut off.
            const bool near = NearView(view, p, kStreamMargin) || (hasPrevious && NearView(view, previous.centre, kStreamMargin));
            if (near) {
                const float gap = section.age - previous.age;
                // Parcels join only when close in both age and space, otherwise a pause in the
                // flow would be bridged by a long quad. At speed 100 the distance limit is 3.875 +
                // 7 = 10.875.
                const bool linked = hasPrevious && gap <= (previous.lip ? 0.0725f : kLinkGap) &&
                                    Len(Sub(section.centre, previous.centre)) <
                                        std::max(section.speed, previous.speed) * 0.025f * 1.55f + 7.0f;
                const Vector2 split{packet.splitX, packet.splitY};
                if (linked) {
                    Join(previous, section);
                } else if (channel != 0 && packet.splitAge >= 0.0f && packet.age - packet.splitAge <= kLinkGap &&
                           Len(Sub(p, split)) > 1.0f) {
                    // The first parcel of a side channel after a recent split is tied back to the
                    // split point, so the branch does not appear detached.
                    Join(StreamSection(look, split, v, channel, packet.age, parcel.amount), section);
                } else if (packet.age >= 0.05f) {
                    HeadCap(section, v);
                }
            }
            // Updated even for parcels out of view, so the chain is intact where the stream enters
            // the view again.
            previous = section;
            hasPrevious = true;
        };
        for (uint64_t i = runoff.packetCount; i-- > 0;) {
            const FallingLiquid& packet = runoff.packets[i];
            const FallingLiquid::Parcel& parcel = packet.parcels[channel];
            const bool live = parcel.amount > 0.0f;
            const bool split = packet.splitAge >= 0.0f;
            const bool recent = split && packet.age - packet.splitAge <= kLinkGap;
            if (split && !recent) {
                if (live) {
                    drawParcel(packet, parcel);
                } else if (channel == 0) {
                    // An empty main parcel after a split ends the ribbon here; older parcels must
                    // not be joined across the hole.
                    hasPrevious = false;
                }
            } else if (recent) {
                if (live) {
                    drawParcel(packet, parcel);
                } else if (channel == 0) {
                    const Vector2 at{packet.splitX, packet.splitY};
                    if (hasPrevious && !previous.lip && packet.age - previous.age <= kLinkGap &&
                        NearView(view, at, kStreamMargin)) {
                        // Amount 0 lets the main ribbon fade out at the split point rather than
                        // stop at the last parcel above it.
                        Join(previous, StreamSection(look, at, {parcel.vx, parcel.vy}, channel, packet.age, 0.0f));
                    }
                    hasPrevious = false;
                }
            } else if (live && !(channel == 0 && packet.age < 0.004166667f)) {
                drawParcel(packet, parcel);
            }
        }
        const LandingMark& mark = runoff.landings[channel];
        const Vector2 landing{mark.x, mark.y};
        // While a landing mark is active, the last section of the walk is stretched to the impact
        // point, if it is near enough, and fades out there.
        if (mark.timer > 0.0f && hasPrevious && !previous.lip && previous.age >= 0.0f &&
            NearView(view, landing, kStreamMargin) &&
            Len(Sub(landing, previous.centre)) < previous.speed * 0.025f * 1.35f + 5.0f) {
            Join(previous, StreamSection(look, landing, {0.0f, 0.0f}, channel, previous.age, 0.0f));
        }
    }
    rlEnd();
}

// Draws a drop with a tail pointing up. The tail appears above a speed of about 111 and stops
// growing near 711. It opens its own raylib shapes, so no rlBegin may be pending.
void DrawDrop(Vector2 c, float r, float speed, const Palette& palette) {
    const float tail = std::min(speed * 0.009f, 6.4f);
    if (tail > 1.0f) {
        DrawTriangle({c.x, c.y - tail}, {c.x - r - 0.4f, c.y}, {c.x + r + 0.4f, c.y}, palette.rim);
        DrawTriangle({c.x, c.y - tail + 0.5f}, {c.x - 0.74f * r, c.y}, {c.x + 0.74f * r, c.y}, palette.body);
    }
    // DrawEllipse takes an integer centre; the highlight and the tail keep the exact position.
    const int x = static_cast<int>(std::lround(c.x));
    const int y = static_cast<int>(std::lround(c.y));
    DrawEllipse(x, y, r + 0.43f, 1.23f * r + 0.43f, palette.rim);
    DrawEllipse(x, y, r, 1.23f * r, palette.body);
    DrawCircleV({c.x - 0.26f * r, c.y - 0.26f * r}, 0.32f * r, palette.accent);
}

// The slack below covers the fill and its rim, which reach up to 6.7 + 0.85 = 7.55 under a floor.
bool BasinInView(const Basin& basin, Rectangle view) {
    return basin.left <= view.x + view.width && basin.Right() >= view.x && view.y <= basin.bottom + 9.0f &&
           basin.top - 64.0f <= view.y + view.height;
}

}  // namespace

void DrawLevelLiquids(Rectangle view, bool effects) {
    const LevelLiquidRenderState& scene = LevelLiquidScene();
    if (scene.dripCount == 0 && scene.basinCount == 0) return;
    rlSetTexture(0);
    rlDisableBackfaceCulling();
    for (uint64_t b = 0; b < scene.basinCount; ++b) {
        const Basin& basin = scene.basins[b];
        if (BasinInView(basin, view)) DrawBasinSurface(basin);
        for (const Runoff& runoff : basin.runoffs) {
            // Not tied to the basin's visibility, because a stream can fall into view from a basin
            // outside it; DrawRunoff tests its own parcels.
            DrawRunoff(basin, runoff, view);
            if (!(runoff.stainPool >= 4.0f) || !NearView(view, {runoff.lipX, runoff.lipY}, 5.0f)) continue;
            // The drop under a stained lip swells as the timer runs down from 0.85. At 0.425 u is
            // 0.5 and the radius 0.91; it stays hidden until u passes 0.15.
            const float ratio = runoff.stainDripTimer / 0.85f;
            const float u = 1.0f - ratio;
            if (!(u > 0.15f) || ratio > 1.0f) continue;
            DrawDrop({runoff.lipX + 1.5f * runoff.direction, runoff.lipY + 0.5f + u}, 0.86f * u + 0.48f, 0.0f,
                     PaletteOf(basin.fluid));
        }
    }
    for (uint64_t i = 0; i < scene.dripCount; ++i) {
        const LiquidDripSource& source = scene.drips[i];
        if (!(source.timer < 0.43f) || !NearView(view, {source.x, source.y}, 8.0f)) continue;
        // In the last 0.43 before release g goes from 0 to 1, and the drop swells and sinks from
        // its source. For size 1 and released 0 the radius grows from about 0.68 to 1.88.
        const float ratio = source.timer / 0.43f;
        const float g = ratio < 0.0f ? 1.0f : 1.0f - ratio;
        const Palette& palette = PaletteOf(source.fluid);
        const float radius = (0.64f * g * g + 0.36f) * (std::sqrt(source.size) * 0.52f + 0.48f) *
                             (static_cast<float>(source.released % 3) * 0.12f + 1.88f);
        const Vector2 centre{source.x, source.y + (0.68f * g + 0.35f) * radius};
        DrawLineEx({source.x, source.y - 2.4f}, centre, 0.7f * radius + 0.75f, palette.rim);
        DrawLineEx({source.x, source.y - 2.4f}, centre, 0.7f * radius, palette.body);
        DrawDrop(centre, radius, 170.0f * g, palette);
    }
    for (const LiquidDrop& drop : scene.drops) {
        if (!(drop.life > 0.0f)) continue;
        // Without effects, drops that carry no volume are hidden, while those with volume remain
        // visible.
        if (!effects && !(drop.volume > 0.0f)) continue;
        if (!NearView(view, {drop.x, drop.y}, 14.0f)) continue;
        // Rising drops pass speed 0 and so get no tail.
        DrawDrop({drop.x, drop.y}, drop.radius, std::max(drop.vy, 0.0f), PaletteOf(drop.fluid));
    }
    rlSetTexture(0);
    rlEnableBackfaceCulling();
}

}  // namespace infra::render_internal
