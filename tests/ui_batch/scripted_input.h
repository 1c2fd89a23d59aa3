// Keys, typed characters and window focus handed straight to the drawing
// library's own window callbacks, as the display server would deliver them:
// the input takes the library's real path without depending on synthetic
// X events arriving in time. Call after a poll of the frame's events.
#pragma once

// Only the window callbacks are needed here: the system GL header glfw3.h
// would bring otherwise stops a later test file of the same translation unit
// from including the GL loader.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE
#endif
#include <GLFW/glfw3.h>

#include <string>

#include "raylib_core/raylib.h"

namespace zm_test {

class ScriptedInput {
public:
    ScriptedInput() : window_((GLFWwindow*)GetWindowHandle()) {
        key_ = glfwSetKeyCallback(window_, nullptr);
        glfwSetKeyCallback(window_, key_);
        char_ = glfwSetCharCallback(window_, nullptr);
        glfwSetCharCallback(window_, char_);
        focus_ = glfwSetWindowFocusCallback(window_, nullptr);
        glfwSetWindowFocusCallback(window_, focus_);
    }
    bool ok() const { return key_ != nullptr && char_ != nullptr && focus_ != nullptr; }
    void Focus(bool focused) { focus_(window_, focused ? GLFW_TRUE : GLFW_FALSE); }
    // The drawing library's key codes are the window library's.
    void Down(int key) { key_(window_, key, 0, GLFW_PRESS, 0); }
    void Up(int key) { key_(window_, key, 0, GLFW_RELEASE, 0); }
    // Pressed in this frame, released at the next poll.
    void Tap(int key) {
        Down(key);
        Up(key);
    }
    void Type(const std::string& ascii) {
        for (const char c : ascii) char_(window_, (unsigned char)c);
    }

private:
    GLFWwindow* window_ = nullptr;
    GLFWkeyfun key_ = nullptr;
    GLFWcharfun char_ = nullptr;
    GLFWwindowfocusfun focus_ = nullptr;
};

}  // namespace zm_test
