#version 330
// The brazier's fire: the painted flame, warped upward by two scrolls of the
// fuel noise, flickering with the frame's light gain.
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform sampler2D fuelTexture;
uniform vec4 colDiffuse;
uniform float fireTime;
uniform float fireLightGain;
uniform float gasEnabled;
uniform float motionStrength;
uniform float inkStrength;
uniform vec4 fireRect;
uniform vec4 bowlShape;

vec2 Fuel(vec2 at) { return textureLod(fuelTexture, fract(at), 0.0).rg; }

void main() {
    vec2 uv = fragTexCoord;
    float rise = 1.0 - uv.y;
    // The noise is laid in world units so that large and small fires churn alike.
    vec2 world = vec2(uv.x * fireRect.z, uv.y * fireRect.w) / max(bowlShape.w, 1.0);
    vec2 slow = Fuel(vec2(world.x * 0.35, world.y * 0.3 + fireTime * 0.45));
    vec2 fast = Fuel(vec2(world.x * 0.8 + 0.37, world.y * 0.7 + fireTime * 1.15));
    vec2 warp = (slow + fast - 1.0) * vec2(0.13, 0.09) * motionStrength * (0.2 + rise);
    vec4 flame = texture(texture0, clamp(uv + warp, vec2(0.0), vec2(1.0)));
    float flicker = mix(0.86, 1.14, fast.x);
    float gas = gasEnabled * smoothstep(0.05, 0.4, rise) * (1.0 - smoothstep(0.4, 1.0, rise)) * 0.25 * slow.y;
    vec3 colour = flame.rgb * fireLightGain * flicker + vec3(1.0, 0.5, 0.18) * gas * flame.a;
    float alpha = clamp(flame.a * (0.85 + 0.35 * slow.x), 0.0, 1.0) * inkStrength;
    finalColor = vec4(min(colour, vec3(1.0)), alpha) * fragColor * colDiffuse;
}
