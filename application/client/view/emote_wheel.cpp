/*
 * Converts between emote numbers, wheel sectors and pointer offsets, and limits an offset's
 * length. The first wheel holds emotes 1 to 6, or 1 to 8 from capability 2, and the second holds 9
 * to 12. EmoteWheelPointer and SelectWheelEmote must share one sector layout, or a preset pointer
 * would select another emote.
 */
#include "application/client/view/emote_wheel.h"

#include <cmath>

namespace application::client {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDeadZone = 24.0f;
constexpr float kPointerRadius = 78.0f;
constexpr int kSecondWheel = 1;

}  // namespace

int EmoteWheelCount(int wheel, uint16_t capability) {
    if (wheel == kSecondWheel) return capability > 1 ? 4 : 0;
    return capability >= 2 ? 8 : 6;
}

Emote EmoteWheelEntry(int wheel, int sector) {
    return static_cast<Emote>(sector + 1 + (wheel == kSecondWheel ? 8 : 0));
}

core::Vec2 EmoteWheelPointer(Emote emote, uint16_t capability) {
    if ((capability != 1 && capability != 2) || emote < 1 || emote > 12) return {};
    if (capability == 1 && emote >= 7) return {};
    float angle = 0.0f;
    if (emote <= 8) {
        angle = static_cast<float>(emote - 1) * kTwoPi / (capability == 2 ? 8.0f : 6.0f);
    } else {
        angle = static_cast<float>(emote - 9) * kTwoPi / 4.0f;
    }
    // The quarter turn makes angle 0 point up. With capability 2, emote 3 has angle π/2 and lands
    // at about (78, 0), to the right.
    return {kPointerRadius * std::cos(angle - kHalfPi), kPointerRadius * std::sin(angle - kHalfPi)};
}

Emote SelectWheelEmote(core::Vec2 pointer, int wheel, uint16_t capability) {
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return 0;
    if (std::sqrt(pointer.x * pointer.x + pointer.y * pointer.y) < kDeadZone) return 0;
    int n = 0;
    if (wheel == kSecondWheel) {
        if (capability <= 1) return 0;
        n = 4;
    } else {
        n = capability < 2 ? 6 : 8;
    }
    const float count = static_cast<float>(n);
    // Half a sector is added so that sector 0 is centred on up. With 8 sectors, (78, 0) gives 2.5
    // sectors, so sector 2, emote 3.
    float a = std::atan2(pointer.y, pointer.x) + kHalfPi + kTwoPi / (2.0f * count) + kTwoPi;
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    const int sector = static_cast<int>(a / (kTwoPi / count)) % n;
    return static_cast<Emote>(sector + 1 + (wheel == kSecondWheel ? 8 : 0));
}

}  // namespace application::client

namespace application::client::internal {

core::Vec2 ClampAimOffset(core::Vec2 offset, float maxLength) {
    const float squared = offset.x * offset.x + offset.y * offset.y;
    const float length = std::sqrt(squared);
    // Written as a negation so that a NaN length returns the offset unchanged.
    if (!(length > maxLength)) return offset;
    if (squared < 1e-12f) return {};
    const float scale = maxLength / length;
    return {offset.x * scale, offset.y * scale};
}

}  // namespace application::client::internal
