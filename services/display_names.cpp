#include "services/display_names.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <vector>

#include "services/requests.h"

namespace services {

namespace {

std::optional<std::u16string> Utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return wide;
}

std::string Utf8(const std::u16string& wide) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, wide.data(), static_cast<int32_t>(wide.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(text.data(), length, nullptr, wide.data(), static_cast<int32_t>(wide.size()), &status);
  return U_FAILURE(status) ? std::string() : text;
}

std::optional<std::u16string> Normalized(const UNormalizer2* form, const std::u16string& wide) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unorm2_normalize(form, wide.data(), static_cast<int32_t>(wide.size()), nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  unorm2_normalize(form, wide.data(), static_cast<int32_t>(wide.size()), out.data(), length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

const UNormalizer2* NfkcForm() {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* form = unorm2_getNFKCInstance(&status);
  return U_SUCCESS(status) ? form : nullptr;
}

// Letters of either case look alike too: the skeleton is taken of the
// case-folded name (NFKC_Casefold).
const UNormalizer2* FoldedForm() {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* form = unorm2_getNFKCCasefoldInstance(&status);
  return U_SUCCESS(status) ? form : nullptr;
}

// One checker for the process: its skeletons are read-only work.
const USpoofChecker* Checker() {
  static const USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* opened = uspoof_open(&status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return checker;
}

// Graphic characters whose glyph is empty: no property of the character
// database says so, their names and charts do.
bool DrawnBlank(UChar32 c) {
  switch (c) {
    case 0x2800:   // BRAILLE PATTERN BLANK
    case 0x13441:  // EGYPTIAN HIEROGLYPH FULL BLANK
    case 0x13442:  // EGYPTIAN HIEROGLYPH HALF BLANK
    case 0x16FE4:  // KHITAN SMALL SCRIPT FILLER
    case 0x1D159:  // MUSICAL SYMBOL NULL NOTEHEAD
      return true;
    default:
      return false;
  }
}

bool Invisible(UChar32 c) {
  if (c == U' ') return false;
  if (DrawnBlank(c)) return true;
  switch (u_charType(c)) {
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_isUWhiteSpace(c);
  }
}

}  // namespace

std::string Nfkc(std::string_view text) {
  const std::optional<std::u16string> wide = Utf16(text);
  const UNormalizer2* form = NfkcForm();
  if (!wide || form == nullptr) return {};
  const std::optional<std::u16string> normal = Normalized(form, *wide);
  return normal ? Utf8(*normal) : std::string();
}

namespace {

bool HoldsInvisible(const std::u16string& wide, int32_t start, int32_t end) {
  for (int32_t i = start; i < end;) {
    UChar32 c = 0;
    U16_NEXT(wide.data(), i, end, c);
    if (Invisible(c)) return true;
  }
  return false;
}

}  // namespace

bool HoldsInvisibleCharacters(std::string_view text) {
  const std::optional<std::u16string> wide = Utf16(text);
  if (!wide) return true;
  const auto length = static_cast<int32_t>(wide->size());
  if (!HoldsInvisible(*wide, 0, length)) return false;
  // A joiner, a presentation selector or a tag draws nothing alone, but in an
  // emoji sequence Unicode recommends ("❤️", a family, a flag of England)
  // the whole character, as the eye takes it, draws as one picture.
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* clusters = ubrk_open(UBRK_CHARACTER, "", wide->data(), length, &status);
  if (U_FAILURE(status)) return true;
  bool invisible = false;
  for (int32_t start = ubrk_first(clusters), end = ubrk_next(clusters); end != UBRK_DONE && !invisible;
       start = end, end = ubrk_next(clusters)) {
    invisible = HoldsInvisible(*wide, start, end) &&
                !u_stringHasBinaryProperty(wide->data() + start, end - start, UCHAR_RGI_EMOJI);
  }
  ubrk_close(clusters);
  return invisible;
}

namespace {

// Letters drawn as Latin ones that the confusables the skeletons come from
// leave alone or map only after the case is settled: the small capitals
// stand for the capitals they are drawn as, and a Cherokee letter for the
// Latin one it is drawn as, given before folding, which would otherwise keep
// the Latin capital its skeleton holds.
char16_t OwnLookAlike(char16_t c) {
  // The small Cherokee letters are drawn as their capitals, smaller.
  if (c >= 0xAB70 && c <= 0xABBF) c = static_cast<char16_t>(0x13A0 + (c - 0xAB70));
  if (c >= 0x13F8 && c <= 0x13FD) c = static_cast<char16_t>(c - 8);
  switch (c) {
    case 0x1D00: return u'A';
    case 0x0299: return u'B';
    case 0x1D04: return u'C';
    case 0x1D05: return u'D';
    case 0x1D07: return u'E';
    case 0xA730: return u'F';
    case 0x0262: return u'G';
    case 0x029C: return u'H';
    case 0x026A: return u'I';
    case 0xA7AE: return u'I';
    case 0x1D0A: return u'J';
    case 0x1D0B: return u'K';
    // Kra is drawn as the small capital K, of which the confusables make it
    // the prototype.
    case 0x0138: return u'K';
    case 0x029F: return u'L';
    case 0x1D0D: return u'M';
    case 0x0274: return u'N';
    case 0x1D0F: return u'O';
    case 0x1D18: return u'P';
    case 0xA7AF: return u'Q';
    case 0x0280: return u'R';
    case 0xA731: return u'S';
    case 0x1D1B: return u'T';
    case 0x1D1C: return u'U';
    case 0x1D20: return u'V';
    case 0x1D21: return u'W';
    case 0x028F: return u'Y';
    case 0x1D22: return u'Z';
    case 0x13AA: return u'A';
    case 0x13F4: return u'B';
    case 0x13CF: return u'b';
    case 0x13DF: return u'C';
    case 0x13A0: return u'D';
    case 0x13E7: return u'd';
    case 0x13AC: return u'E';
    case 0x13C0: return u'G';
    case 0x13F3: return u'G';
    case 0x13BB: return u'H';
    case 0x13C2: return u'h';
    case 0x13C6: return u'I';
    case 0x13A5: return u'i';
    case 0x13AB: return u'J';
    case 0x13E6: return u'K';
    case 0x13DE: return u'L';
    case 0x13B7: return u'M';
    case 0x13E2: return u'P';
    case 0x13A1: return u'R';
    case 0x13D2: return u'R';
    case 0x13D5: return u'S';
    case 0x13DA: return u'S';
    case 0x13A2: return u'T';
    case 0x13D9: return u'V';
    case 0x13B3: return u'W';
    case 0x13D4: return u'W';
    case 0x13A9: return u'Y';
    case 0x13BD: return u'Y';
    case 0x13C3: return u'Z';
    // Canadian syllabics drawn as Latin capitals, which letter-art names
    // string together.
    case 0x15E9: return u'A';
    case 0x1455: return u'C';
    case 0x156E: return u'E';
    case 0x144E: return u'N';
    case 0x146B: return u'Q';
    case 0x1515: return u'S';
    case 0x15EF: return u'W';
    case 0x15BB: return u'Y';
    case 0x1614: return u'Z';
    // Armenian and Coptic small letters drawn as Latin small ones.
    case 0x056C: return u'l';
    case 0x2C81: return u'a';
    case 0x2C89: return u'e';
    case 0x2C93: return u'i';
    case 0x2C97: return u'l';
    default: return c;
  }
}

// Every one of them lies in the basic plane: no surrogate is ever replaced.
std::u16string WithOwnLookAlikes(std::u16string wide) {
  for (char16_t& c : wide) c = OwnLookAlike(c);
  return wide;
}

// The confusables' own skeleton of `text`: decomposed, each character
// replaced by the prototype it looks like, decomposed again.
std::optional<std::u16string> ConfusableSkeleton(const std::u16string& text) {
  const USpoofChecker* checker = Checker();
  if (checker == nullptr) return std::nullopt;
  // A joiner or a selector alone folds to nothing, whose skeleton the
  // checker refuses to take.
  if (text.empty()) return text;
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(text.size());
  const int32_t size = uspoof_getSkeleton(checker, 0, text.data(), length, nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string skeleton(static_cast<std::size_t>(size), u'\0');
  status = U_ZERO_ERROR;
  uspoof_getSkeleton(checker, 0, text.data(), length, skeleton.data(), size, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return skeleton;
}

// The name with each character the form would turn into one that looks like
// something else replaced first by the prototype it looks like: the form is
// there to meet the compatibility and case forms the confusables leave out,
// not to undo what they know. A lunate sigma symbol looks like a c, but
// composes to a final sigma and folds to a sigma, which look like no c; ASCII
// letters are folded as they stand, a capital I being a small i in another
// case before it is the l it looks like.
template <typename Transform>
std::optional<std::u16string> KeptLookAlikes(const std::u16string& wide, Transform transform) {
  std::u16string kept;
  kept.reserve(wide.size());
  const auto length = static_cast<int32_t>(wide.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U16_NEXT(wide.data(), i, length, c);
    const std::u16string one = wide.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    if (c < 0x80) {
      kept += one;
      continue;
    }
    const std::optional<std::u16string> formed = transform(one);
    const std::optional<std::u16string> looks = ConfusableSkeleton(one);
    const std::optional<std::u16string> formedLooks = formed ? ConfusableSkeleton(*formed) : std::nullopt;
    if (!looks || !formedLooks) return std::nullopt;
    kept += *looks != *formedLooks ? *looks : one;
  }
  return kept;
}

// The name in `form` with the look-alikes above replaced, before the form
// (which folds the Latin letter given) and after it (a compatibility
// character may stand for one of them).
std::optional<std::u16string> Prepared(const UNormalizer2* form, const std::u16string& wide) {
  const std::optional<std::u16string> kept =
      KeptLookAlikes(WithOwnLookAlikes(wide), [form](const std::u16string& text) { return Normalized(form, text); });
  if (!kept) return std::nullopt;
  const std::optional<std::u16string> normal = Normalized(form, *kept);
  if (!normal) return std::nullopt;
  const std::u16string replaced = WithOwnLookAlikes(*normal);
  return replaced == *normal ? normal : Normalized(form, replaced);
}

std::string Skeleton(const UNormalizer2* form, std::string_view name) {
  const std::optional<std::u16string> wide = Utf16(name);
  if (!wide || form == nullptr) return {};
  const std::optional<std::u16string> normal = Prepared(form, *wide);
  if (!normal) return {};
  const std::optional<std::u16string> skeleton = ConfusableSkeleton(*normal);
  return skeleton ? Utf8(*skeleton) : std::string();
}

}  // namespace

std::string NameSkeleton(std::string_view name) { return Skeleton(FoldedForm(), name); }

std::string CaseNameSkeleton(std::string_view name) { return Skeleton(NfkcForm(), name); }

namespace {

const UNormalizer2* NfcForm() {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* form = unorm2_getNFCInstance(&status);
  return U_SUCCESS(status) ? form : nullptr;
}

std::optional<std::u16string> Upper(const std::u16string& wide) {
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(wide.size());
  const int32_t size = u_strToUpper(nullptr, 0, wide.data(), length, "", &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string upper(static_cast<std::size_t>(size), u'\0');
  status = U_ZERO_ERROR;
  u_strToUpper(upper.data(), size, wide.data(), length, "", &status);
  if (U_FAILURE(status)) return std::nullopt;
  return upper;
}

std::string UpperSkeleton(const UNormalizer2* form, std::string_view name) {
  const std::optional<std::u16string> typed = Utf16(name);
  if (!typed) return {};
  // Replaced before the capitals are taken: a letter drawn as a small Latin
  // one has the capital of that one, and a letter whose capital looks like
  // nothing it looks like (a Latin alpha, a lunate sigma) is its look first.
  const std::optional<std::u16string> wide = KeptLookAlikes(WithOwnLookAlikes(*typed), Upper);
  const std::optional<std::u16string> upper = wide ? Upper(*wide) : std::nullopt;
  return upper ? Skeleton(form, Utf8(*upper)) : std::string();
}

}  // namespace

std::string UpperNameSkeleton(std::string_view name) { return UpperSkeleton(NfkcForm(), name); }

namespace {

// A combining mark first has no letter of the name to sit on: it would draw
// over whatever is shown before the name.
bool BeginsWithMark(std::string_view name) {
  const std::optional<std::u16string> wide = Utf16(name);
  if (!wide || wide->empty()) return false;
  int32_t i = 0;
  UChar32 c = 0;
  U16_NEXT(wide->data(), i, static_cast<int32_t>(wide->size()), c);
  return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool Neutral(UScriptCode script) {
  return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

// The scripts a character is written in: a sign shared by a few scripts (a
// Devanagari danda, the Japanese prolonged sound mark) belongs to each of
// them; none for digits, signs, emoji and marks any script takes.
std::vector<UScriptCode> ScriptsOf(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UScriptCode> scripts(8);
  int32_t count = uscript_getScriptExtensions(c, scripts.data(), static_cast<int32_t>(scripts.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    scripts.resize(static_cast<std::size_t>(count));
    status = U_ZERO_ERROR;
    count = uscript_getScriptExtensions(c, scripts.data(), count, &status);
  }
  if (U_FAILURE(status)) return {};
  scripts.resize(static_cast<std::size_t>(count));
  if (scripts.size() == 1 && Neutral(scripts[0])) scripts.clear();
  return scripts;
}

bool HasScript(const std::vector<UScriptCode>& scripts, UScriptCode script) {
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

// Whether the character is drawn as ASCII letters, with or without marks
// over them ("і", "ё", "ы" as "bl"): a look-alike of Latin letters nobody
// reads as plain ones (a Cyrillic и, a capital sigma) does not pass for them.
bool LooksLikeAsciiLetters(const std::u16string& one) {
  const std::optional<std::u16string> looks = ConfusableSkeleton(WithOwnLookAlikes(one));
  if (!looks) return false;
  bool letter = false;
  const auto length = static_cast<int32_t>(looks->size());
  for (int32_t i = 0; i < length;) {
    UChar32 p = 0;
    U16_NEXT(looks->data(), i, length, p);
    if ((p >= u'a' && p <= u'z') || (p >= u'A' && p <= u'Z')) {
      letter = true;
    } else if ((U_GET_GC_MASK(p) & U_GC_M_MASK) == 0) {
      return false;
    }
  }
  return letter;
}

// Whether one word mixes scripts, no script holding all its letters, while
// each letter of another script than Latin is drawn as ASCII ones ("mіra"
// with a Cyrillic і, "ΑLΙCΕ", "ալice", "ᗩᒪIᑕE"): a word so made is written
// to pass for a Latin one, and no single script's reader would write it.
bool WordPassesForLatin(const std::u16string& wide, int32_t start, int32_t end) {
  std::optional<std::vector<UScriptCode>> shared;
  for (int32_t i = start; i < end;) {
    const int32_t first = i;
    UChar32 c = 0;
    U16_NEXT(wide.data(), i, end, c);
    std::vector<UScriptCode> scripts = ScriptsOf(c);
    if (scripts.empty()) continue;
    if (!HasScript(scripts, USCRIPT_LATIN) &&
        !LooksLikeAsciiLetters(wide.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(i - first)))) {
      return false;
    }
    if (!shared) {
      shared = std::move(scripts);
    } else {
      std::erase_if(*shared, [&](UScriptCode script) { return !HasScript(scripts, script); });
    }
  }
  return shared && shared->empty();
}

// Whether a word of the name passes for Latin in mixed scripts. Words are
// taken apart at whatever is no letter or mark: "Вера_Smith" or "Anna Ана"
// is a name in each of two alphabets, each word its writer's own. A word of
// one script that looks Latin is left to the skeletons.
bool PassesForLatinInMixedScripts(const std::u16string& wide) {
  const auto length = static_cast<int32_t>(wide.size());
  int32_t word = 0;
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c = 0;
    U16_NEXT(wide.data(), i, length, c);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0) continue;
    if (WordPassesForLatin(wide, word, at)) return true;
    word = i;
  }
  return WordPassesForLatin(wide, word, length);
}

// Whether each letter of a script is one Unicode recommends for identifiers:
// the letters of historic scripts and of scripts in limited use, and
// obsolete, technical and phonetic letters (small capitals, a Latin alpha)
// are refused: few readers know them, and many pass for letters readers do
// know. Digits, signs, emoji and marks of no script are left to the other
// rules.
bool HoldsOnlyRecommendedLetters(const std::u16string& wide) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeSet* recommended = uspoof_getRecommendedUnicodeSet(&status);
  if (U_FAILURE(status) || recommended == nullptr) return false;
  const auto length = static_cast<int32_t>(wide.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(wide.data(), i, length, c);
    status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status)) return false;
    if (!Neutral(script) && !recommended->contains(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<NewName> PrepareNewName(std::string_view typed, std::string* problem) {
  constexpr char kShape[] = "Choose a display name of 1 to 32 characters, without spaces at either end.";
  // Invisible characters are named whatever else is wrong: a bidirectional
  // control is also refused as plain text, and the person should learn why.
  const bool utf8 = Utf16(typed).has_value();
  if (!IsValidNewName(typed) && !(utf8 && HoldsInvisibleCharacters(typed))) {
    *problem = kShape;
    return std::nullopt;
  }
  if (HoldsInvisibleCharacters(typed)) {
    *problem = kInvisibleNameProblem;
    return std::nullopt;
  }
  NewName name;
  name.displayName = Nfkc(typed);
  // The composed form can be longer, or begin with a space a compatibility
  // character stood for.
  if (!IsValidNewName(name.displayName) || HoldsInvisibleCharacters(name.displayName) ||
      BeginsWithMark(name.displayName)) {
    *problem = kShape;
    return std::nullopt;
  }
  if (PassesForLatinInMixedScripts(*Utf16(typed)) || PassesForLatinInMixedScripts(*Utf16(name.displayName))) {
    *problem = kMixedScriptNameProblem;
    return std::nullopt;
  }
  if (!HoldsOnlyRecommendedLetters(*Utf16(name.displayName))) {
    *problem = kUncommonLetterNameProblem;
    return std::nullopt;
  }
  name.skeleton = NameSkeleton(name.displayName);
  name.caseSkeleton = CaseNameSkeleton(name.displayName);
  name.upperSkeleton = UpperNameSkeleton(name.displayName);
  name.typedUpperSkeleton = UpperSkeleton(NfcForm(), typed);
  if (name.skeleton.empty() || name.caseSkeleton.empty() || name.upperSkeleton.empty() ||
      name.typedUpperSkeleton.empty()) {
    *problem = kShape;
    return std::nullopt;
  }
  return name;
}

}  // namespace services
