/*
 * Turns the text of a server config into a ServerConfig and back, and settles the path of the
 * config file. ParseServerConfigText walks one JSON object with a JsonReader, storing known keys
 * as it meets them and stepping over unknown ones. Absent keys leave their fields alone, so the
 * caller passes in a config that already holds the defaults. Fields stored before an error stay
 * changed, so the result counts only when the parse returns true.
 */
#include "server/server_config.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>


namespace app::server_internal {
namespace {

// Unknown keys may hold nested values; a bound keeps a hostile file from
// exhausting the stack.
constexpr int kMaxSkipDepth = 64;

// A cursor over text it owns; pos_ is the next unread character. Peek and Advance do not check for
// the end, so callers test AtEnd first. A failed number scan puts the cursor back, but other
// failed reads can leave it midway, so parsing stops at the first failure.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return text_[pos_]; }
    void Advance() { ++pos_; }

    // The cast is needed because isspace is undefined for a negative char, which a byte of UTF-8
    // text can be.
    void SkipWhiteSpace() {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
    }

    // Moves only on a full match; at the end of the text the comparison just fails. What follows
    // the literal is not looked at: with "trueX" the cursor stops at X, and the caller's separator
    // check refuses it.
    bool Consume(std::string_view literal) {
        if (text_.compare(pos_, literal.size(), literal) != 0) {
            return false;
        }
        pos_ += literal.size();
        return true;
    }

    bool ReadString(std::string& out) {
        out.clear();
        if (AtEnd() || Peek() != '"') {
            return false;
        }
        ++pos_;
        while (!AtEnd()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (AtEnd()) {
                return false;
            }
            switch (text_[pos_++]) {
                case '"': out.push_back('"'); break;
                case '/': out.push_back('/'); break;
                case '\\': out.push_back('\\'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                default: return false;
            }
        }
        return false;
    }

    // An optional "-" and at least one digit; the first non-digit is left.
    bool ScanInteger(std::string& out) {
        // start lets a lone "-" be given back, and a cursor that has not moved past digits means
        // no digit came. For "7777.5" out becomes "7777" and ".5" is left, which the parser then
        // refuses as a missing separator.
        const size_t start = pos_;
        if (!AtEnd() && Peek() == '-') {
            ++pos_;
        }
        const size_t digits = pos_;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
            ++pos_;
        }
        if (pos_ == digits) {
            pos_ = start;
            return false;
        }
        out = text_.substr(start, pos_ - start);
        return true;
    }

