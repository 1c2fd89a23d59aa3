// Writes the menus' 31 icon files "assets/ui/menu/icons/*.svg" under the
// folder given as the first argument (the repository root by default): line
// pictures on a 24-unit grid, drawn with a 2-unit round stroke so that they
// read at 16 pixels and stay crisp at 128. Only the shapes' coverage matters:
// the game rasterises them white and tints them when it draws. The three
// social links are neutral pictures (a speech bubble, rising steam and a
// screen with a play mark). Each run writes the same bytes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

// Pairs a file's base name with the SVG elements that go inside its root tag. Icons() builds the
// whole table in memory, calling GearPath() for the one shape that is calculated instead of typed
// in. main() then makes the output folder, wraps each body in a shared <svg> element that supplies
// size, stroke and fill, and writes one file per entry. No state is kept between icons, so the
// order of the table affects only the order of writing.
struct Icon {
    // Used unescaped as the file name, so it must be valid in a path. It must also be unique,
    // because two entries with the same name would be written to the same path.
    const char* name;
    // Goes into the document as it stands, so it must be well-formed markup with every element
    // closed. It is a std::string because the gear's body is built at run time.
    std::string body;
};

// A gear's outline as one closed path: teeth on a ring around the centre.
std::string GearPath() {
    // Each tooth takes four points, so 8 teeth give 32 points spaced 11.25 degrees apart.
    constexpr int kTeeth = 8;
    constexpr double kPi = 3.14159265358979;
    std::string d;
    // Coordinates stay between 2 and 22, so one point needs at most 12 characters and the
    // terminator, as in "M21.95 12.98".
    char buffer[64];
    for (int i = 0; i < kTeeth * 4; ++i) {
        // The half step keeps points off the axes: the first two lie at 5.625 and 16.875 degrees,
        // which centres the first tooth at 11.25 degrees.
        const double a = (static_cast<double>(i) + 0.5) * kPi * 2.0 / (kTeeth * 4);
        // Two points on the outer radius make a tooth's tip and the next two on the inner radius
        // make the gap. The outer radius of 10 plus half the 2-unit stroke reaches 11 from the
        // centre, which stays inside the 12 available.
        const double r = (i % 4 == 0 || i % 4 == 1) ? 10.0 : 7.6;
        // The first point must be a move and the rest lines. For i = 0 this gives "M21.95 12.98",
        // and for i = 2, on the inner radius, "L18.70 15.58". The numbers need a dot as decimal
        // mark, so setting a locale that uses commas would break the path.
        std::snprintf(buffer, sizeof(buffer), "%s%.2f %.2f", i == 0 ? "M" : "L", 12.0 + r * std::cos(a),
                      12.0 + r * std::sin(a));
        d += buffer;
    }
    // Z draws the last edge, from point 31 back to point 0. The circle is the hub's hole, left
    // open because the root element sets no fill.
    return "<path d=\"" + d + "Z\"/><circle cx=\"12\" cy=\"12\" r=\"3\"/>";
}

