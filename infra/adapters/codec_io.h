#pragma once

// The reader and writer helpers shared by every message layout of the game
// codec. Private to the codec.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "application/byte_io.h"
#include "application/game_messages.h"

namespace infra::adapters {

class Reader : public application::ByteReader {
public:
    using ByteReader::ByteReader;

    // Two little-endian floats; running out of bytes or a value that is not
    // finite fails the reader.
    application::NetVector2 Vec() {
        application::NetVector2 v;
        v.x = F32();
        v.y = F32();
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) Fail();
        return v;
    }

    // One length byte and that many bytes; a length above `maxLength` or past
    // the end fails the reader. The bytes are not otherwise checked.
    std::string Text(size_t maxLength) {
        if (!Ok()) return {};
        if (AtEnd()) {
            Fail();
            return {};
        }
        const uint8_t n = U8();
        if (n > maxLength || !Has(n)) {
            Fail();
            return {};
        }
        const uint8_t* bytes = Take(n);
        return std::string(reinterpret_cast<const char*>(bytes), n);
    }
};

class Writer : public application::ByteWriter {
public:
    using ByteWriter::ByteWriter;

    void Vec(application::NetVector2 value) {
        F32(value.x);
        F32(value.y);
    }
    // One length byte and the bytes; the caller has bounded the length.
    void ShortText(const std::string& text) {
        U8(static_cast<uint8_t>(text.size()));
        Text(text);
    }
};

// The lower-case text of 16 UUID bytes, or empty when they are not a
// canonical identifier (version 1 to 8, RFC 4122 variant).
std::string ReadUuid(const uint8_t* sixteenBytes);

// A canonical lower-case UUID text: 36 characters, dashes at 8, 13, 18 and 23,
// digits 0-9 and a-f elsewhere. Version and variant are not looked at.
bool Uuid(const std::string& text);

// Appends the 16 bytes of a UUID text that ParseUuid accepts; false otherwise.
bool WriteUuid(Writer& writer, const std::string& text);

}  // namespace infra::adapters
