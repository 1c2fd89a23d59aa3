/*
 * Converts UUIDs between their 16 wire bytes and their text. Reading and writing both rely on the
 * accounts parser to decide what is valid, while Uuid checks the shape of the text by itself.
 */
#include "infra/adapters/codec_io.h"

#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters {

std::string ReadUuid(const uint8_t* sixteenBytes) {
    accounts::UuidBytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = sixteenBytes[i];
    std::string text = accounts::FormatUuid(bytes);
    // Parsing the formatted text back holds incoming bytes to the same test as WriteUuid.
    if (!accounts::ParseUuid(text)) return {};
    return text;
}

bool Uuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool WriteUuid(Writer& writer, const std::string& text) {
    const auto bytes = accounts::ParseUuid(text);
    if (!bytes) return false;
    writer.Bytes(bytes->data(), bytes->size());
    return true;
}

}  // namespace infra::adapters
