#pragma once
// The tutorial's guidance card over the course: the lesson's title and
// instruction with its controls animated in a loop, the goal and record
// height marks, and the shading of the chapter's pits. The card's pieces
// (legend, key cap, robot, rocket and the two examples) are in tutorial_draw.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/client/tutorial/tutorial_view.h"
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Draws the card, then the height marks, in screen pixels; localPlayer is
// null when the local player has no body in the world.
void DrawTutorialGuidance(const application::client::TutorialView& view, const Camera2D& camera, float time,
                          const core::Vec2* localPlayer);
// The card's height for a window of that size in pixels; 0 when it is too small.
float TutorialGuidanceHeight(const application::client::TutorialView& view, float screenWidth, float screenHeight);
// Frees the card's translucent layer and forgets an earlier failure to create it.
void UnloadTutorialGuidance();
// The pits darkening to black below the course, over the whole window.
void DrawTutorialAbyss(const application::client::TutorialView& view, const Camera2D& camera);

namespace tutorial_draw {

// The text printed on a key for a binding's display name.
std::string Legend(std::string label);
// A 3D key cap showing Legend(label); a lit one is pressed.
void Key(const std::string& label, Rectangle rect, bool lit, bool wide);
void DemoRocket(Vector2 position, Vector2 direction, float time, float scale);
// The four-step rocket jump strip and the boostnade scene, phase 0 to 1.
void RocketExample(Rectangle rect, float phase);
void BoostnadeExample(Rectangle rect, float phase);
// The small robot of the card and the examples, and a rocket's blast.
void Robot(float cx, float cy, float factor);
void Blast(float bx, float by, float radius);

}  // namespace tutorial_draw

namespace detail {

inline constexpr Color kTutorialWhite{239, 246, 250, 255};
inline constexpr Color kTutorialCyan{124, 245, 237, 255};

// What the tutorial screens read of the view beyond its plain fields: 0
// while the chapter is played, 1 once its course is completed, 2 when the
// whole tutorial is finished.
uint8_t TutorialCompletion(const application::client::TutorialView& view);
// The guidance and the markers are hidden while the screen waits, black,
// between two chapters.
bool TutorialGuidanceHidden(const application::client::TutorialView& view);
// The chapter's pick-up the player still has to take.
uint8_t TutorialPickup(const application::client::TutorialView& view);

// The parts of a key cap.
struct KeyCap {
    Rectangle shadow{};
    Rectangle base{};
    Rectangle cap{};
    Rectangle face{};
};
KeyCap KeyCapGeometry(Rectangle rect, bool lit);
// Width of a key cap for a label: the legend plus 24, at least square.
float KeyCapWidth(const std::string& label, float keyHeight);

// The rocket-jump strip's current step, 0 to 3.
int RocketStep(float phase);
// What the boostnade scene shows at a phase.
struct BoostnadeScene {
    float jump = 0.0f;  // the robot's lift above its standing height
    bool firstRocket = false;
    bool fallGuide = false;
    bool secondRocket = false;
    bool blasts = false;
};
BoostnadeScene BoostnadeAt(float phase, float height);

struct GuidanceLayout {
    float width = 0.0f;
    float height = 0.0f;
    float title_size = 0.0f;
    float text_size = 0.0f;
    float margin = 0.0f;
    float key_height = 0.0f;
    float row_height = 0.0f;
    float illustration_height = 0.0f;
    bool pickup = false;
    std::string title;
    std::vector<std::string> lines;
};
GuidanceLayout Layout(const application::client::TutorialView& view, float screenWidth, float screenHeight);
void DrawCard(const application::client::TutorialView& view, const GuidanceLayout& layout, float x, float y,
              float time);

// The controls of the card's row, drawn with their top-left corner at (x, y).
void ActionControl(const std::string& label, int mouseButton, float x, float y, float height, bool lit);
float ActionControlWidth(const std::string& label, int mouseButton, float height);
float MovementWidth(const application::client::TutorialView& view, float keyHeight);
void Movement(const application::client::TutorialView& view, float x, float y, float keyHeight, bool lit);

struct HeightMark {
    float value = 0.0f;
    Color colour{};
    std::string name;
    std::string text;
    float label_width = 0.0f;
    float x = 0.0f;
    float true_y = 0.0f;
    float label_y = 0.0f;
    float progress = 0.0f;  // 0 to 1
};
struct HeightMarkPlacement {
    bool shown = false;
    bool fallback = false;  // no admissible pair: both labels at the bottom centre
    std::array<HeightMark, 2> marks{};  // goal, record
};
// card is the guidance card on the screen, or all zero when it is off-screen.
HeightMarkPlacement PlaceHeightMarks(const application::client::TutorialView& view, const Camera2D& camera,
                                     Rectangle card, float screenWidth, float screenHeight);
void HeightMarks(const application::client::TutorialView& view, const Camera2D& camera, Rectangle card);
// Where a mark's line to its label starts: at its height, or 8 pixels
// outside a card that covers its tick.
float HeightMarkConnectorStart(const HeightMark& mark, Rectangle card);

// Whether the card was last drawn through its translucent layer, and a
// layer that fails to be created, for tests.
bool GuidanceCardWasTranslucent();
void FailGuidanceLayerForTests(bool fail);

}  // namespace detail

}  // namespace infra::ui
