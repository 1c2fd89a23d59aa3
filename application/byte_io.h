#pragma once

// The one byte writer and bounded reader behind every binary format of the
// project (map files, game messages, caches). Multi-byte values are
// little-endian unless the name ends in BE.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace application {

// Appends to a caller-owned byte vector; never clears it.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void U64(uint64_t v) {
        for (int shift = 0; shift < 64; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Floats travel as their IEEE-754 bit pattern.
    void F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void U16BE(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v >> 8));
        out_.push_back(static_cast<uint8_t>(v));
    }
    void U32BE(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void Bytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (size != 0) out_.insert(out_.end(), bytes, bytes + size);
    }
    void Bytes(const std::vector<uint8_t>& bytes) { Bytes(bytes.data(), bytes.size()); }
    // Length-free text: the caller writes its length in whatever form the format wants.
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    void Zeros(size_t count) { out_.insert(out_.end(), count, uint8_t{0}); }
    // Overwrites a u32 written earlier, for lengths known only after the body.
    void PatchU32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    size_t Size() const { return out_.size(); }
    std::vector<uint8_t>& Buffer() { return out_; }

private:
    std::vector<uint8_t>& out_;
};

// Reads hostile bytes. Every read checks the bytes left first; a read that does
// not fit clears `ok`, returns zero or empty and leaves the cursor where it
// was, so nothing past the end is ever touched. Once `ok` is false it stays
// false and later reads keep failing, so a decoder may read a whole record and
// test `ok` once.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }
    // True when n more bytes can be read; does not change `ok`.
    bool Has(uint64_t n) const { return ok_ && n <= Remaining(); }

    uint8_t U8() {
        if (!Need(1)) return 0;
        return data_[pos_++];
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
        pos_ += 4;
        return v;
    }
    uint64_t U64() {
        if (!Need(8)) return 0;
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
        pos_ += 8;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // The raw bit pattern; whether a NaN or infinity is acceptable is the format's call.
    float F32() {
        uint32_t bits = U32();
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    uint16_t U16BE() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t U32BE() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += 4;
        return v;
    }
    // A view of the next n bytes, or nullptr (and `ok` false) when they are not there.
    const uint8_t* Take(uint64_t n) {
        if (!Need(n)) return nullptr;
        const uint8_t* at = data_ + pos_;
        pos_ += static_cast<size_t>(n);
        return at;
    }
    bool Bytes(void* out, size_t n) {
        const uint8_t* at = Take(n);
        if (!at) return false;
        if (n != 0) std::memcpy(out, at, n);
        return true;
    }
    bool Skip(uint64_t n) { return Take(n) != nullptr; }
    // An element count: refused (0, `ok` false) above `cap` or when even
    // `minBytesEach` bytes per element would not fit in what is left, so a
    // caller may reserve the count without trusting the input.
    uint32_t Count(uint32_t cap, uint32_t minBytesEach = 0) {
        uint32_t n = U32();
        if (!ok_) return 0;
        if (n > cap || static_cast<uint64_t>(n) * minBytesEach > Remaining()) {
            ok_ = false;
            return 0;
        }
        return n;
    }

private:
    bool Need(uint64_t n) {
        if (!ok_ || n > Remaining()) {
            ok_ = false;
            return false;
        }
        return true;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace application
