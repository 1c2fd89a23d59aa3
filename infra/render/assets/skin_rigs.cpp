/*
 * Reads robot skins from a JSON rig and its PNG atlases and keeps them in a cache with one entry
 * per row of application::RobotSkins. FindSkinRig is the way in: it loads a rig on first request,
 * and the accessory rims on the first request that wants an aura. The readers throw on bad data;
 * FindSkinRig catches, releases what was loaded and logs a warning. A rig that fails is
 * unavailable, whereas failed rims cost only the aura. The cache and the root folder are shared
 * without locking.
 */
#include "infra/render/assets/skin_rigs.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "application/robot_skins.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

using json = nlohmann::json;

// The attempt flags are separate from rig.loaded so that a broken skin is not read from disk again
// at each lookup.
struct CacheEntry {
    SkinRig rig{};
    bool loadAttempted = false;
    bool auraAttempted = false;
};

// Callers receive pointers into this array; the addresses stay fixed, but UnloadSkinRigs empties
// the rigs behind them.
std::array<CacheEntry, application::RobotSkins.size()> cache{};
std::string root = kSkinFolder;

// The order must match the clip indices, as LoadSkinRig uses one counter for both names and slots.
constexpr std::array<const char*, kSkinClipCount> kClipNames = {"idle", "run", "jump", "double-jump",
                                                                 "aim", "edge", "signature"};

// Throws where a missing texture would otherwise pass as id 0, so the whole load that needs the
// atlas stops.
Texture2D LoadAtlas(const std::string& path) {
    Texture2D texture = LoadTexture(path.c_str());
    if (texture.id == 0) throw std::runtime_error("missing atlas " + path);
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    return texture;
}

// Reads x, y, width and height in pixels and requires them to lie inside the atlas; x 100 with
// width 28 just fits 128. The sums use 64 bits because a huge x plus w would overflow int32.
// Entries after the fourth are ignored, which lets ReadRim keep its padding there.
Rectangle Region(const json& value, const Texture2D& atlas) {
    const std::vector<json> v = value.get<std::vector<json>>();
    const int32_t x = v.at(0).get<int32_t>(), y = v.at(1).get<int32_t>();
    const int32_t w = v.at(2).get<int32_t>(), h = v.at(3).get<int32_t>();
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t{x} + w > atlas.width || int64_t{y} + h > atlas.height) {
        throw std::runtime_error("skin region outside its atlas");
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}

Vector2 Point(const json& value) { return {value.at(0).get<float>(), value.at(1).get<float>()}; }

// Slots 0 to 7 go to the body parts and 8 and 9 to the extra parts; a higher slot throws at
// slots.at. The lower body slots carry aura frames, the remaining ones colour variants.
// rig.texture must already be loaded, since Region checks each rectangle against its size.
void ReadPart(SkinRig& rig, const json& part) {
    const size_t slot = part.at("slot").get<size_t>();
    std::array<VedavRegion*, 10> slots{};
    for (size_t k = 0; k < 8; ++k) slots[k] = &rig.parts[k];
    slots[8] = &rig.extraParts[0];
    slots[9] = &rig.extraParts[1];
    VedavRegion& region = *slots.at(slot);
    region.source = Region(part.at("rect"), rig.texture);
    region.root = Point(part.at("root"));
    region.tip = Point(part.at("tip"));
    if (slot < kVedavAuraPartCount) {
        const json& aura = part.at("aura");
        for (size_t f = 0; f < kVedavAuraFrameCount; ++f) rig.auraFrames[f][slot] = Region(aura.at(f), rig.texture);
        if (slot == kVedavTorso) {
            if (part.contains("accessoryMount")) rig.accessoryMount = Point(part.at("accessoryMount"));
            const json& shoulders = part.at("shoulders");
            rig.shoulderNear = Point(shoulders.at("near"));
            rig.shoulderFar = Point(shoulders.at("far"));
        }
    } else if (slot < 8) {
        const json& colors = part.at("colors");
        // Colour 0 goes to row 1 and colour 14 to row 15; row 0 is not written here.
        for (size_t k = 0; k < 15; ++k) rig.colorwayFrames[k + 1][slot] = Region(colors.at(k), rig.texture);
        if (slot == kVedavLauncher) {
            rig.hasGrip = part.contains("grip");
            // hasGrip records whether the file gave a grip, since the fallback value alone would
            // not show it.
            rig.grip = rig.hasGrip ? Point(part.at("grip")) : Vector2{0.25f, 0.86f};
            rig.support = part.contains("support") ? Point(part.at("support")) : Vector2{0.62f, 0.66f};
        }
    } else {
        const std::string name = part.contains("name") ? part.at("name").get<std::string>() : std::string();
        // Root and tip are fractions of the region, so they are scaled to pixels to measure the
        // length: 0.1 to 0.9 across 100 pixels is 80. A wing needs more than one pixel, and if
        // both extra parts qualify the one read last is kept.
        const float dx = (region.tip.x - region.root.x) * region.source.width;
        const float dy = (region.tip.y - region.root.y) * region.source.height;
        if (name == "wing" && region.root.x >= 0.0f && region.root.x < 1.0f && std::sqrt(dx * dx + dy * dy) > 1.0f) {
            rig.wingSlot = static_cast<int32_t>(slot);
        }
    }
}

