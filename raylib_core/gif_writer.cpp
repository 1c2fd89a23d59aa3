#include "raylib_core/gif_writer.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;  // the eye tells greens apart best
constexpr int kBlueLevels = 6;
constexpr int kPaletteBits = 8;
constexpr int kClearCode = 1 << kPaletteBits;
constexpr int kEndCode = kClearCode + 1;
constexpr int kMaxCode = 4095;  // codes are at most 12 bits
constexpr int kTableSize = 8192;  // twice the codes, so probes stay short
constexpr int kMaxSide = 65535;

void PutShort(std::vector<unsigned char> &out, int value) {
    out.push_back((unsigned char)(value & 0xff));
    out.push_back((unsigned char)((value >> 8) & 0xff));
}

int Level(int channel, int levels) { return (channel * (levels - 1) + 127) / 255; }

unsigned char PaletteIndex(const unsigned char *pixel) {
    return (unsigned char)((Level(pixel[0], kRedLevels) * kGreenLevels + Level(pixel[1], kGreenLevels)) * kBlueLevels +
                           Level(pixel[2], kBlueLevels));
}

// Codes packed from the low bit up into sub-blocks of at most 255 bytes.
class CodeStream {
public:
    explicit CodeStream(std::vector<unsigned char> &out) : out_(out) {}
    void Put(int code, int bits) {
        buffer_ |= (uint32_t)code << count_;
        count_ += bits;
        while (count_ >= 8) {
            Byte((unsigned char)(buffer_ & 0xff));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        if (count_ > 0) Byte((unsigned char)(buffer_ & 0xff));
        Block();
        out_.push_back(0);
    }

private:
    void Byte(unsigned char value) {
        block_[blockSize_++] = value;
        if (blockSize_ == 255) Block();
    }
    void Block() {
        if (blockSize_ == 0) return;
        out_.push_back((unsigned char)blockSize_);
        out_.insert(out_.end(), block_, block_ + blockSize_);
        blockSize_ = 0;
    }
    std::vector<unsigned char> &out_;
    uint32_t buffer_ = 0;
    int count_ = 0;
    unsigned char block_[255] = {};
    int blockSize_ = 0;
};

// The string table as a hash of (prefix code, next index) to code.
class CodeTable {
public:
    CodeTable() : keys_(kTableSize), codes_(kTableSize) { Clear(); }
    void Clear() { memset(keys_.data(), 0xff, keys_.size() * sizeof(int32_t)); }
    int Find(int32_t key) const {
        for (int slot = Slot(key);; slot = (slot + 1) & (kTableSize - 1)) {
            if (keys_[slot] == key) return codes_[slot];
            if (keys_[slot] < 0) return -1;
        }
    }
    void Add(int32_t key, int code) {
        int slot = Slot(key);
        while (keys_[slot] >= 0) slot = (slot + 1) & (kTableSize - 1);
        keys_[slot] = key;
        codes_[slot] = (uint16_t)code;
    }

private:
    static int Slot(int32_t key) { return (int)(((uint32_t)key * 2654435761u) >> 19) & (kTableSize - 1); }
    std::vector<int32_t> keys_;
    std::vector<uint16_t> codes_;
};

void EncodeIndices(const std::vector<unsigned char> &indices, std::vector<unsigned char> &out) {
    out.push_back(kPaletteBits);
    CodeStream stream(out);
    CodeTable table;
    int bits = kPaletteBits + 1;
    int last = kEndCode;
    stream.Put(kClearCode, bits);
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); i++) {
        const int32_t key = (prefix << kPaletteBits) | indices[i];
        const int found = table.Find(key);
        if (found >= 0) {
            prefix = found;
            continue;
        }
        stream.Put(prefix, bits);
        table.Add(key, ++last);
        if (last >= (1 << bits)) bits++;
        if (last == kMaxCode) {
            stream.Put(kClearCode, bits);
            table.Clear();
            bits = kPaletteBits + 1;
            last = kEndCode;
        }
        prefix = indices[i];
    }
    stream.Put(prefix, bits);
    stream.Put(kEndCode, bits);
    stream.Finish();
}

}  // namespace

bool BeginGif(GifWriter &gif, int width, int height) {
    gif = GifWriter{};
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    gif.width = width;
    gif.height = height;
    std::vector<unsigned char> &out = gif.bytes;
    const char signature[] = "GIF89a";
    out.insert(out.end(), signature, signature + 6);
    PutShort(out, width);
    PutShort(out, height);
    out.push_back(0xf7);  // a global palette of 256 entries, 8 bits a channel
    out.push_back(0);     // background index
    out.push_back(0);     // square pixels
    for (int i = 0; i < 1 << kPaletteBits; i++) {
        const bool used = i < kRedLevels * kGreenLevels * kBlueLevels;
        const int r = used ? i / (kGreenLevels * kBlueLevels) : 0;
        const int g = used ? i / kBlueLevels % kGreenLevels : 0;
        const int b = used ? i % kBlueLevels : 0;
        out.push_back((unsigned char)(r * 255 / (kRedLevels - 1)));
        out.push_back((unsigned char)(g * 255 / (kGreenLevels - 1)));
        out.push_back((unsigned char)(b * 255 / (kBlueLevels - 1)));
    }
    // The application extension that makes players loop the frames.
    const unsigned char loop[] = { 0x21, 0xff, 0x0b, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                   0x03, 0x01, 0x00, 0x00, 0x00 };
    out.insert(out.end(), loop, loop + sizeof(loop));
    return true;
}

void AddGifFrame(GifWriter &gif, const unsigned char *rgba, int delay) {
    if (gif.bytes.empty() || rgba == nullptr) return;
    std::vector<unsigned char> &out = gif.bytes;
    if (delay < 0) delay = 0;
    if (delay > 0xffff) delay = 0xffff;
    const unsigned char control[] = { 0x21, 0xf9, 0x04, 0x04 };  // each frame stays under the next
    out.insert(out.end(), control, control + sizeof(control));
    PutShort(out, delay);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0x2c);
    PutShort(out, 0);
    PutShort(out, 0);
    PutShort(out, gif.width);
    PutShort(out, gif.height);
    out.push_back(0);
    std::vector<unsigned char> indices((size_t)gif.width * (size_t)gif.height);
    for (size_t i = 0; i < indices.size(); i++) indices[i] = PaletteIndex(rgba + 4 * i);
    EncodeIndices(indices, out);
}

std::vector<unsigned char> EndGif(GifWriter &gif) {
    std::vector<unsigned char> bytes = std::move(gif.bytes);
    if (!bytes.empty()) bytes.push_back(0x3b);
    gif = GifWriter{};
    return bytes;
}