// Shapes inherit an outline without fill from the root element that main() adds, so solid parts
// must set fill="#fff" themselves. They keep the stroke too, which adds 1 unit all round: the
// bot's eyes, with r = 1.2, come out 2.2 in radius.
std::vector<Icon> Icons() {
    return {
        {"play", "<path d=\"M7 4.5v15a1 1 0 0 0 1.5.86l12-7.5a1 1 0 0 0 0-1.72l-12-7.5A1 1 0 0 0 7 4.5z\" fill=\"#fff\"/>"},
        {"bot", "<rect x=\"4\" y=\"8\" width=\"16\" height=\"12\" rx=\"3\"/><path d=\"M12 8V4\"/><circle cx=\"12\" cy=\"3\" r=\"1\"/>"
                "<path d=\"M2 13v3M22 13v3\"/><circle cx=\"9\" cy=\"13.5\" r=\"1.2\" fill=\"#fff\"/>"
                "<circle cx=\"15\" cy=\"13.5\" r=\"1.2\" fill=\"#fff\"/><path d=\"M9.5 17h5\"/>"},
        {"map", "<path d=\"M3 6.5l6-2.5 6 2.5 6-2.5v13.5l-6 2.5-6-2.5-6 2.5z\"/><path d=\"M9 4v13.5M15 6.5V20\"/>"},
        {"circle-user-round", "<circle cx=\"12\" cy=\"12\" r=\"10\"/><circle cx=\"12\" cy=\"10\" r=\"3.5\"/>"
                              "<path d=\"M6.2 18.6c1.3-2.2 3.4-3.4 5.8-3.4s4.5 1.2 5.8 3.4\"/>"},
        {"settings", GearPath()},
        {"log-out", "<path d=\"M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4\"/><path d=\"M16 17l5-5-5-5\"/><path d=\"M21 12H9\"/>"},
        {"discord", "<path d=\"M5 4h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-7l-5 4v-4H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z\"/>"
                    "<circle cx=\"9\" cy=\"10.5\" r=\"1.4\" fill=\"#fff\"/><circle cx=\"15\" cy=\"10.5\" r=\"1.4\" fill=\"#fff\"/>"},
        {"steam", "<path d=\"M7 20c-2-2.5 2-4.5 0-7s2-4.5 0-7\"/><path d=\"M12 21c-2-2.5 2-4.5 0-7s2-4.5 0-7s2-3 0-4\"/>"
                  "<path d=\"M17 20c-2-2.5 2-4.5 0-7s2-4.5 0-7\"/>"},
        {"youtube", "<rect x=\"2\" y=\"5\" width=\"20\" height=\"14\" rx=\"4\"/><path d=\"M10 9v6l5-3z\" fill=\"#fff\"/>"},
        {"chevron-right", "<path d=\"M9 6l6 6-6 6\"/>"},
        {"graduation-cap", "<path d=\"M2 9.5L12 4l10 5.5L12 15z\"/><path d=\"M6 11.7V16c0 1.6 2.7 3 6 3s6-1.4 6-3v-4.3\"/>"
                           "<path d=\"M22 9.5V15\"/>"},
        {"swords", "<path d=\"M14.5 17.5L3 6V3h3l11.5 11.5\"/><path d=\"M13 19l6-6M16 16l4 4M19 21l2-2\"/>"
                   "<path d=\"M14.5 6.5L18 3h3v3l-3.5 3.5\"/><path d=\"M5 14l4 4M7 17l-3 3M3 19l2 2\"/>"},
        {"skull", "<path d=\"M8 20v-2.5a7.5 7.5 0 1 1 8 0V20z\"/><circle cx=\"9\" cy=\"11.5\" r=\"1.6\" fill=\"#fff\"/>"
                  "<circle cx=\"15\" cy=\"11.5\" r=\"1.6\" fill=\"#fff\"/><path d=\"M11 20v-2M13 20v-2\"/>"},
        {"book-open", "<path d=\"M2 4h6a4 4 0 0 1 4 4v13a3 3 0 0 0-3-3H2z\"/><path d=\"M22 4h-6a4 4 0 0 0-4 4v13a3 3 0 0 1 3-3h7z\"/>"},
        {"link", "<path d=\"M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7\"/>"
                 "<path d=\"M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7\"/>"},
        {"users", "<circle cx=\"9\" cy=\"7.5\" r=\"3.5\"/><path d=\"M2 20v-1.5A4.5 4.5 0 0 1 6.5 14h5a4.5 4.5 0 0 1 4.5 4.5V20\"/>"
                  "<path d=\"M16 4.2a3.5 3.5 0 0 1 0 6.6M19 14.2a4.5 4.5 0 0 1 3 4.3V20\"/>"},
        {"lock-keyhole", "<rect x=\"4\" y=\"10.5\" width=\"16\" height=\"11\" rx=\"2\"/><path d=\"M7.5 10.5V7a4.5 4.5 0 0 1 9 0v3.5\"/>"
                         "<circle cx=\"12\" cy=\"15\" r=\"1.5\"/><path d=\"M12 16.5v2\"/>"},
        {"arrow-left", "<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"},
        {"x", "<path d=\"M18 6L6 18M6 6l12 12\"/>"},
        {"heart", "<path d=\"M12 20.5s-8.5-5-8.5-11A4.7 4.7 0 0 1 12 7a4.7 4.7 0 0 1 8.5 2.5c0 6-8.5 11-8.5 11z\"/>"},
        {"chart-column", "<path d=\"M3 3v18h18\"/><path d=\"M8 17v-5M13 17V7M18 17v-8\"/>"},
        {"history", "<path d=\"M3 12a9 9 0 1 0 2.6-6.4L3 8\"/><path d=\"M3 3v5h5\"/><path d=\"M12 7v5l3.5 2\"/>"},
        {"trophy", "<path d=\"M7 4h10v5a5 5 0 0 1-10 0z\"/><path d=\"M7 6H4a3 3 0 0 0 3 4M17 6h3a3 3 0 0 1-3 4\"/>"
                   "<path d=\"M12 14v4M8 21h8M9.5 18h5l.5 3h-6z\"/>"},
        {"palette", "<path d=\"M12 2.5a9.5 9.5 0 0 0 0 19c1.4 0 2-.9 2-1.9 0-1.4-1-1.7-1-3a2 2 0 0 1 2-2h2.3A4.7 4.7 0 0 0 21.5 10 "
                    "9.5 8 0 0 0 12 2.5z\"/><circle cx=\"7.5\" cy=\"11\" r=\"1.3\" fill=\"#fff\"/>"
                    "<circle cx=\"10\" cy=\"6.8\" r=\"1.3\" fill=\"#fff\"/><circle cx=\"15\" cy=\"6.8\" r=\"1.3\" fill=\"#fff\"/>"},
        {"sparkles", "<path d=\"M10 3l1.8 5.2L17 10l-5.2 1.8L10 17l-1.8-5.2L3 10l5.2-1.8z\"/><path d=\"M19 14v6M16 17h6\"/>"
                     "<path d=\"M18 3v3M16.5 4.5h3\"/>"},
        {"person-standing", "<circle cx=\"12\" cy=\"4.5\" r=\"2\"/><path d=\"M12 8v7M7 9.5l5 1 5-1M9 21l3-6 3 6\"/>"},
        {"monitor", "<rect x=\"2\" y=\"3\" width=\"20\" height=\"14\" rx=\"2\"/><path d=\"M8 21h8M12 17v4\"/>"},
        {"volume-2", "<path d=\"M11 4.5L6 9H2v6h4l5 4.5z\" fill=\"#fff\"/><path d=\"M15.5 8.5a5 5 0 0 1 0 7\"/>"
                     "<path d=\"M18.5 5.5a9 9 0 0 1 0 13\"/>"},
        {"gamepad-2", "<path d=\"M6.5 6h11a4.5 4.5 0 0 1 4.4 3.6l1 5A3 3 0 0 1 17.8 17L15.5 15h-7l-2.3 2A3 3 0 0 1 1.1 14.6l1-5A4.5 4.5 0 0 1 6.5 6z\"/>"
                      "<path d=\"M6 11h4M8 9v4\"/><circle cx=\"15.5\" cy=\"10\" r=\"1\" fill=\"#fff\"/>"
                      "<circle cx=\"18\" cy=\"12.5\" r=\"1\" fill=\"#fff\"/>"},
        {"wifi", "<path d=\"M2 8.8a15 15 0 0 1 20 0\"/><path d=\"M5 12.5a10.5 10.5 0 0 1 14 0\"/><path d=\"M8.5 16a5.5 5.5 0 0 1 7 0\"/>"
                 "<circle cx=\"12\" cy=\"19.5\" r=\"1.3\" fill=\"#fff\"/>"},
        {"panels-top-left", "<rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"2\"/><path d=\"M3 9h18M9 21V9\"/>"},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // The default is the current directory, so a run without an argument has to start in the
    // repository root.
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/ui/menu/icons";
    // This comes before the loop because every file goes into this folder; if it fails, nothing is
    // written.
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    // Remembers a failure while the loop goes on, so one bad file doesn't stop the others and each
    // failure gets its own message.
    bool ok = true;
    // The temporary vector lives until the loop ends, so the references into it stay valid.
    for (const Icon& icon : Icons()) {
        // The viewBox matches the 24-unit grid of the bodies. Changing the stroke width here
        // changes every icon, including how close its edges come to the border.
        const std::string text =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
            "stroke=\"#fff\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" +
            icon.body + "</svg>\n";
        const std::string path = folder + "/" + icon.name + ".svg";
        if (!zm_art::WriteText(path, text)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    // A non-zero status tells a calling script that at least one icon was not written, even if the
    // rest were.
    return ok ? 0 : 1;
}
