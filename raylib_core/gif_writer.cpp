#include "raylib_core/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxSide = 65535;
constexpr int kMostColours = 256;
// Slots of the exact-colour table: four for each palette entry keep probes short.
constexpr int kExactSlots = 4 * kMostColours;
// Nearby colours share their nearest palette entry in cells of 4 x 4 x 4
// levels: close enough that the diffused error makes up the difference, and
// few enough that a frame fills only the cells its colours reach.
constexpr int kCellBits = 6;
// A palette is kept for this many pictures at most, while the pictures'
// colour box stays within this many levels of the one it was made for.
constexpr int kScenePictures = 10;
constexpr int kSceneSlack = 8;

// A cell's word: one more than its nearest palette index once known (0
// before), and a flag for a cell that holds a palette colour.
constexpr uint16_t kNearestMask = 0x1ff;
constexpr uint16_t kHoldsPaletteColour = 0x8000;

int ExactSlot(int32_t key) { return (int)(((uint32_t)key * 2654435761u) >> 22) & (kExactSlots - 1); }

int32_t Key(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

}  // namespace

bool GifWriter::SizeFits(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

void GifWriter::Fail(int code) {
    if (!failed_ && error_.empty()) {
        const char *text = GifErrorString(code);
        error_ = text != nullptr ? text : "the GIF encoder failed";
    }
    failed_ = true;
}

bool GifWriter::Begin(int width, int height, Sink sink) {
    Close();
    failed_ = false;
    error_.clear();
    bytes_ = 0;
    scenePictures_ = 0;
    if (!SizeFits(width, height) || !sink) return false;
    sink_ = std::move(sink);
    width_ = width;
    height_ = height;
    const auto output = [](GifFileType *gif, const GifByteType *data, int size) -> int {
        GifWriter *self = static_cast<GifWriter *>(gif->UserData);
        if (self->closing_) return size;
        if (self->failed_ || size < 0) return 0;
        self->bytes_ += (uint64_t)size;
        if (!self->sink_(data, (size_t)size)) {
            self->failed_ = true;
            return 0;
        }
        return size;
    };
    int code = 0;
    gif_ = EGifOpen(this, output, &code);
    if (gif_ == nullptr) {
        Fail(code);
        return false;
    }
    EGifSetGifVersion(gif_, true);
    // No palette for the whole file: each frame brings its own. Then the
    // application extension that makes players loop the frames.
    static const unsigned char kLoop[] = { 0x01, 0x00, 0x00 };
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) != GIF_OK ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
        Fail(gif_->Error);
        Close();
        return false;
    }
    const size_t pixels = (size_t)width * (size_t)height;
    indices_.assign(pixels, 0);
    planes_.assign(3 * pixels, 0);
    errors_.assign(2 * ((size_t)width + 2) * 3, 0);
    nearest_.assign((size_t)1 << (3 * kCellBits), 0);
    exactKeys_.assign(kExactSlots, -1);
    exactIndex_.assign(kExactSlots, 0);
    return true;
}

// A frame of at most 256 colours (a menu, a still screen) keeps every one
// of them exactly, with nothing to diffuse. The colours are counted apart
// from the scene's palette, which a frame of more goes on using.
bool GifWriter::ExactPalette(const unsigned char *rgba) {
    frameKeys_.assign(kExactSlots, -1);
    frameIndex_.assign(kExactSlots, 0);
    framePalette_.clear();
    const size_t pixels = (size_t)width_ * (size_t)height_;
    int32_t last = -1;
    for (size_t i = 0; i < pixels; i++) {
        const unsigned char *p = rgba + 4 * i;
        const int32_t key = Key(p[0], p[1], p[2]);
        if (key == last) continue;
        last = key;
        int slot = ExactSlot(key);
        while (frameKeys_[slot] >= 0 && frameKeys_[slot] != key) slot = (slot + 1) & (kExactSlots - 1);
        if (frameKeys_[slot] == key) continue;
        if (framePalette_.size() == kMostColours) return false;
        frameKeys_[slot] = key;
        frameIndex_[slot] = (uint8_t)framePalette_.size();
        framePalette_.push_back(Colour{ p[0], p[1], p[2] });
    }
    std::swap(frameKeys_, exactKeys_);
    std::swap(frameIndex_, exactIndex_);
    std::swap(framePalette_, palette_);
    return true;
}

void GifWriter::ExactIndices(const unsigned char *rgba) {
    const size_t pixels = (size_t)width_ * (size_t)height_;
    for (size_t i = 0; i < pixels; i++) {
        const unsigned char *p = rgba + 4 * i;
        const int32_t key = Key(p[0], p[1], p[2]);
        int slot = ExactSlot(key);
        while (exactKeys_[slot] != key) slot = (slot + 1) & (kExactSlots - 1);
        indices_[i] = exactIndex_[slot];
    }
}

