// Writes the nine robot appearances under "assets/characters/skins/" below
// the folder given as the first argument (the repository root by default):
// each a "rig.json" with its parts, extra slots and animation clips, and its
// "parts.png" atlas of body parts, aura frames and launcher and hook
// colourways. "astre" carries wings with "wing-preview.png", "silex" rides a
// wheel, "aubier" sheds leaf patches from "motion.png", "nacre" has an
// accessory aura and "mistral" has no signature clip.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/art/raster.h"
#include "tools/art/skin_art.h"

namespace {

using namespace zm_skin_art;

// Only the width is fixed; the height follows from how many rows the sprites fill.
constexpr int kAtlasWidth = 1024;

// The accent of each colour family, for the launcher and hook copies.
constexpr Rgba kColorwayAccents[16] = {
    {47, 233, 243, 255},  {255, 180, 46, 255}, {94, 242, 117, 255},  {190, 112, 255, 255},
    {255, 70, 100, 255},  {255, 123, 112, 255}, {255, 139, 48, 255}, {255, 225, 80, 255},
    {195, 242, 72, 255},  {100, 242, 186, 255}, {35, 196, 177, 255}, {73, 177, 255, 255},
    {87, 120, 255, 255},  {132, 104, 235, 255}, {255, 95, 207, 255}, {227, 238, 248, 255}};


// Rows of sprites 8 pixels apart, in the order they are added.
class Packer {
public:
    // Sprites may be at most the width less 16 for both side margins to hold, since Place checks
    // only whether a sprite fits after the current ones.
    explicit Packer(int width) : width_(width) {}
    // Writes the chosen position into the sprite itself, which Blit and Rect read later, so a
    // sprite has to be placed before either is called on it.
    void Place(Sprite& s) {
        // The extra 8 keeps a margin on the right. At width 128 a sprite 112 wide fits from x 8
        // exactly; one pixel more starts a new row.
        if (x_ + s.w + 8 > width_) {
            // Moves down by the tallest sprite of the finished row, so this has to happen before
            // that height is reset.
            y_ += row_ + 8;
            x_ = 8;
            row_ = 0;
        }
        s.x = x_;
        s.y = y_;
        x_ += s.w + 8;
        row_ = std::max(row_, s.h);
    }
    // Counts the row still being filled and a bottom margin, so it is final only after the last
    // Place. One sprite 40 high gives 8 + 40 + 8 = 56.
    int Height() const { return y_ + row_ + 8; }

private:
    int width_;
    int x_ = 8, y_ = 8, row_ = 0;
};

// Copies a placed sprite pixel for pixel to its stored position, with no blending.
void Blit(Canvas& atlas, const Sprite& s) {
    const std::vector<unsigned char> px = s.canvas.Bytes();
    for (int j = 0; j < s.h; ++j) {
        for (int i = 0; i < s.w; ++i) {
            // Four bytes a pixel, row after row; the cast makes the product use the wider type.
            const size_t k = (static_cast<size_t>(j) * s.w + i) * 4;
            // Empty pixels are skipped, so the atlas keeps its own background there.
            if (px[k + 3] == 0) continue;
            atlas.Set(s.x + i, s.y + j, {float(px[k]), float(px[k + 1]), float(px[k + 2]), float(px[k + 3])});
        }
    }
}


// A soft white mask around the half-resolution part with a 32-pixel margin;
// the frames breathe and wander a little so the aura flickers.
Sprite PaintAuraFrame(int partW, int partH, int frame) {
    // Rounds up, so an odd size loses no column or row: a part 41 wide becomes 21, and its frame
    // 85 with the margins.
    const int cw = (partW + 1) / 2, ch = (partH + 1) / 2;
    Sprite s = Blank(cw + 64, ch + 64);
    const float cx = (cw + 64) * 0.5f, cy = (ch + 64) * 0.5f;
    // A sixth of a turn a frame. Six frames make a full turn, so the last leads back into the
    // first without a jump.
    const float phase = frame * kPi / 3.0f;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = zm_art::RoundBox(px, py, cx, cy, cw * 0.5f, ch * 0.5f, std::min(cw, ch) * 0.4f);
            const float angle = std::atan2(py - cy, px - cx);
            // The reach varies between 11 and 29 pixels, always less than the 32-pixel margin, so
            // the glow fades out before the image border. Whole multiples of the angle keep it
            // continuous where atan2 jumps from plus to minus half a turn.
            const float reach = 20.0f + 6.0f * std::sin(3.0f * angle + phase) + 3.0f * std::sin(5.0f * angle - 2.0f * phase);
            // Full inside the body, where the distance is negative, then falling to 0 at the
            // reach.
            const float a = std::clamp(1.0f - std::max(d, 0.0f) / reach, 0.0f, 1.0f);
            // Squaring softens the outer part: halfway out the alpha is a quarter of full, about
            // 64.
            if (a > 0.0f) s.canvas.Set(x, y, {255, 255, 255, 255.0f * a * a});
        }
    }
    return s;
}


