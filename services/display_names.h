#pragma once

#include <optional>
#include <string>
#include <string_view>

// What makes two display names one: a new name is kept in its compatibility
// composed form (NFKC), and no two accounts share its confusable skeleton
// (the form Unicode's security mechanisms give names that look alike), so
// "ｍira" or "rnira" cannot stand beside "mira".
namespace services {

inline constexpr char kInvisibleNameProblem[] =
    "A display name cannot hold invisible or formatting characters, such as a zero-width space.";

struct NewName {
  std::string displayName;  // NFKC
  std::string skeleton;
};

// The name a new account is given for what was typed, or empty with the
// reason to show the person.
std::optional<NewName> PrepareNewName(std::string_view typed, std::string* problem);

// The skeleton two look-alike names share; empty for text that is not UTF-8.
std::string NameSkeleton(std::string_view name);

// `text` in NFKC; empty for text that is not UTF-8.
std::string Nfkc(std::string_view text);

// Whether the text holds a character that shows nothing or changes how the
// rest is shown: format characters, default ignorables, spaces other than
// U+0020, private use and unassigned code points.
bool HoldsInvisibleCharacters(std::string_view text);

}  // namespace services
