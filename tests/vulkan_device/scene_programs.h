// The fragment stages of the device scenes' programs.
#pragma once

namespace zm_test::scenes {

inline constexpr const char *kSceneFlatFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
void main() { finalColor = fragColor; }
)";

inline constexpr const char *kSceneTexturedFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
out vec4 finalColor;
void main() { finalColor = texture(texture0, fragTexCoord) * fragColor; }
)";

}  // namespace zm_test::scenes