// A blurred silhouette of a sprite grown by the padding on every side.
Sprite PaintRim(const Sprite& sprite, int padding) {
    // Each output pixel takes the strongest nearby sprite alpha, weakened by distance. Only alpha
    // is read, so the sprite's colours have no effect. The padding must be above zero because
    // distances are divided by it.
    Sprite s = Blank(sprite.w + 2 * padding, sprite.h + 2 * padding);
    const std::vector<unsigned char> px = sprite.canvas.Bytes();
    const auto alpha = [&](int x, int y) {
        // The search window reaches past the sprite on every side; outside counts as empty.
        if (x < 0 || y < 0 || x >= sprite.w || y >= sprite.h) return 0.0f;
        return px[(static_cast<size_t>(y) * sprite.w + x) * 4 + 3] / 255.0f;
    };
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            float best = 0.0f;
            // Steps of 2 test a quarter of the offsets. With an even padding such as 8 the offsets
            // include 0, so a solid pixel keeps its full alpha.
            for (int dy = -padding; dy <= padding; dy += 2) {
                for (int dx = -padding; dx <= padding; dx += 2) {
                    const float d = std::sqrt(float(dx * dx + dy * dy)) / padding;
                    // Turns the square window into a disc, and keeps the weight below from going
                    // negative.
                    if (d > 1.0f) continue;
                    // Subtracting the padding converts to the sprite's own coordinates. A solid
                    // pixel 4 away with padding 8 contributes half.
                    best = std::max(best, alpha(x - padding + dx, y - padding + dy) * (1.0f - d));
                }
            }
            if (best > 0.0f) s.canvas.Set(x, y, {255, 255, 255, 255.0f * best});
        }
    }
    return s;
}

// Shortest text with up to three decimals, to keep the JSON small: 0.500 becomes 0.5.
std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    // The format always prints a point, so the stripping of zeros stops there and 10.000 ends as
    // 10, not 1.
    if (s.back() == '.') s.pop_back();
    // A tiny negative such as -0.0001 rounds to -0.000 and would otherwise be left as -0.
    if (s == "-0") s = "0";
    return s;
}

// Only meaningful once a Packer has placed the sprite.
std::string Rect(const Sprite& s) {
    return "[" + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " + std::to_string(s.w) + ", " + std::to_string(s.h) + "]";
}

std::string Pt(float x, float y) { return "[" + Num(x) + ", " + Num(y) + "]"; }
// The order of the seven values is the file format; flip is written as 1 or 0.
std::string StampText(int sprite, float x, float y, float size, float rotation, bool flip, float shade) {
    return "[" + std::to_string(sprite) + ", " + Num(x) + ", " + Num(y) + ", " + Num(size) + ", " + Num(rotation) + ", " +
           (flip ? "1" : "0") + ", " + Num(shade) + "]";
}

// One frame as text: its offset, then the list of stamps in the order FrameStamps gives them.
std::string Frame(const Style& st, const Body& b, float offsetX, float offsetY) {
    std::vector<std::string> s;
    for (const Stamp& t : FrameStamps(st, b)) {
        // Stamps numbered 10 and up carry a position only, so a reader tells the two forms apart
        // by length, three values against seven.
        if (t.sprite >= 10) {
            s.push_back("[" + std::to_string(t.sprite) + ", " + Num(t.x) + ", " + Num(t.y) + "]");
        } else {
            s.push_back(StampText(t.sprite, t.x, t.y, t.size, t.rotation, t.flip, t.shade));
        }
    }
    std::string out = "[" + Pt(offsetX, offsetY) + ", [";
    for (size_t k = 0; k < s.size(); ++k) out += (k ? ", " : "") + s[k];
    return out + "]]";
}

// A pose together with a shift of the whole frame, which is written beside the stamps instead of
// being worked into them.
struct Keyed {
    Body body;
    float offsetX = 0.0f, offsetY = 0.0f;
};

