// Writes the default robot's source sprites and their description:
// "assets/characters/vedav/vedav-atlas-v1.png" and "atlas-v1.json" under the
// folder given as the first argument (the repository root by default). The
// parts are painted in the classic colours: cyan accents, violet armour,
// grey metal and near-black outlines, with one warm lamp, so every tint rule
// of the colour atlas has pixels to act on.
#include <cstdio>
#include <string>

#include "tools/art/raster.h"
#include "tools/art/vedav_art.h"

namespace {

using zm_vedav_art::kImageHeight;
using zm_vedav_art::kImageWidth;
using zm_vedav_art::kParts;
using zm_vedav_art::Part;

std::string Describe() {
    std::string json = "{\n  \"schema\": 1,\n  \"width\": " + std::to_string(kImageWidth) +
                       ",\n  \"height\": " + std::to_string(kImageHeight) + ",\n  \"parts\": [\n";
    char line[256];
    for (size_t i = 0; i < kParts.size(); ++i) {
        const Part& p = kParts[i];
        std::snprintf(line, sizeof(line),
                      "    {\"name\": \"%s\", \"rect\": [%d, %d, %d, %d], \"root\": [%.2f, %.2f], \"tip\": [%.2f, %.2f]}%s\n",
                      p.name, p.x, p.y, p.w, p.h, p.rootX, p.rootY, p.tipX, p.tipY, i + 1 < kParts.size() ? "," : "");
        json += line;
    }
    json += "  ]\n}\n";
    return json;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/characters/vedav";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "make_robot_atlas: cannot create %s\n", folder.c_str());
        return 1;
    }
    zm_art::Canvas canvas(kImageWidth, kImageHeight);
    zm_vedav_art::PaintAtlas(canvas);
    if (!zm_art::WritePng(folder + "/vedav-atlas-v1.png", canvas) ||
        !zm_art::WriteText(folder + "/atlas-v1.json", Describe())) {
        std::fprintf(stderr, "make_robot_atlas: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
