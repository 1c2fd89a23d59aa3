// The internal pixel shaders. Each keeps to what every HLSL compiler the
// device meets handles: no calls of its own functions, no conditional
// operator, no vector components picked by a run-time index, no explicit
// level of detail (sources are one-level views, so plain sampling reads
// level 0), and one return at the end (some compilers drop the rest of a
// shader after an early one).
#include "infra/rhi/d3d11/pass_shaders.h"

#define ZM_PASS_HEADER \
    "cbuffer ZelmoranPass : register(b0)\n{\n    float4 passColor;\n    float4 passMapping;\n    float4 passOrigin;\n" \
    "    int4 passInts;\n    float4 passDepth;\n};\nTexture2D<float4> source : register(t0);\n"                \
    "SamplerState linearClamp : register(s0);\n"

namespace infra::rhi::d3d11 {

// The clear colour to every target; ZELMORAN_TARGETS is their number.
const char *const kClearPixelSource = ZM_PASS_HEADER R"(struct Targets
{
    float4 c0 : SV_Target0;
#if ZELMORAN_TARGETS > 1
    float4 c1 : SV_Target1;
#endif
#if ZELMORAN_TARGETS > 2
    float4 c2 : SV_Target2;
#endif
#if ZELMORAN_TARGETS > 3
    float4 c3 : SV_Target3;
#endif
#if ZELMORAN_TARGETS > 4
    float4 c4 : SV_Target4;
#endif
#if ZELMORAN_TARGETS > 5
    float4 c5 : SV_Target5;
#endif
#if ZELMORAN_TARGETS > 6
    float4 c6 : SV_Target6;
#endif
#if ZELMORAN_TARGETS > 7
    float4 c7 : SV_Target7;
#endif
};
Targets main()
{
    Targets o;
    o.c0 = passColor;
#if ZELMORAN_TARGETS > 1
    o.c1 = passColor;
#endif
#if ZELMORAN_TARGETS > 2
    o.c2 = passColor;
#endif
#if ZELMORAN_TARGETS > 3
    o.c3 = passColor;
#endif
#if ZELMORAN_TARGETS > 4
    o.c4 = passColor;
#endif
#if ZELMORAN_TARGETS > 5
    o.c5 = passColor;
#endif
#if ZELMORAN_TARGETS > 6
    o.c6 = passColor;
#endif
#if ZELMORAN_TARGETS > 7
    o.c7 = passColor;
#endif
    return o;
}
)";

// A scaled, possibly mirrored rectangle: filtered, or the nearest texel clamped to the source limits.
const char *const kBlitPixelSource = ZM_PASS_HEADER R"(float4 main(float4 position : SV_Position) : SV_Target
{
    float2 s = passMapping.xy + (position.xy - passOrigin.xy) * passMapping.zw;
    int2 t = clamp(int2(floor(s)), int2(0, 0), passInts.xy - int2(1, 1));
    float4 result = source.Load(int3(t, 0));
    if (passInts.z != 0)
        result = source.Sample(linearClamp, s * passOrigin.zw);
    return result;
}
)";

// Texels shifted by an offset, rows reversed for a flipped copy.
const char *const kCopyPixelSource = ZM_PASS_HEADER R"(float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    int y = p.y + passInts.y;
    if (passInts.z != 0)
        y = passInts.y - p.y;
    return source.Load(int3(p.x + passInts.x, y, 0));
}
)";

// Gray (r, r, r, 1), gray with alpha (r, r, r, g), or a plain copy.
const char *const kConvertPixelSource = ZM_PASS_HEADER R"(float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = source.Load(int3(int2(position.xy), 0));
    float4 result = c;
    if (passInts.x == 1)
        result = float4(c.r, c.r, c.r, 1.0);
    if (passInts.x == 2)
        result = float4(c.r, c.r, c.r, c.g);
    return result;
}
)";

// One level from the level above: a 2 x 2 box when both sizes are even, else up to three taps
// an axis weighted by how much of each texel the output texel covers.
const char *const kMipmapPixelSource = ZM_PASS_HEADER R"(float4 main(float4 position : SV_Position) : SV_Target
{
    int2 d = int2(position.xy);
    int2 n = passInts.xy;
    int2 b = d * 2;
    float4 top = source.Load(int3(b, 0)) + source.Load(int3(b + int2(1, 0), 0));
    float4 bottom = source.Load(int3(b + int2(0, 1), 0)) + source.Load(int3(b + int2(1, 1), 0));
    float4 box = (top + bottom) * 0.25;
    int2 first = int2(0, 0);
    float3 wx = float3(1.0, 0.0, 0.0);
    float3 wy = float3(1.0, 0.0, 0.0);
    if (n.x > 1)
    {
        if ((n.x & 1) == 0)
        {
            first.x = 2 * d.x;
            wx = float3(0.5, 0.5, 0.0);
        }
        else
        {
            float ratio = float(n.x) / float(n.x >> 1);
            float start = float(d.x) * ratio;
            first.x = clamp(int(floor(start)), 0, n.x - 3);
            wx = saturate(float3(float(first.x) + 1.0 - start, 1.0, start + ratio - float(first.x + 2)));
            wx = wx / (wx.x + wx.y + wx.z);
        }
    }
    if (n.y > 1)
    {
        if ((n.y & 1) == 0)
        {
            first.y = 2 * d.y;
            wy = float3(0.5, 0.5, 0.0);
        }
        else
        {
            float ratio = float(n.y) / float(n.y >> 1);
            float start = float(d.y) * ratio;
            first.y = clamp(int(floor(start)), 0, n.y - 3);
            wy = saturate(float3(float(first.y) + 1.0 - start, 1.0, start + ratio - float(first.y + 2)));
            wy = wy / (wy.x + wy.y + wy.z);
        }
    }
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    float w;
    w = wx.x * wy.x;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 0, first.y + 0, 0)) * w;
    w = wx.y * wy.x;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 1, first.y + 0, 0)) * w;
    w = wx.z * wy.x;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 2, first.y + 0, 0)) * w;
    w = wx.x * wy.y;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 0, first.y + 1, 0)) * w;
    w = wx.y * wy.y;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 1, first.y + 1, 0)) * w;
    w = wx.z * wy.y;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 2, first.y + 1, 0)) * w;
    w = wx.x * wy.z;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 0, first.y + 2, 0)) * w;
    w = wx.y * wy.z;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 1, first.y + 2, 0)) * w;
    w = wx.z * wy.z;
    if (w > 0.0)
        sum += source.Load(int3(first.x + 2, first.y + 2, 0)) * w;
    if (((n.x | n.y) & 1) == 0)
        sum = box;
    return sum;
}
)";

}  // namespace infra::rhi::d3d11
