#version 330
// The poster's fire bed as a glowing ember: the warm strokes of the painting
// are lifted towards flame colours, hottest at the bottom of the bed, while
// the cold surroundings inside the rectangle keep their paint.
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;

void main() {
    vec4 paint = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
    float heat = clamp((paint.r - paint.b) * 1.6, 0.0, 1.0);
    vec3 flame = mix(vec3(1.0, 0.42, 0.08), vec3(1.0, 0.86, 0.45), heat * heat);
    vec3 lifted = mix(paint.rgb, max(paint.rgb, flame * (0.55 + 0.45 * paint.r)), heat);
    finalColor = vec4(lifted, paint.a);
}
