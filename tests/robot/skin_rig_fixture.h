// A small valid rig folder written by the test, and edits of it.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "raylib_core/raylib.h"

namespace zm_skin_test {

// Builds a small valid rig description as JSON and writes it to a folder with a plain atlas image.
// A test takes the result of GoodRig, edits one value and hands it to WriteRig, which saves
// rig.json beside parts.png.
inline nlohmann::json Region(int x, int y, int w, int h) { return nlohmann::json::array({x, y, w, h}); }

// Element 0 of a frame is a pair of numbers and element 1 its list of stamps, so the one stamp
// here is frames[0][1][0], with the sprite at index 0 and the shade at index 6.
inline nlohmann::json OneFrameClip(int sprite = 1) {
    return {{"duration", 0.5},
            {"frames", nlohmann::json::array({nlohmann::json::array(
                           {nlohmann::json::array({0, 0}),
                            nlohmann::json::array({nlohmann::json::array({sprite, 0, 0, 10, 0, 0, 1})})})})}};
}

// Eight body parts in a 64 x 32 atlas, every clip of one frame.
inline nlohmann::json GoodRig() {
    nlohmann::json parts = nlohmann::json::array();
    for (int slot = 0; slot < 8; ++slot) {
        // Slot 7 starts at x 56 and ends at 64, exactly the atlas's right edge.
        nlohmann::json part = {{"slot", slot}, {"rect", Region(slot * 8, 0, 8, 8)}, {"root", {0.5, 0.9}}, {"tip", {0.5, 0.1}}};
        if (slot < 6) {
            part["aura"] = nlohmann::json::array();
            for (int f = 0; f < 6; ++f) part["aura"].push_back(Region(f * 8, 16, 8, 8));
        }
        if (slot == 1) part["shoulders"] = {{"near", {0.6, 0.2}}, {"far", {0.4, 0.2}}};
        if (slot >= 6) {
            part["colors"] = nlohmann::json::array();
            for (int c = 0; c < 15; ++c) part["colors"].push_back(Region(slot * 8, 8, 8, 8));
        }
        parts.push_back(part);
    }
    nlohmann::json clips = nlohmann::json::object();
    for (const char* name : {"idle", "run", "jump", "double-jump", "aim", "edge", "signature"}) clips[name] = OneFrameClip();
    return {{"version", 5}, {"parts", parts}, {"patches", nlohmann::json::array()}, {"clips", clips}};
}

inline void WriteImage(const std::string& path, int w, int h, Color color) {
    Image image = GenImageColor(w, h, color);
    ExportImage(image, path.c_str());
    UnloadImage(image);
}

// dir ends in '/'.
inline void WriteRig(const std::string& dir, const nlohmann::json& rig) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(dir + "rig.json") << rig.dump();
    WriteImage(dir + "parts.png", 64, 32, {200, 180, 220, 255});
}

}  // namespace zm_skin_test
