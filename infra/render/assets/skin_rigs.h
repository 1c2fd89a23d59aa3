#pragma once
// The robot appearances' own artwork: each of the nine is a folder under
// "assets/characters/skins/" with a rig description "rig.json" (parts,
// extra slots, wheel, patches and animation clips of sprite stamps), its
// parts atlas and optional patch atlas, wing preview and accessory aura. The
// rigs load lazily, once per load cycle, and stay cached for the process.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kSkinClipCount = 7;
inline constexpr int kSkinFirstPatchSprite = 10;
inline constexpr char kSkinFolder[] = "assets/characters/skins/";

enum SkinClipIndex : int {
    kSkinIdle = 0,
    kSkinRun = 1,
    kSkinJump = 2,
    kSkinDoubleJump = 3,
    kSkinAim = 4,
    kSkinEdge = 5,
    kSkinSignature = 6,
};

// One sprite placed by a frame: 0..9 a part slot, 10 and above a patch.
struct SkinStamp {
    int32_t sprite = 0;
    Vector2 position{};  // world units from the robot's origin, where the root lies
    float size = 0.0f;   // drawn width; the height follows the source
    float rotation = 0.0f;  // degrees
    float shade = 1.0f;
    bool flip = false;  // mirrored across the sprite's length
};

struct SkinFrame {
    Vector2 offset{};  // the whole robot's displacement
    std::vector<SkinStamp> stamps;
};

struct SkinClip {
    float duration = 0.0f;  // 0: the rig has no such clip
    std::vector<SkinFrame> frames;
};

// An aura rim in the aura atlas, padding included; a width of 0 means none.
struct AttachmentRim {
    Rectangle source{};
    Vector2 inset{};  // padding over the inner width and height
};

struct SkinRig : VedavSprites {
    std::array<VedavRegion, 2> extraParts{};  // slots 8 and 9
    Texture2D motionAtlas{};
    Texture2D wingPreview{};
    std::vector<Rectangle> patches;
    std::array<SkinClip, kSkinClipCount> clips{};
    Vector2 shoulderNear{};
    Vector2 shoulderFar{};
    Vector2 grip{0.25f, 0.86f};
    Vector2 support{0.62f, 0.66f};
    Vector2 accessoryMount{};
    Vector2 wheelCenter{};
    std::array<Rectangle, 2> wheelRects{};  // housing, turning wheel
    float wheelWidth = 0.0f;                // world units; 0 without a wheel
    int32_t wingSlot = -1;                  // 8 or 9
    bool hasGrip = false;
    Texture2D auraAtlas{};
    AttachmentRim rimPart8{};
    AttachmentRim rimPart9{};
    AttachmentRim rimWheel0{};
    AttachmentRim rimWheel1{};
    std::vector<AttachmentRim> patchRims;
};

// The rig of a robot appearance, or null when it has none or it failed to
// load. With withAura the accessory aura is attempted once as well.
const SkinRig* FindSkinRig(uint8_t appearance, bool withAura = false);

// Frees every rig and re-arms each entry for the next lookup.
void UnloadSkinRigs();

// The folder the lookup reads the nine rig folders from (ending in '/').
void SetSkinRigRoot(const std::string& root);

// Loads one rig folder (dir ends in '/'); throws on the first fault and
// leaves a partial rig for ReleaseSkinRig.
void LoadSkinRig(SkinRig& rig, const std::string& dir);
// Reads the accessory aura; quietly nothing without "attachment-aura.json",
// throws on a fault.
void LoadAttachmentRims(SkinRig& rig, const std::string& dir);
void ReleaseSkinRig(SkinRig& rig);

}  // namespace infra::render_internal
