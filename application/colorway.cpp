/*
 * Turns a colour family number into its fixed English name, which then serves as the translation
 * key.
 */
#include "application/colorway.h"

#include "application/i18n.h"

namespace application {

namespace {

constexpr const char* kColorwayNames[kColorwayCount] = {
    "CLASSIC", "SOLAR", "EMERALD", "AMETHYST", "RUBY",     "CORAL",  "TANGERINE", "CITRINE",
    "ANISE",   "MINT",  "LAGOON",  "AZURE",    "SAPPHIRE", "INDIGO", "FUCHSIA",   "NACRE",
};

}  // namespace

const char* ColorwayName(Colorway colorway) {
    // The bound is checked before indexing: 16 yields "CLASSIC".
    const char* name = colorway < kColorwayCount ? kColorwayNames[colorway] : kColorwayNames[0];
    return client::i18n::Translate(name);
}

}  // namespace application