// The library's median cut chooses the palette from the frame's colours
// counted at five bits a channel; each entry then moves to the mean of the
// full colours it was given, which the five bits would otherwise darken by
// up to eight levels.
void GifWriter::ColourBox(const unsigned char *rgba, unsigned char low[3], unsigned char high[3]) const {
    const size_t pixels = (size_t)width_ * (size_t)height_;
    low[0] = low[1] = low[2] = 255;
    high[0] = high[1] = high[2] = 0;
    for (size_t i = 0; i < pixels; i++) {
        const unsigned char *p = rgba + 4 * i;
        low[0] = std::min(low[0], p[0]);
        low[1] = std::min(low[1], p[1]);
        low[2] = std::min(low[2], p[2]);
        high[0] = std::max(high[0], p[0]);
        high[1] = std::max(high[1], p[1]);
        high[2] = std::max(high[2], p[2]);
    }
}

bool GifWriter::AdaptivePalette(const unsigned char *rgba, const unsigned char low[3], const unsigned char high[3]) {
    const size_t pixels = (size_t)width_ * (size_t)height_;
    unsigned char *red = planes_.data(), *green = red + pixels, *blue = green + pixels;
    // Each channel's range is stretched over the whole 0..255 first: the
    // five bits would hold a dark night sky in a few dozen cells, and so a
    // few dozen colours.
    uint8_t stretch[3][256];
    for (int c = 0; c < 3; c++) {
        const int range = std::max(1, high[c] - low[c]);
        for (int v = 0; v < 256; v++) stretch[c][v] = (uint8_t)std::clamp((v - low[c]) * 255 / range, 0, 255);
    }
    for (size_t i = 0; i < pixels; i++) {
        red[i] = stretch[0][rgba[4 * i]];
        green[i] = stretch[1][rgba[4 * i + 1]];
        blue[i] = stretch[2][rgba[4 * i + 2]];
    }
    GifColorType chosen[kMostColours] = {};
    // Means lie inside the colours they stand for, so a palette of means
    // alone cannot mix the frame's outermost shades back: the corners of its
    // colour box take the last entries.
    constexpr int kCorners = 8;
    int size = kMostColours - kCorners;
    if (GifQuantizeBuffer((unsigned)width_, (unsigned)height_, &size, red, green, blue, indices_.data(), chosen) !=
        GIF_OK) {
        Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    size = std::clamp(size, 1, kMostColours - kCorners);
    uint64_t sums[kMostColours][3] = {};
    uint64_t counts[kMostColours] = {};
    for (size_t i = 0; i < pixels; i++) {
        const int index = indices_[i];
        for (int c = 0; c < 3; c++) sums[index][c] += rgba[4 * i + c];
        counts[index]++;
    }
    palette_.resize((size_t)size);
    for (int i = 0; i < size; i++) {
        const uint64_t n = counts[i];
        palette_[i] = n == 0 ? Colour{ chosen[i].Red, chosen[i].Green, chosen[i].Blue }
                             : Colour{ (uint8_t)((sums[i][0] + n / 2) / n), (uint8_t)((sums[i][1] + n / 2) / n),
                                       (uint8_t)((sums[i][2] + n / 2) / n) };
    }
    for (int corner = 0; corner < kCorners; corner++) {
        palette_.push_back(Colour{ (uint8_t)(corner & 1 ? high[0] : low[0]), (uint8_t)(corner & 2 ? high[1] : low[1]),
                                   (uint8_t)(corner & 4 ? high[2] : low[2]) });
    }
    size = (int)palette_.size();
    std::fill(exactKeys_.begin(), exactKeys_.end(), -1);
    for (int i = 0; i < size; i++) {
        const int32_t key = Key(palette_[i].r, palette_[i].g, palette_[i].b);
        int slot = ExactSlot(key);
        while (exactKeys_[slot] >= 0 && exactKeys_[slot] != key) slot = (slot + 1) & (kExactSlots - 1);
        if (exactKeys_[slot] == key) continue;
        exactKeys_[slot] = key;
        exactIndex_[slot] = (uint8_t)i;
    }
    std::fill(nearest_.begin(), nearest_.end(), (uint16_t)0);
    constexpr int shift = 8 - kCellBits;
    for (const Colour &colour : palette_) {
        nearest_[((colour.r >> shift) << (2 * kCellBits)) | ((colour.g >> shift) << kCellBits) | (colour.b >> shift)] |=
            kHoldsPaletteColour;
    }
    return true;
}

// The palette entry nearest a colour: the entry itself for a palette colour,
// else the one nearest its cell's centre, remembered for the whole cell so
// the answer does not hang on which of the cell's colours came first.
inline int GifWriter::Nearest(int r, int g, int b) {
    constexpr int shift = 8 - kCellBits;
    const int cell = ((r >> shift) << (2 * kCellBits)) | ((g >> shift) << kCellBits) | (b >> shift);
    const uint16_t known = nearest_[cell];
    if ((known & kHoldsPaletteColour) != 0) {
        const int32_t key = Key(r, g, b);
        for (int slot = ExactSlot(key); exactKeys_[slot] >= 0; slot = (slot + 1) & (kExactSlots - 1)) {
            if (exactKeys_[slot] == key) return exactIndex_[slot];
        }
    }
    if ((known & kNearestMask) != 0) return (known & kNearestMask) - 1;
    const int half = 1 << (shift - 1);
    const int best = NearestEntry(((r >> shift) << shift) + half, ((g >> shift) << shift) + half, ((b >> shift) << shift) + half);
    nearest_[cell] = (uint16_t)(known | (best + 1));
    return best;
}

int GifWriter::NearestEntry(int r, int g, int b) const {
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < palette_.size(); i++) {
        const int dr = palette_[i].r - r, dg = palette_[i].g - g, db = palette_[i].b - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = (int)i;
        }
    }
    return best;
}

