#version 330
// The home wallpaper lit by its brazier: a warm pool of light around the
// bowl that breathes with the flame's level, and a faint heat haze above it.
// Away from the fire the picture is left exactly as painted.
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform float sceneTime;
uniform float brazierLight;

// The bowl's base in the picture's own frame (1672 x 941 as painted).
const vec2 kBrazier = vec2(1568.0 / 1672.0, 647.0 / 941.0);
const float kAspect = 941.0 / 1672.0;
const float kGlowReach = 0.2;

void main() {
    vec2 uv = fragTexCoord;
    vec2 offset = vec2(uv.x - kBrazier.x, (uv.y - kBrazier.y) * kAspect);
    float lit = step(0.001, brazierLight);

    // Hot air rises from the bowl: a narrow column just above it wavers.
    vec2 above = vec2(offset.x / 0.035, (kBrazier.y - uv.y) / 0.16);
    float column = lit * step(0.0, above.y) * max(0.0, 1.0 - dot(above, above));
    uv.x += column * 0.0018 * sin(uv.y * 140.0 - sceneTime * 7.0);

    vec4 picture = texture(texture0, uv) * colDiffuse * fragColor;
    float reach = 1.0 - smoothstep(0.0, kGlowReach, length(offset));
    float glow = lit * reach * reach * brazierLight;
    vec3 warm = picture.rgb * (1.0 + glow * vec3(0.9, 0.5, 0.15)) + glow * vec3(0.12, 0.05, 0.0);
    finalColor = vec4(min(warm, vec3(1.0)), picture.a);
}