// JSON allows no comma after the last member, so the caller has to say which clip closes the list.
std::string Clip(const Style& st, const char* name, float duration, const std::vector<Keyed>& frames, bool last) {
    std::string out = "    \"" + std::string(name) + "\": {\"duration\": " + Num(duration) + ", \"frames\": [\n";
    for (size_t k = 0; k < frames.size(); ++k) {
        out += "      " + Frame(st, frames[k].body, frames[k].offsetX, frames[k].offsetY) + (k + 1 < frames.size() ? ",\n" : "\n");
    }
    return out + "    ]}" + (last ? "\n" : ",\n");
}

// Poses are set as changes from the defaults of Body, so a field not named here keeps its default.
// The index only varies timing and a few angles between skins.
std::string Clips(const Style& st, int index) {
    const float v = 0.15f * static_cast<float>(index % 3);  // a little character per skin
    std::vector<Keyed> idle(2), run(4), jump(3), dbl(4), aim(3), edge(3), sig(6);
    // The first idle frame stays at the default pose; only the second moves.
    idle[1].body.y = 0.5f;
    idle[1].body.headY = 0.3f;
    idle[1].body.leafDrift = 0.5f;
    for (int k = 0; k < 4; ++k) {
        // Four quarter phases of one stride. The far thigh goes 0, 28, 0, -28 and the near one the
        // opposite, while each knee bends to 45 in one frame, far in the first and near in the
        // third, and rests at 20 otherwise.
        const float ph = k * kPi / 2.0f;
        Body& b = run[k].body;
        b.lean = 8.0f + 6.0f * v;
        b.farThigh = 28.0f * std::sin(ph);
        b.nearThigh = -28.0f * std::sin(ph);
        b.farKnee = 20.0f + 25.0f * std::max(0.0f, std::cos(ph));
        b.nearKnee = 20.0f + 25.0f * std::max(0.0f, -std::cos(ph));
        b.y = -0.6f * std::fabs(std::cos(ph));
        b.leafDrift = 0.25f * k;
    }
    for (int k = 0; k < 3; ++k) {
        Body& b = jump[k].body;
        // The jump begins tucked and eases open: the lift goes -1, -0.5, 0 and the far knee 45,
        // 35, 25.
        b.y = -1.0f + 0.5f * k;
        b.farThigh = -35.0f + 8.0f * k;
        b.nearThigh = -20.0f + 8.0f * k;
        b.farKnee = 45.0f - 10.0f * k;
        b.nearKnee = 50.0f - 12.0f * k;
        b.headTilt = -4.0f;
    }
    const float spin[4] = {0.0f, -25.0f, -12.0f, 0.0f};
    const float lift[4] = {0.0f, -3.0f, -5.0f, -2.0f};
    for (int k = 0; k < 4; ++k) {
        Body& b = dbl[k].body;
        b.lean = spin[k];
        b.farThigh = -40.0f;
        b.nearThigh = -25.0f;
        b.farKnee = 60.0f;
        b.nearKnee = 55.0f;
        // The lift moves the whole frame through its offset, unlike the other clips, which shift
        // the body.
        dbl[k].offsetY = lift[k];
    }
    for (int k = 0; k < 3; ++k) {
        // The comparison counts as 1 or 0, so the turn is -10, -20, -10.
        aim[k].body.launcherTurn = -10.0f - 10.0f * (k == 1);
        aim[k].body.headTilt = -3.0f;
        aim[k].body.nearThigh = -10.0f;
        aim[k].body.farThigh = 10.0f;
    }
    const float teeter[3] = {-10.0f, 12.0f, -6.0f};
    for (int k = 0; k < 3; ++k) {
        edge[k].body.lean = teeter[k];
        // The head tilts by the opposite of the lean, to counter the body's sway.
        edge[k].body.headTilt = -teeter[k];
        edge[k].body.nearThigh = -30.0f;
        edge[k].body.nearKnee = 40.0f;
    }
    const float hop[6] = {0.0f, -2.0f, -4.0f, -2.0f, 0.0f, 0.0f};
    const float nod[6] = {0.0f, 15.0f, -15.0f, 15.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k) {
        Body& b = sig[k].body;
        b.y = hop[k];
        // The swing grows with the skin: 15 degrees for a variation of 0, 19.5 for 0.3.
        b.headTilt = nod[k] * (1.0f + v);
        // The launcher is raised in the four middle frames only, so the clip begins and ends at
        // rest.
        b.launcherTurn = -40.0f * (k > 0 && k < 5);
        b.lean = -0.4f * nod[k];
        b.leafDrift = k / 6.0f;
    }
    std::string out = "  \"clips\": {\n";
    out += Clip(st, "idle", 1.2f, idle, false);
    out += Clip(st, "run", 0.56f, run, false);
    out += Clip(st, "jump", 0.9f, jump, false);
    out += Clip(st, "double-jump", 0.6f, dbl, false);
    out += Clip(st, "aim", 0.8f, aim, false);
    // Closes the list itself when the style has no signature clip to follow.
    out += Clip(st, "edge", 0.9f, edge, !st.signature);
    if (st.signature) out += Clip(st, "signature", 1.6f + 0.1f * index, sig, true);
    return out + "  }\n";
}