// Floyd-Steinberg diffusion, in sixteenths, on rows taken in turn from the
// left and from the right so the error leaves no drift to one side.
void GifWriter::DiffusedIndices(const unsigned char *rgba) {
    const size_t stride = ((size_t)width_ + 2) * 3;
    std::fill(errors_.begin(), errors_.end(), 0);
    int32_t *current = errors_.data(), *next = current + stride;
    for (int y = 0; y < height_; y++) {
        std::fill(next, next + stride, 0);
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        for (int n = 0; n < width_; n++) {
            const int x = forward ? n : width_ - 1 - n;
            const size_t pixel = (size_t)y * (size_t)width_ + (size_t)x;
            const unsigned char *p = rgba + 4 * pixel;
            int32_t *here = current + ((size_t)x + 1) * 3;
            int value[3];
            for (int c = 0; c < 3; c++) value[c] = std::clamp(p[c] + ((here[c] + 8) >> 4), 0, 255);
            const int index = Nearest(value[0], value[1], value[2]);
            indices_[pixel] = (unsigned char)index;
            const int chosen[3] = { palette_[index].r, palette_[index].g, palette_[index].b };
            int32_t *ahead = here + 3 * step;
            int32_t *below = next + ((size_t)x + 1) * 3;
            for (int c = 0; c < 3; c++) {
                const int error = value[c] - chosen[c];
                ahead[c] += error * 7;
                below[c - 3 * step] += error * 3;
                below[c] += error * 5;
                below[c + 3 * step] += error;
            }
        }
        std::swap(current, next);
    }
}

bool GifWriter::AddFrame(const unsigned char *rgba, int delay) {
    if (gif_ == nullptr || failed_ || rgba == nullptr) return false;
    if (ExactPalette(rgba)) {
        ExactIndices(rgba);
        scenePictures_ = 0;
    } else {
        // One palette serves a scene: the pictures after it keep it while
        // their colours span about the same box, for a second at most, and
        // what a frame adds within the box the diffusion mixes from it.
        unsigned char low[3], high[3];
        ColourBox(rgba, low, high);
        bool sameScene = scenePictures_ > 0 && scenePictures_ < kScenePictures;
        for (int c = 0; c < 3; c++) {
            sameScene = sameScene && std::abs(low[c] - sceneLow_[c]) <= kSceneSlack &&
                        std::abs(high[c] - sceneHigh_[c]) <= kSceneSlack;
        }
        if (!sameScene) {
            if (!AdaptivePalette(rgba, low, high)) return false;
            std::copy(low, low + 3, sceneLow_);
            std::copy(high, high + 3, sceneHigh_);
            scenePictures_ = 0;
        }
        scenePictures_++;
        DiffusedIndices(rgba);
    }
    int bits = 1;
    while ((1 << bits) < (int)palette_.size()) bits++;
    GifColorType colours[kMostColours] = {};
    for (size_t i = 0; i < palette_.size(); i++) colours[i] = GifColorType{ palette_[i].r, palette_[i].g, palette_[i].b };
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;  // each frame stays under the next
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delay, 0, 0xffff);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4] = {};
    const size_t extensionSize = EGifGCBToExtension(&control, extension);
    ColorMapObject *map = GifMakeMapObject(1 << bits, colours);
    if (map == nullptr) {
        Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    bool written = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, (int)extensionSize, extension) == GIF_OK &&
                   EGifPutImageDesc(gif_, 0, 0, width_, height_, false, map) == GIF_OK;
    GifFreeMapObject(map);
    for (int y = 0; written && y < height_; y++) {
        written = EGifPutLine(gif_, indices_.data() + (size_t)y * (size_t)width_, width_) == GIF_OK;
    }
    if (!written) Fail(gif_->Error);
    return !failed_;
}

bool GifWriter::End() {
    if (gif_ == nullptr) return false;
    int code = 0;
    const int closed = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (closed != GIF_OK) Fail(code);
    return !failed_;
}

void GifWriter::Close() {
    if (gif_ == nullptr) return;
    closing_ = true;
    int code = 0;
    EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    closing_ = false;
}
