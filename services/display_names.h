#pragma once

#include <optional>
#include <string>
#include <string_view>

// What makes two display names one: a new name is kept in its compatibility
// composed form (NFKC), and no two accounts share any of its confusable
// skeletons (the form Unicode's security mechanisms give names that look
// alike): the one of the case-folded name, the one of the name as written and
// the one of the name in capitals, so "ｍira", "rnira" or "MIRA" cannot stand
// beside "mira", nor "aIice" with a capital I beside "alice", nor "ΑLΙCΕ" in
// Greek capitals, which fold to Greek small letters that look like no Latin
// ones. A letter keeps the look the confusables give it through the folding,
// a word that mixes scripts to pass for a Latin one is refused outright, and so
// is a letter Unicode does not recommend for identifiers.
namespace services {

inline constexpr char kInvisibleNameProblem[] =
    "A display name cannot hold invisible or formatting characters, such as a zero-width space.";
inline constexpr char kMixedScriptNameProblem[] =
    "A display name cannot mix letters of other alphabets that look like Latin ones.";
inline constexpr char kUncommonLetterNameProblem[] =
    "A display name cannot hold letters of historic or rarely used alphabets, nor obsolete or phonetic ones.";

struct NewName {
  std::string displayName;  // NFKC
  std::string skeleton;     // of the case-folded name
  std::string caseSkeleton; // of the name as written
  std::string upperSkeleton; // of the name in capitals
  // Of what was typed, in capitals, before compatibility characters were
  // composed: "ΑLΙϹΕ" with a lunate sigma is kept as "ΑLΙΣΕ", but the person
  // typed a name that looks like "ALICE", which a taken "alice" refuses.
  std::string typedUpperSkeleton;
};

// The name a new account is given for what was typed, or empty with the
// reason to show the person.
std::optional<NewName> PrepareNewName(std::string_view typed, std::string* problem);

// The skeleton two look-alike names share whatever their letters' case;
// empty for text that is not UTF-8.
std::string NameSkeleton(std::string_view name);

// The skeleton of the name as written, case kept: a capital I is the l it
// looks like, which case folding would have made an i first. Empty for text
// that is not UTF-8.
std::string CaseNameSkeleton(std::string_view name);

// The skeleton of the name in capitals: Greek and Cyrillic capitals look like
// Latin ones where their small letters do not. Empty for text that is not
// UTF-8.
std::string UpperNameSkeleton(std::string_view name);

// `text` in NFKC; empty for text that is not UTF-8.
std::string Nfkc(std::string_view text);

// Whether the text holds a character that shows nothing or changes how the
// rest is shown: format characters, default ignorables (the Hangul fillers,
// variation selectors and tags among them), spaces other than U+0020, private
// use and unassigned code points, and the few symbols drawn as blank, such as
// U+2800 BRAILLE PATTERN BLANK. The joiners, selectors and tags of an emoji
// sequence Unicode recommends are part of the picture it draws, not hidden.
bool HoldsInvisibleCharacters(std::string_view text);

}  // namespace services
