#include "application/client/i18n/translate.h"

#include <cstddef>

#include "application/client/i18n/catalog.h"

namespace application::client::i18n {

namespace {
// Changed and read on the main thread only.
std::size_t currentLanguage = 0;
}  // namespace

namespace detail {
std::size_t CurrentLanguageIndex() { return currentLanguage; }
}  // namespace detail

void SetLanguage(std::string_view code) {
    currentLanguage = 0;
    for (std::size_t index = 0; index < kClientLanguageCodes.size(); ++index) {
        if (kClientLanguageCodes[index] == code) currentLanguage = index;
    }
}

std::string_view CurrentLanguage() { return kClientLanguageCodes[currentLanguage]; }

}  // namespace application::client::i18n
