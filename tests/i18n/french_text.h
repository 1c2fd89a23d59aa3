// Whether a text drawn in an English interface reads as French: a catalog key
// whose English differs from it (drawn without Translate), or a text holding
// a letter or word of French that no English text of the catalog uses. The
// names of robots and languages, and the caller's own names (players, maps),
// stay as written.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/build_paths.h"

namespace zm_i18n_test {

// Texts that are names in every language.
inline const std::set<std::string> kNames = {"Vêpre", "Français", "Português (Brasil)", "Español", "Deutsch", "English"};

// Words of French that no English text uses.
inline const std::set<std::string> kFrenchWords = {
    "le",     "la",     "les",    "des",     "du",      "une",    "et",     "pour",    "avec",   "sans",
    "est",    "pas",    "vos",    "votre",   "tes",     "ton",    "ta",     "aucun",   "aucune", "partie",
    "parties", "joueur", "joueurs", "serveur", "serveurs", "connexion", "erreur", "carte", "cartes", "manche",
    "manches", "équipe", "retour", "fermer",  "annuler", "chargement", "dans", "sur",    "aux",    "ou",
    "offres", "offre",  "objets", "objet",   "tenue",   "acheter", "équiper", "lancer", "classé", "classée",
    "recherche", "de",  "en",     "au",      "mêlée",   "libre",  "victoire", "défaite", "égalité", "jouer",
    "quitter", "paramètres", "profil", "boutique", "équipement", "nouveautés", "entraînement", "tutoriel"};

struct Catalog {
    std::map<std::string, std::string> english;  // key -> English
    std::set<std::string> englishTexts;
    std::set<std::string> englishWords;
};

inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : text + " ") {
        if (std::isalpha(c) || c >= 0x80 || c == '\'') {
            word += (char)std::tolower(c);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

inline const Catalog& EnglishCatalog() {
    static const Catalog catalog = [] {
        Catalog c;
        std::ifstream in(std::string(ZM_SOURCE_DIR) + "/application/client/i18n/catalog.json", std::ios::binary);
        const nlohmann::json document = nlohmann::json::parse(in);
        for (const auto& [key, columns] : document.items()) {
            const std::string english = columns.at(0).get<std::string>();
            c.english[key] = english;
            c.englishTexts.insert(english);
            for (const std::string& w : Words(english)) c.englishWords.insert(w);
        }
        return c;
    }();
    return catalog;
}

inline bool HasFrenchLetter(const std::string& text) {
    static const char* letters[] = {"é", "è", "ê", "à", "â", "ç", "ô", "û", "ù", "î", "ï", "œ", "É", "È", "Ê", "À", "Ç"};
    return std::any_of(std::begin(letters), std::end(letters),
                       [&](const char* l) { return text.find(l) != std::string::npos; });
}

// Why a drawn English text reads as French, or empty.
inline std::string FrenchIn(const std::string& text, const std::set<std::string>& names = {}) {
    const Catalog& c = EnglishCatalog();
    if (kNames.count(text) != 0 || names.count(text) != 0 || c.englishTexts.count(text) != 0) return {};
    const auto key = c.english.find(text);
    if (key != c.english.end() && key->second != text) return "a catalog key drawn untranslated";
    std::string found;
    for (const std::string& w : Words(text)) {
        if (c.englishWords.count(w) != 0) continue;
        bool name = false;
        for (const std::string& n : kNames) name = name || Words(n) == std::vector<std::string>{w};
        for (const std::string& n : names) name = name || Words(n) == std::vector<std::string>{w};
        if (name) continue;
        if (kFrenchWords.count(w) != 0 || HasFrenchLetter(w)) found += (found.empty() ? "" : ", ") + w;
    }
    return found.empty() ? std::string{} : "French words: " + found;
}

}  // namespace zm_i18n_test
