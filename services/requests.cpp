/*
 * Turns untrusted request text into typed values or an empty optional, without saying what was
 * wrong. JSON bodies pass through ParseJsonObject, then small readers such as Text and Uuid fetch
 * single members, and each Parse function adds its own limits before it fills its struct. Form
 * bodies are split by ParseForm and unescaped by FormDecode. Display names, plain texts and
 * decoded form fields share one UTF-8 walker, ForEachCodePoint, which takes the caller's rule as a
 * callback. The functions share no mutable state, so they can run on several threads at once.
 */
#include "services/requests.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "services/crypto.h"
#include "services/json_body.h"

namespace services {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxDisplayNameBytes = 128;
// UTF-8 takes at most 4 bytes per code point, so 32 of them fit in the 128 bytes above: the byte
// limit never refuses a valid name that this one would accept.
constexpr std::size_t kMaxDisplayNameCodePoints = 32;
constexpr std::size_t kMaxFormFields = 16;
constexpr char kNativeClientId[] = "zelmoran-native";

// Calls `visit` with each code point of strict UTF-8; false for invalid
// text or when `visit` refuses one.
template <typename Visit>
bool ForEachCodePoint(std::string_view text, Visit visit) {
  // Always stands on the first byte of a sequence. Example: E2 82 AC has lead E2, so extra is 2
  // and value starts at 2; the next bytes make it 0x82 and then 0x20AC, and i moves on by 3.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t minimum = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, minimum = 0x10000, value = lead & 0x07;
    } else {
      // A continuation byte (80 to BF) in lead position, or F8 and above, which start no UTF-8
      // sequence.
      return false;
    }
    // Must come before the loop below, which reads up to text[i + extra]. For the two bytes E2 82,
    // 0 + 2 >= 2 refuses the cut sequence.
    if (i + extra >= text.size() && extra > 0) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Shape alone is not enough: C0 AF would decode to 0x2F, a second spelling of '/', and is
    // refused as below the minimum 0x80. ED A0 80 gives the surrogate 0xD800, and F4 90 80 80
    // gives 0x110000, past the last code point.
    if (extra > 0 && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) return false;
    if (!visit(value)) return false;
    i += extra + 1;
  }
  return true;
}

// Refuses the C0 and C1 controls with DEL, so tabs and line breaks too, and the marks, embeddings,
// overrides and isolates that change text direction and could make a text display in another order
// than it is stored.
bool AllowedInText(std::uint32_t cp) {
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp == 0x200E || cp == 0x200F || cp == 0x061C) return false;
  if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return false;
  return true;
}

// A short text shown to people: strict UTF-8 without controls.
bool IsPlainText(std::string_view text, std::size_t maxBytes) {
  return text.size() <= maxBytes && ForEachCodePoint(text, AllowedInText);
}

// A member that must be a string; empty when missing or of another type.
std::optional<std::string> Text(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  // An empty JSON string comes back as a present but empty value, so callers that need content
  // test for that themselves.
  return found->get<std::string>();
}