// Paints and places every sprite first, then sizes and writes the atlas, then writes the JSON from
// the stored positions. It returns false at the first failure, leaving files already written.
bool WriteSkin(const std::string& root, const Style& st, int index) {
    const std::string dir = root + "/assets/characters/skins/" + st.folder;
    if (!zm_art::MakeFolders(dir)) return false;
    Packer pack(kAtlasWidth);
    std::vector<Sprite> parts = PaintParts(st);
    // Placed by reference, so the positions land in the vector and not in copies.
    for (Sprite& s : parts) pack.Place(s);
    std::vector<std::vector<Sprite>> aura(6);
    for (int p = 0; p < 6; ++p) {
        for (int f = 0; f < 6; ++f) {
            aura[p].push_back(PaintAuraFrame(parts[p].w, parts[p].h, f));
            // The position is stored inside the sprite, so it survives when the vector grows and
            // moves its elements.
            pack.Place(aura[p].back());
        }
    }
    std::vector<std::vector<Sprite>> colors(2);
    // Starts at 1, so the first accent gets no copy and entry 0 of each list holds accent 1; the
    // lists are 15 long.
    for (int c = 1; c < 16; ++c) {
        colors[0].push_back(PaintLauncher(st, kColorwayAccents[c]));
        colors[1].push_back(PaintHook(st, kColorwayAccents[c]));
        pack.Place(colors[0].back());
        pack.Place(colors[1].back());
    }
    // Later code finds these sprites by index, so the order of the pushes matters, and a style may
    // set only one of wings, aura and wheel for entry 0 to be the one expected.
    std::vector<Sprite> extras;
    if (st.wings) extras.push_back(PaintWing(st, 96, 56));
    if (st.aura) {
        extras.push_back(PaintShell(st, false));
        extras.push_back(PaintShell(st, true));
    }
    if (st.wheel) {
        extras.push_back(PaintHousing(st));
        extras.push_back(PaintWheel(st));
    }
    for (Sprite& s : extras) pack.Place(s);

    // Created only after the last Place, when the height is final.
    Canvas atlas(kAtlasWidth, pack.Height());
    for (const Sprite& s : parts) Blit(atlas, s);
    for (const auto& frames : aura) {
        for (const Sprite& s : frames) Blit(atlas, s);
    }
    for (const auto& list : colors) {
        for (const Sprite& s : list) Blit(atlas, s);
    }
    for (const Sprite& s : extras) Blit(atlas, s);
    if (!zm_art::WritePng(dir + "/parts.png", atlas)) return false;

    std::string json = "{\n  \"version\": 5,\n  \"parts\": [\n";
    for (int p = 0; p < 8; ++p) {
        const Joint& j = kJoints[p];
        json += "    {\"slot\": " + std::to_string(p) + ", \"rect\": " + Rect(parts[p]) + ", \"root\": " + Pt(j.rootX, j.rootY) +
                ", \"tip\": " + Pt(j.tipX, j.tipY);
        // The same first six parts that received aura frames above.
        if (p < 6) {
            json += ",\n     \"aura\": [";
            for (int f = 0; f < 6; ++f) json += (f ? ", " : "") + Rect(aura[p][f]);
            json += "]";
        }
        if (p == 1) {
            json += ",\n     \"shoulders\": {\"near\": " + Pt(0.64f, 0.22f) + ", \"far\": " + Pt(0.36f, 0.22f) + "}";
            if (st.wheel || st.wings) json += ", \"accessoryMount\": " + Pt(0.5f, st.wheel ? 0.8f : 0.3f);
        }
        if (p >= 6) {
            json += ",\n     \"colors\": [";
            // The bound matches the 15 copies made above; slot 6 reads the launchers and slot 7
            // the hooks.
            for (int c = 0; c < 15; ++c) json += (c ? ", " : "") + Rect(colors[p - 6][c]);
            json += "]";
            if (p == 6) json += ", \"grip\": " + Pt(0.25f, 0.86f) + ", \"support\": " + Pt(0.6f, 0.62f);
        }
        // Every part ends with a comma, which the branches below either follow with another entry
        // or remove.
        json += "},\n";
    }
    if (st.wings) {
        json += "    {\"slot\": 8, \"name\": \"wing\", \"rect\": " + Rect(extras[0]) + ", \"root\": " + Pt(0.06f, 0.45f) +
                ", \"tip\": " + Pt(0.95f, 0.18f) + "}\n";
    } else if (st.aura) {
        json += "    {\"slot\": 8, \"name\": \"shell\", \"rect\": " + Rect(extras[0]) + ", \"root\": " + Pt(0.5f, 0.5f) +
                ", \"tip\": " + Pt(0.5f, 0.1f) + "},\n";
        json += "    {\"slot\": 9, \"name\": \"fin\", \"rect\": " + Rect(extras[1]) + ", \"root\": " + Pt(0.5f, 0.9f) +
                ", \"tip\": " + Pt(0.5f, 0.1f) + "}\n";
    } else {
        // The text ends in a comma and a line break, so the comma is second from the end.
        json.erase(json.size() - 2, 1);  // the last part's comma
    }
    json += "  ],\n";
    if (st.wheel) {
        json += "  \"wheel\": {\"width\": 10, \"center\": " + Pt(0.5f, 0.552f) + ", \"rects\": [" + Rect(extras[0]) + ", " +
                Rect(extras[1]) + "]},\n";
    }
    if (st.patches) {
        // The leaves go in a small sheet of their own, so their rectangles refer to motion.png and
        // not to the main atlas.
        Packer motion(128);
        std::vector<Sprite> leaves;
        for (int k = 0; k < 3; ++k) leaves.push_back(PaintLeaf(st, k));
        for (Sprite& s : leaves) motion.Place(s);
        Canvas sheet(128, motion.Height());
        for (const Sprite& s : leaves) Blit(sheet, s);
        if (!zm_art::WritePng(dir + "/motion.png", sheet)) return false;
        json += "  \"patches\": [";
        for (size_t k = 0; k < leaves.size(); ++k) json += (k ? ", " : "") + Rect(leaves[k]);
        json += "],\n";
    } else {
        // The key is written either way, with an empty list for a style without patches.
        json += "  \"patches\": [],\n";
    }
    json += Clips(st, index) + "}\n";
    if (!zm_art::WriteText(dir + "/rig.json", json)) return false;

    if (st.wings) {
        // Painted afresh at twice the atlas size, 192 by 112 against 96 by 56, and saved alone
        // without packing.
        Sprite preview = PaintWing(st, 192, 112);
        if (!zm_art::WritePng(dir + "/wing-preview.png", preview.canvas)) return false;
    }
    if (st.aura) {
        Packer rims(256);
        // Built from the shell and fin still held in extras; 8 is the padding.
        std::vector<Sprite> list = {PaintRim(extras[0], 8), PaintRim(extras[1], 8)};
        for (Sprite& s : list) rims.Place(s);
        Canvas sheet(256, rims.Height());
        for (const Sprite& s : list) Blit(sheet, s);
        if (!zm_art::WritePng(dir + "/attachment-aura.png", sheet)) return false;
        // Strips the brackets from each rectangle to append the padding as a fifth value. The 8
        // has to match the one given to PaintRim.
        const std::string text = "{\n  \"part8\": [" + Rect(list[0]).substr(1, Rect(list[0]).size() - 2) + ", 8],\n  \"part9\": [" +
                                 Rect(list[1]).substr(1, Rect(list[1]).size() - 2) + ", 8]\n}\n";
        if (!zm_art::WriteText(dir + "/attachment-aura.json", text)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    for (size_t k = 0; k < kStyles.size(); ++k) {
        // The place in the style list varies the clips, so reordering the list changes the poses
        // and timing written.
        if (!WriteSkin(root, kStyles[k], static_cast<int>(k))) {
            std::fprintf(stderr, "make_skins: cannot write %s under %s\n", kStyles[k].folder, root.c_str());
            return 1;
        }
    }
    return 0;
}
