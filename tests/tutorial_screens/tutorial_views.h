// A tutorial view of one lesson with keyboard and mouse bindings, as the
// client builds it while that lesson is played.
#pragma once

#include "application/client/tutorial/tutorial_view.h"

namespace zm_tutorial_test {

inline application::client::TutorialView LessonView(uint8_t lesson) {
    application::client::TutorialView v;
    v.active = true;
    v.loaded = true;
    v.kind = lesson;
    v.jumpLabel = "[Space]";
    v.jumpIsSpace = true;
    v.leftLabel = "[Q]";
    v.rightLabel = "[D]";
    v.moveLabel = "[Q] / [D]";
    v.fireLabel = "[Mouse Left]";
    v.fireMouseButton = 0;
    v.hookLabel = "[Mouse Right]";
    v.hookMouseButton = 1;
    return v;
}

}  // namespace zm_tutorial_test