    // An optional "-", digits, optionally "." and digits, one digit at least; no exponent.
    bool ScanNumber(std::string& out) {
        const size_t start = pos_;
        if (!AtEnd() && Peek() == '-') {
            ++pos_;
        }
        // Digits on both sides of the point count together, so ".5" and "5." pass while "." does
        // not. "1e5" yields "1" and leaves "e5" unread.
        size_t digitCount = 0;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
            ++pos_;
            ++digitCount;
        }
        if (!AtEnd() && Peek() == '.') {
            ++pos_;
            while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
                ++pos_;
                ++digitCount;
            }
        }
        if (digitCount == 0) {
            pos_ = start;
            return false;
        }
        out = text_.substr(start, pos_ - start);
        return true;
    }

    // Steps over the value of an unknown key while still checking its form. Objects and arrays
    // recurse with depth + 1 from 0 at the outermost value, so 65 nested arrays pass if the
    // innermost is empty, and a 66th is refused.
    bool SkipValue(int depth = 0) {
        if (AtEnd() || depth > kMaxSkipDepth) {
            return false;
        }
        std::string scratch;
        const char c = Peek();
        if (c == '"') {
            return ReadString(scratch);
        }
        if (c == '{') {
            ++pos_;
            SkipWhiteSpace();
            // The empty object is handled apart because the loop below demands a key first. The
            // same demand refuses a comma right before the closing brace.
            if (!AtEnd() && Peek() == '}') {
                ++pos_;
                return true;
            }
            while (true) {
                if (!ReadString(scratch)) {
                    return false;
                }
                SkipWhiteSpace();
                if (AtEnd() || Peek() != ':') {
                    return false;
                }
                ++pos_;
                SkipWhiteSpace();
                if (!SkipValue(depth + 1)) {
                    return false;
                }
                SkipWhiteSpace();
                if (AtEnd()) {
                    return false;
                }
                if (Peek() == '}') {
                    ++pos_;
                    return true;
                }
                if (Peek() != ',') {
                    return false;
                }
                ++pos_;
                SkipWhiteSpace();
            }
        }
        if (c == '[') {
            ++pos_;
            SkipWhiteSpace();
            // As with objects, a value must follow each comma: "[1,]" fails at the bracket.
            if (!AtEnd() && Peek() == ']') {
                ++pos_;
                return true;
            }
            while (true) {
                if (!SkipValue(depth + 1)) {
                    return false;
                }
                SkipWhiteSpace();
                if (AtEnd()) {
                    return false;
                }
                if (Peek() == ']') {
                    ++pos_;
                    return true;
                }
                if (Peek() != ',') {
                    return false;
                }
                ++pos_;
                SkipWhiteSpace();
            }
        }
        if (Consume("true") || Consume("false")) {
            return true;
        }
        if (!ScanNumber(scratch)) {
            return false;
        }
        // The value is dropped, but the conversion still refuses a number too large for a float.
        float ignored = 0.0f;
        return ToFloat(scratch, ignored);
    }

    // std::stoi throws when the number does not fit an int, as with 99999999999; that becomes
    // false, and out keeps its value.
    static bool ToInt(const std::string& text, int& out) {
        try {
            out = std::stoi(text);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    static bool ToFloat(const std::string& text, float& out) {
        try {
            out = std::stof(text);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

bool Fail(std::string& error, const char* message) {
    error = message;
    return false;
}

// Escapes the characters that would end or garble a JSON string, each in a form ReadString decodes
// again: a"b is written as a\"b.
std::string EscapeJsonString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out.push_back(c); break;
        }
    }
    return out;
}

}  // namespace

// An empty path means the default name. Another extension is replaced rather than added to:
// "server.conf" becomes "server.json".
std::filesystem::path ResolveServerConfigPath(const std::filesystem::path& path) {
    std::filesystem::path result = path.empty() ? std::filesystem::path("server_config.json") : path;
    if (result.extension() != ".json") {
        result.replace_extension(".json");
    }
    return result;
}