// Folds A to F to lower case, so that two spellings of one id are equal as strings.
// ParsePlayerCheck relies on this to find repeated pairs.
std::optional<std::string> Uuid(const json& object, const char* name) {
  std::optional<std::string> text = Text(object, name);
  if (!text || !ParseUuid(*text)) return std::nullopt;
  for (char& c : *text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// DecodeSecretText serves only as a check here: its result is dropped and the caller gets the text
// as it was sent.
std::optional<std::string> Secret(const json& object, const char* name) {
  std::optional<std::string> text = Text(object, name);
  if (!text || !DecodeSecretText(*text)) return std::nullopt;
  return text;
}

// ParseHex32 decides what passes; unlike Uuid, nothing is folded, so the text goes on exactly as
// received.
std::optional<std::string> LowerHex32(const json& object, const char* name) {
  std::optional<std::string> text = Text(object, name);
  if (!text || !ParseHex32(*text)) return std::nullopt;
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "a+b%21" becomes "a b!", since %21 is 2 * 16 + 1 = 33. A '%' without two hex digits
// after it refuses the whole text.
std::optional<std::string> FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked only after unescaping, because one character may arrive as several escapes: "%C3%A9"
  // is the single code point U+00E9. The callback accepts every code point, so only the encoding
  // is judged here, not controls.
  if (!ForEachCodePoint(out, [](std::uint32_t) { return true; })) return std::nullopt;
  return out;
}

}  // namespace

std::optional<json> ParseJsonObject(std::string_view body) {
  // The parser takes a NUL for the end of its input and would ignore what
  // follows; no JSON text holds a raw one.
  if (body.find('\0') != std::string_view::npos) return std::nullopt;
  // One set of names for each object now open, innermost last. The parsed document keeps one value
  // per name, so a repeat has to be caught during the parse. {"a":{"a":1}} passes, as the names
  // sit in different objects; {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> members;
  bool repeated = false;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      members.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      members.pop_back();
    } else if (event == json::parse_event_t::key && !members.empty() &&
               !members.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    // Returning false would make the parser drop the value; the callback only watches.
    return true;
  };
  // The last argument turns exceptions off: a syntax error yields a discarded value, tested below.
  json document = json::parse(body.begin(), body.end(), watch, false);
  if (repeated || document.is_discarded() || !document.is_object()) return std::nullopt;
  return document;
}

bool IsValidDisplayName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDisplayNameBytes) return false;
  std::size_t codePoints = 0;
  // Counts before comparing, so the 32nd code point passes and the 33rd ends the walk.
  return ForEachCodePoint(name, [&codePoints](std::uint32_t cp) {
    ++codePoints;
    return codePoints <= kMaxDisplayNameCodePoints && AllowedInText(cp);
  });
}

bool IsValidNewName(std::string_view name) {
  // The display name check must stay first: it refuses an empty name, on which front() and back()
  // are undefined.
  return IsValidDisplayName(name) && name.front() != ' ' && name.back() != ' ';
}

std::optional<DeviceStartRequest> ParseDeviceStart(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const std::optional<std::string> clientId = Text(*document, "clientId");
  if (!clientId || *clientId != kNativeClientId) return std::nullopt;
  DeviceStartRequest request;
  // The label may be left out and then stays empty, but one that is present must be valid: null or
  // a number refuses the request.
  if (document->contains("label")) {
    const std::optional<std::string> label = Text(*document, "label");
    if (!label || !IsPlainText(*label, kMaxLabelBytes)) return std::nullopt;
    request.label = *label;
  }
  return request;
}

std::optional<DevicePollRequest> ParseDevicePoll(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  std::optional<std::string> code = Secret(*document, "deviceCode");
  if (!code) return std::nullopt;
  return DevicePollRequest{std::move(*code)};
}

std::optional<PasswordLoginRequest> ParsePasswordLogin(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  std::optional<std::string> login = Text(*document, "login");
  std::optional<std::string> password = Text(*document, "password");
  // Both limits count bytes, not characters, and neither text is trimmed or altered.
  if (!login || login->empty() || login->size() > kMaxLoginBytes) return std::nullopt;
  if (!password || password->empty() || password->size() > kMaxPasswordBytes) return std::nullopt;
  return PasswordLoginRequest{std::move(*login), std::move(*password)};
}

std::optional<RefreshRequest> ParseRefresh(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  std::optional<std::string> token = Secret(*document, "refreshToken");
  if (!token) return std::nullopt;
  return RefreshRequest{std::move(*token)};
}

std::optional<SessionOpenRequest> ParseSessionOpen(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  std::optional<std::string> launchId = Uuid(*document, "launchId");
  std::optional<std::string> version = Text(*document, "version");
  // IsPlainText accepts an empty text, hence the separate test for an empty version.
  if (!launchId || !version || version->empty() || !IsPlainText(*version, kMaxVersionBytes)) return std::nullopt;
  return SessionOpenRequest{std::move(*launchId), std::move(*version)};
}