// Sprites below kSkinFirstPatchSprite carry size, rotation, flip and shade; those from it upward
// stand for patches and carry a position only. With 3 patches the highest number accepted is
// kSkinFirstPatchSprite + 2.
SkinStamp ReadStamp(const json& value, size_t patchCount) {
    SkinStamp stamp;
    stamp.sprite = value.at(0).get<int32_t>();
    if (stamp.sprite < 0 || static_cast<int64_t>(stamp.sprite) >= kSkinFirstPatchSprite + static_cast<int64_t>(patchCount)) {
        throw std::runtime_error("unknown skin sprite");
    }
    stamp.position = {value.at(1).get<float>(), value.at(2).get<float>()};
    if (stamp.sprite < kSkinFirstPatchSprite) {
        stamp.size = value.at(3).get<float>();
        stamp.rotation = value.at(4).get<float>();
        stamp.flip = value.at(5).get<int>() != 0;
        stamp.shade = value.at(6).get<float>();
    }
    return stamp;
}

// Each frame is a pair of an offset and a list of stamps. A clip needs a positive duration and at
// least one frame, though a frame may have no stamps.
SkinClip ReadClip(const json& value, size_t patchCount) {
    SkinClip clip;
    clip.duration = value.at("duration").get<float>();
    if (!(clip.duration > 0.0f)) throw std::runtime_error("empty animation duration");
    for (const json& frame : value.at("frames").get<std::vector<json>>()) {
        SkinFrame f;
        f.offset = Point(frame.at(0));
        for (const json& stamp : frame.at(1).get<std::vector<json>>()) f.stamps.push_back(ReadStamp(stamp, patchCount));
        clip.frames.push_back(std::move(f));
    }
    if (clip.frames.empty()) throw std::runtime_error("empty skin animation");
    return clip;
}

// A missing name gives no rim; a bad padding fails the aura.
AttachmentRim ReadRim(const json& description, const std::string& name, const Texture2D& atlas) {
    AttachmentRim rim;
    // The shipped accessory auras describe only the sprites they light, so a missing key is a sprite without a rim.
    if (!description.is_object() || !description.contains(name)) return rim;
    const json& value = description.at(name);
    // A non-array fails in Region with the library's type error.
    const int32_t padding = value.is_array() ? value.at(4).get<int32_t>() : 0;
    const Rectangle region = Region(value, atlas);
    const float pad = static_cast<float>(padding);
    // Padding on both sides must leave some interior, which also keeps the divisors below above
    // zero.
    if (padding < 0 || !(2.0f * pad < std::min(region.width, region.height))) {
        throw std::runtime_error("invalid aura padding");
    }
    rim.source = region;
    // The padding as a share of the interior: a 40 x 20 region with padding 5 has a 30 x 10
    // interior and insets of about 0.167 and 0.5.
    rim.inset = {pad / (region.width - 2.0f * pad), pad / (region.height - 2.0f * pad)};
    return rim;
}

void Unload(Texture2D& texture) {
    if (texture.id != 0) UnloadTexture(texture);
    texture = {};
}

}  // namespace

// The order matters: the parts atlas comes before the regions checked against it, and the patches
// before the clips, whose stamps are checked against the patch count. A missing rig.json fails in
// the parser. Any throw leaves the rig partly filled, and the caller must release it.
void LoadSkinRig(SkinRig& rig, const std::string& dir) {
    std::ifstream in(dir + "rig.json", std::ios::binary);
    const json doc = json::parse(in);
    const json& version = doc.at("version");
    if (!version.is_number() || version.get<double>() != 5.0) throw std::runtime_error("unsupported native skin rig");
    rig.texture = LoadAtlas(dir + "parts.png");
    for (const json& part : doc.at("parts").get<std::vector<json>>()) ReadPart(rig, part);
    // The preview is optional, but one that exists and cannot be loaded fails the whole rig.
    if (rig.wingSlot >= 0 && std::filesystem::exists(dir + "wing-preview.png")) {
        rig.wingPreview = LoadAtlas(dir + "wing-preview.png");
    }
    for (const VedavRegion& region : rig.parts) {
        // Region never returns a zero width, so this catches a body slot that no part in the file
        // filled.
        if (!(region.source.width > 0.0f)) throw std::runtime_error("incomplete body rig");
    }
    if (doc.contains("wheel")) {
        const json& wheel = doc.at("wheel");
        rig.wheelWidth = wheel.at("width").get<float>();
        rig.wheelCenter = Point(wheel.at("center"));
        const json& rects = wheel.at("rects");
        rig.wheelRects[0] = Region(rects.at(0), rig.texture);
        rig.wheelRects[1] = Region(rects.at(1), rig.texture);
    }
    const json& patches = doc.at("patches");
    // A skin without patches needs no motion.png.
    if (!patches.is_null() && !patches.empty()) {
        rig.motionAtlas = LoadAtlas(dir + "motion.png");
        for (const json& patch : patches.get<std::vector<json>>()) rig.patches.push_back(Region(patch, rig.motionAtlas));
    }
    const json& clips = doc.at("clips");
    if (!clips.is_object()) throw json::type_error::create(302, std::string("type must be object, but is ") + clips.type_name(), &clips);
    for (size_t k = 0; k < kSkinClipCount; ++k) {
        // Only the signature clip may be missing; any other absent name throws at the lookup
        // below.
        if (k == kSkinSignature && !clips.contains(kClipNames[k])) break;
        rig.clips[k] = ReadClip(clips.at(kClipNames[k]), rig.patches.size());
    }
    // Set last, so a rig that threw on the way never counts as loaded.
    rig.loaded = true;
}