// Each pass of the loop reads a key, a colon and a value, then ends at the brace or steps over a
// comma. When a known key appears twice, the later value wins. Text after the closing brace is not
// read.
bool ParseServerConfigText(std::string text, ServerConfig& config, std::string& error) {
    JsonReader reader(std::move(text));
    reader.SkipWhiteSpace();
    if (reader.AtEnd() || reader.Peek() != '{') {
        return Fail(error, "Expected '{' at start of JSON object.");
    }
    reader.Advance();
    reader.SkipWhiteSpace();
    if (reader.AtEnd()) {
        return Fail(error, "Unexpected end of JSON input.");
    }
    if (reader.Peek() == '}') {
        return true;
    }
    std::string key;
    std::string scanned;
    while (true) {
        if (!reader.ReadString(key)) {
            return Fail(error, "Expected JSON string key.");
        }
        reader.SkipWhiteSpace();
        if (reader.AtEnd() || reader.Peek() != ':') {
            return Fail(error, "Expected ':' after JSON key.");
        }
        reader.Advance();
        reader.SkipWhiteSpace();

        if (key == "server_name") {
            if (!reader.ReadString(config.server_name)) {
                return Fail(error, "Expected string for 'server_name'.");
            }
        } else if (key == "map") {
            if (!reader.ReadString(config.map)) {
                return Fail(error, "Expected string for 'map'.");
            }
        } else if (key == "port") {
            int value = 0;
            if (!reader.ScanInteger(scanned) || !JsonReader::ToInt(scanned, value)) {
                return Fail(error, "Expected integer for 'port'.");
            }
            // The number stays in a local until it passes, so a refused one never reaches
            // config.port and the cast cannot cut it: 65536 is an error rather than port 0.
            if (value < 1 || value > 65535) {
                return Fail(error, "'port' must be in range 1..65535.");
            }
            config.port = static_cast<uint16_t>(value);
        } else if (key == "max_players") {
            int value = 0;
            if (!reader.ScanInteger(scanned) || !JsonReader::ToInt(scanned, value)) {
                return Fail(error, "Expected integer for 'max_players'.");
            }
            if (value < 1) {
                return Fail(error, "'max_players' must be >= 1.");
            }
            config.max_players = value;
        } else if (key == "auto_bootstrap_default_map") {
            if (reader.Consume("true")) {
                config.auto_bootstrap_default_map = true;
            } else if (reader.Consume("false")) {
                config.auto_bootstrap_default_map = false;
            } else {
                return Fail(error, "Expected boolean for 'auto_bootstrap_default_map'.");
            }
        } else if (key == "replay_buffer_seconds") {
            int value = 0;
            if (!reader.ScanInteger(scanned) || !JsonReader::ToInt(scanned, value)) {
                return Fail(error, "Expected integer for 'replay_buffer_seconds'.");
            }
            if (value < 1) {
                return Fail(error, "'replay_buffer_seconds' must be >= 1.");
            }
            // The message spells the limit out, so it has to change along with
            // kMaxReplayBufferSeconds.
            if (value > kMaxReplayBufferSeconds) {
                return Fail(error, "'replay_buffer_seconds' must be <= 300.");
            }
            config.replay_buffer_seconds = value;
        } else if (key == "telemetry_broadcast_interval") {
            float value = 0.0f;
            if (!reader.ScanNumber(scanned) || !JsonReader::ToFloat(scanned, value)) {
                return Fail(error, "Expected number for 'telemetry_broadcast_interval'.");
            }
            // The text "0.05" itself passes, because std::stof gives the same float as the
            // literal.
            if (!(value >= 0.05f)) {
                return Fail(error, "'telemetry_broadcast_interval' must be >= 0.05.");
            }
            config.telemetry_broadcast_interval = value;
        } else if (!reader.SkipValue()) {
            return Fail(error, "Unsupported JSON value.");
        }

        reader.SkipWhiteSpace();
        if (reader.AtEnd()) {
            return Fail(error, "Expected ',' or '}' in JSON object.");
        }
        if (reader.Peek() == '}') {
            return true;
        }
        if (reader.Peek() != ',') {
            return Fail(error, "Expected ',' or '}' in JSON object.");
        }
        reader.Advance();
        reader.SkipWhiteSpace();
        // Catches text that stops after a comma; a brace after the comma fails at ReadString
        // instead.
        if (reader.AtEnd()) {
            return Fail(error, "Unexpected end of JSON input.");
        }
    }
}

std::string FormatServerConfigText(const ServerConfig& config) {
    // %g keeps six significant digits, so the float 0.05, about 0.0500000007 as a double, is
    // written as 0.05.
    char interval[64];
    std::snprintf(interval, sizeof interval, "%g", static_cast<double>(config.telemetry_broadcast_interval));
    std::string out;
    out += "{\n";
    out += "  \"server_name\": \"" + EscapeJsonString(config.server_name) + "\",\n";
    out += "  \"map\": \"" + EscapeJsonString(config.map) + "\",\n";
    out += "  \"port\": " + std::to_string(config.port) + ",\n";
    out += "  \"max_players\": " + std::to_string(config.max_players) + ",\n";
    out += std::string("  \"auto_bootstrap_default_map\": ") +
           (config.auto_bootstrap_default_map ? "true" : "false") + ",\n";
    out += "  \"replay_buffer_seconds\": " + std::to_string(config.replay_buffer_seconds) + ",\n";
    // The last entry has no comma, since the parser refuses one before the closing brace; a key
    // added below it needs one here.
    out += std::string("  \"telemetry_broadcast_interval\": ") + interval + "\n";
    out += "}\n";
    return out;
}

}  // namespace app::server_internal