std::optional<SessionTouchRequest> ParseSessionTouch(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const auto sequence = document->find("sequence");
  // The parser stores only integers written without a minus sign as unsigned, so -1, 1.0 and "1"
  // are refused here. The largest value accepted below is 4294967295.
  if (sequence == document->end() || !sequence->is_number_unsigned()) return std::nullopt;
  const std::uint64_t value = sequence->get<std::uint64_t>();
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return SessionTouchRequest{static_cast<std::int64_t>(value)};
}

std::optional<JoinTicketRequest> ParseJoinTicket(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  std::optional<std::string> serverId = Uuid(*document, "serverId");
  if (!serverId) return std::nullopt;
  JoinTicketRequest request;
  request.serverId = std::move(*serverId);
  // Presence alone counts: {"scope":null} also sets the flag, and the values are not read.
  request.managed = document->contains("instanceId") || document->contains("matchId") ||
                    document->contains("allocationId") || document->contains("scope");
  return request;
}

std::optional<RedeemRequest> ParseRedeem(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  std::optional<std::string> ticketId = Uuid(*document, "ticketId");
  std::optional<std::string> challenge = LowerHex32(*document, "challengeHex");
  std::optional<std::string> proof = LowerHex32(*document, "proofHex");
  if (!ticketId || !challenge || !proof) return std::nullopt;
  return RedeemRequest{std::move(*ticketId), std::move(*challenge), std::move(*proof)};
}

std::optional<PlayerCheckRequest> ParsePlayerCheck(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const auto players = document->find("players");
  // An empty array is accepted and gives an empty list. The size is tested before any element is
  // read.
  if (players == document->end() || !players->is_array() || players->size() > kMaxCheckedPlayers) return std::nullopt;
  PlayerCheckRequest request;
  std::set<std::pair<std::string, std::string>> seen;
  for (const json& element : *players) {
    if (!element.is_object()) return std::nullopt;
    std::optional<std::string> playerId = Uuid(element, "playerId");
    std::optional<std::string> ticketId = Uuid(element, "ticketId");
    // Each pair once: the caller's reader refuses an answer that repeats one.
    if (!playerId || !ticketId || !seen.emplace(*playerId, *ticketId).second) return std::nullopt;
    // The set above took copies of both ids, so moving them out here leaves its entries intact.
    // One player with two different tickets counts as two pairs.
    request.players.push_back({std::move(*playerId), std::move(*ticketId)});
  }
  return request;
}

// Whitespace alone is neither empty nor an object, so it is refused; members of an object are
// ignored.
bool IsEmptyRequest(std::string_view body) { return body.empty() || ParseJsonObject(body).has_value(); }

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // With <=, an empty body or a trailing '&' takes one more turn on an empty pair, which is
  // skipped. The last turn sets start to size + 1 and ends the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      // Only the first '=' splits: "a=b=c" gives "b=c" for a, and "a" alone gives an empty value.
      const std::size_t equals = pair.find('=');
      const std::optional<std::string> name = FormDecode(pair.substr(0, equals));
      const std::optional<std::string> value =
          FormDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (!name || !value || name->empty()) return std::nullopt;
      // Names are compared once decoded, so "a=1&%61=2" is refused as a repeat. A 17th field is
      // refused too.
      if (fields.size() >= kMaxFormFields || !fields.emplace(*name, *value).second) return std::nullopt;
    }
    start = end + 1;
  }
  return fields;
}

// Dashes and spaces are skipped wherever they stand, so "abcd efgh" and "ABCDEFGH" both become
// "ABCD-EFGH". Any other character, digits included, or a count other than 8 letters gives an
// empty string.
std::string NormalizeUserCode(std::string_view typed) {
  std::string letters;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return {};
    letters.push_back(c);
    if (letters.size() > 8) return {};
  }
  if (letters.size() != 8) return {};
  return letters.substr(0, 4) + "-" + letters.substr(4);
}

}  // namespace services
