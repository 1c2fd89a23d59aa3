// A small robot atlas written into a temporary folder: eight parts side by
// side, the torso holding one pixel of every tint case; and the warnings the
// drawing library logs.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "raylib_core/raylib.h"

namespace zm_atlas_test {

inline constexpr Color kAccent{47, 233, 243, 255};
inline constexpr Color kViolet{130, 115, 158, 255};
inline constexpr Color kBlack{10, 10, 12, 255};
inline constexpr Color kGrey{150, 154, 162, 255};
inline constexpr Color kWarm{255, 126, 40, 255};
inline constexpr Color kHidden{200, 10, 10, 0};  // colour under alpha 0

// The torso's first five rows, from its top-left corner.
inline const std::vector<Color> kTorsoRows = {kAccent, kViolet, kBlack, kGrey, kWarm};

struct PartSpec {
    int x, y, w, h;
};

// Part widths are 10; torso and upper arm share a height.
inline std::vector<PartSpec> DefaultParts() {
    return {{0, 0, 10, 8},   {12, 0, 10, 12}, {24, 0, 10, 12}, {36, 0, 10, 6},
            {48, 0, 10, 10}, {60, 0, 10, 10}, {72, 0, 10, 4},  {84, 0, 10, 4}};
}

inline nlohmann::json Describe(const std::vector<PartSpec>& parts, int width, int height) {
    static const char* names[] = {"head", "torso", "upper_arm", "forearm", "thigh", "shin", "launcher", "hook"};
    nlohmann::json doc = {{"schema", 1}, {"width", width}, {"height", height}, {"parts", nlohmann::json::array()}};
    for (size_t i = 0; i < parts.size(); ++i) {
        doc["parts"].push_back({{"name", names[i]},
                                {"rect", {parts[i].x, parts[i].y, parts[i].w, parts[i].h}},
                                {"root", {0.5, 0.1}},
                                {"tip", {0.5, 0.9}}});
    }
    return doc;
}

// Every part filled with grey, the torso rows as above, the rest hidden.
inline Image PaintSource(const std::vector<PartSpec>& parts, int width, int height) {
    Image image = GenImageColor(width, height, kHidden);
    for (size_t k = 0; k < parts.size(); ++k) {
        const PartSpec& p = parts[k];
        for (int y = p.y; y < p.y + p.h; ++y) {
            for (int x = p.x; x < p.x + p.w; ++x) {
                Color c = kGrey;
                if (k == 1 && y - p.y < static_cast<int>(kTorsoRows.size())) c = kTorsoRows[static_cast<size_t>(y - p.y)];
                if (k == 1 && x - p.x == p.w - 1) c = kHidden;  // a transparent column at the torso's right
                ImageDrawPixel(&image, x, y, c);
            }
        }
    }
    return image;
}

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/zm_render_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "/tmp/zm_render_failed";
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }
    void Write(const nlohmann::json& doc, const Image& image) const {
        std::ofstream(path_ + "/atlas-v1.json") << doc.dump();
        ExportImage(image, (path_ + "/vedav-atlas-v1.png").c_str());
    }
    // The default parts, with the description changed by edit.
    template <typename Edit>
    void WriteDefault(Edit edit) const {
        const std::vector<PartSpec> parts = DefaultParts();
        nlohmann::json doc = Describe(parts, 96, 16);
        edit(doc);
        Image image = PaintSource(parts, 96, 16);
        Write(doc, image);
        UnloadImage(image);
    }

private:
    std::string path_;
};

// The warnings logged while the object lives.
class LogCapture {
public:
    LogCapture() {
        Lines().clear();
        SetTraceLogCallback(&Record);
    }
    ~LogCapture() { SetTraceLogCallback(nullptr); }
    const std::vector<std::string>& lines() const { return Lines(); }

private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(int level, const char* text, va_list args) {
        if (level < LOG_WARNING) return;
        char buffer[512];
        std::vsnprintf(buffer, sizeof(buffer), text, args);
        Lines().push_back(buffer);
    }
};

}  // namespace zm_atlas_test