// Runs after LoadSkinRig, because it makes one rim for each patch already in the rig. No JSON file
// simply means no rims; once the file exists, its atlas is required.
void LoadAttachmentRims(SkinRig& rig, const std::string& dir) {
    std::ifstream in(dir + "attachment-aura.json", std::ios::binary);
    if (!in) return;
    const json doc = json::parse(in);
    if (!doc.is_object()) throw json::type_error::create(302, std::string("type must be object, but is ") + doc.type_name(), &doc);
    rig.auraAtlas = LoadAtlas(dir + "attachment-aura.png");
    rig.rimPart8 = ReadRim(doc, "part8", rig.auraAtlas);
    rig.rimPart9 = ReadRim(doc, "part9", rig.auraAtlas);
    rig.rimWheel0 = ReadRim(doc, "wheel0", rig.auraAtlas);
    rig.rimWheel1 = ReadRim(doc, "wheel1", rig.auraAtlas);
    rig.patchRims.assign(rig.patches.size(), AttachmentRim{});
    for (size_t k = 0; k < rig.patches.size(); ++k) rig.patchRims[k] = ReadRim(doc, "patch" + std::to_string(k), rig.auraAtlas);
}

// Works on a partly filled rig too, since Unload skips empty textures.
void ReleaseSkinRig(SkinRig& rig) {
    Unload(rig.texture);
    Unload(rig.motionAtlas);
    Unload(rig.wingPreview);
    Unload(rig.auraAtlas);
    rig = SkinRig{};
}

// Returns null for an unknown code or a rig that failed to load. Asking first without and later
// with the aura reads the rig once and then adds only the rims. The pointer refers to the cache,
// so it must not be used for drawing after UnloadSkinRigs.
const SkinRig* FindSkinRig(uint8_t appearance, bool withAura) {
    size_t row = 0;
    while (row < application::RobotSkins.size() && application::RobotSkins[row].code != appearance) ++row;
    if (row == application::RobotSkins.size()) return nullptr;
    CacheEntry& entry = cache[row];
    const std::string folder(application::RobotSkins[row].id);
    const std::string dir = DataFile(root + folder) + "/";
    if (!entry.loadAttempted) {
        // Set before the attempt, so a throw still counts as one and the warning is logged once.
        entry.loadAttempted = true;
        try {
            LoadSkinRig(entry.rig, dir);
        } catch (const std::exception& e) {
            ReleaseSkinRig(entry.rig);
            TraceLog(LOG_WARNING, "SKINS: %s: %s", folder.c_str(), e.what());
        }
    }
    if (!entry.rig.loaded) return nullptr;
    if (withAura && !entry.auraAttempted) {
        entry.auraAttempted = true;
        try {
            LoadAttachmentRims(entry.rig, dir);
        } catch (const std::exception& e) {
            // Only the aura atlas is dropped; the rig itself is still returned.
            Unload(entry.rig.auraAtlas);
            TraceLog(LOG_WARNING, "SKINS: accessory aura for %s: %s", dir.c_str(), e.what());
        }
    }
    return &entry.rig;
}

// Clearing the attempt flags lets the next lookup read the files again, including skins that
// failed before.
void UnloadSkinRigs() {
    for (CacheEntry& entry : cache) {
        ReleaseSkinRig(entry.rig);
        entry.loadAttempted = false;
        entry.auraAttempted = false;
    }
}

// The skin's id is appended directly, so the folder must end with a separator. Rigs already cached
// keep their old content until UnloadSkinRigs.
void SetSkinRigRoot(const std::string& folder) { root = folder; }

}  // namespace infra::render_internal
