/*
 * Supplies the built-in data of the stone material: the default block formats and one table that
 * gives each rule kind its label, parameter ranges and defaults. Lookups, newly made rules and the
 * default material all draw on that table, so a new rule holds exactly one value per parameter of
 * its kind. Order carries meaning on two levels: entries set the run order of the default
 * material, and parameters are found by their position.
 */
#include "material_lab/model.h"

#include <stdexcept>

namespace material_lab {

// Each entry gives width, height, weight and the enabled flag. Lying formats weigh 0.05 more than
// their upright twins, for example 2 x 1 at 0.65 against 1 x 2 at 0.6, so wide stones are slightly
// preferred. The square 2 x 2 carries the largest weight, 1.0.
std::vector<Format> defaultFormats() {
    return {
        {1, 1, 0.25f, true}, {1, 2, 0.6f, true},  {2, 1, 0.65f, true}, {2, 2, 1.0f, true},
        {1, 3, 0.5f, true},  {3, 1, 0.55f, true}, {2, 3, 0.9f, true},  {3, 2, 0.95f, true},
        {3, 3, 0.8f, true},  {4, 2, 0.7f, true},  {2, 4, 0.65f, true}, {4, 3, 0.55f, true},
        {3, 4, 0.5f, true},  {4, 4, 0.4f, true},  {5, 2, 0.35f, true}, {2, 5, 0.3f, true},
    };
}

namespace {

// Parameters are addressed by position everywhere (the appliers and the stone
// generator's tuning read slot k), so the order of each list is part of the format.
std::vector<RuleDefinition> buildRuleDefinitions() {
    // Each parameter lists label, minimum, maximum and default. Inserting one in the middle shifts
    // the slots after it: applyMicroSurface reads its density from p[2], so a new entry ahead of
    // it would make the size act as the density. Appending keeps the existing slots valid. The
    // entries are not sorted by RuleKind value, because their sequence becomes the run order in
    // defaultMaterial. The ranges are only stored here; nothing in this table clamps a rule's
    // values to them.
    return {
        {RuleKind::BaseColor,
         "Couleur de base",
         {
             {"Luminosité", -1.0f, 1.0f, 0.0f},
             {"Contraste", 0.0f, 2.0f, 0.94f},
             {"Teinte (degrés)", -180.0f, 180.0f, 0.0f},
             {"Saturation", 0.0f, 2.0f, 0.82f},
             {"Variation entre blocs", 0.0f, 1.0f, 0.08f},
         }},
        {RuleKind::StoneShapes,
         "Formes irrégulières",
         {
             {"Intensité des formes", 0.0f, 1.0f, 0.85f},
             {"Inclinaison des côtés", 0.0f, 1.0f, 0.55f},
             {"Coins cassés", 0.0f, 1.0f, 0.5f},
             {"Fragments du dessous", 0.0f, 1.0f, 0.95f},
             {"Variation des fragments", 0.0f, 1.0f, 0.85f},
             {"Facettes du dessous", 0.0f, 1.0f, 0.65f},
             {"Écart entre pierres", 0.0f, 0.12f, 0.025f},
             {"Ouverture des joints au contour", 0.0f, 0.5f, 0.0f},
         }},
        {RuleKind::RoughContours,
         "Contours accidentés",
         {
             {"Intensité du contour", 0.0f, 1.0f, 0.75f},
             {"Profondeur (cellules)", 0.0f, 0.3f, 0.18f},
             {"Échelle des aspérités", 0.25f, 5.0f, 1.8f},
             {"Petits éclats", 0.0f, 1.0f, 0.48f},
             {"Cassure des coins", 0.0f, 0.6f, 0.28f},
             {"Irrégularité des coins", 0.0f, 1.0f, 0.75f},
         }},
        {RuleKind::Edges,
         "Bords et joints",
         {
             {"Largeur (cellules)", 0.0f, 0.45f, 0.11f},
             {"Intensité", 0.0f, 1.0f, 0.55f},
             {"Opacité", 0.0f, 1.0f, 0.85f},
             {"Profil", 0.25f, 4.0f, 1.4f},
             {"Irrégularité", 0.0f, 1.0f, 0.62f},
             {"Largeur relative des joints", 0.2f, 2.0f, 0.65f},
             {"Force du contour extérieur", 0.0f, 1.0f, 0.45f},
             {"Variation par bloc", 0.0f, 1.0f, 0.45f},
         }},
        {RuleKind::Imperfections,
         "Imperfections",
         {
             {"Taches", 0.0f, 1.0f, 0.22f},
             {"Érosion", 0.0f, 1.0f, 0.1f},
             {"Fissures", 0.0f, 1.0f, 0.38f},
             {"Échelle", 0.25f, 4.0f, 1.0f},
             {"Pierres fissurées", 0.0f, 1.0f, 0.32f},
             {"Largeur des fissures", 0.25f, 2.0f, 0.8f},
             {"Ramifications", 0.0f, 1.0f, 0.32f},
             {"Longueur des fissures", 0.15f, 1.0f, 0.75f},
             {"Angularité", 0.0f, 1.0f, 0.7f},
             {"Lèvres des fissures", 0.0f, 1.0f, 0.25f},
             {"Profondeur des fissures", 0.0f, 1.0f, 0.35f},
             {"Ancrage aux cassures", 0.0f, 1.0f, 0.8f},
         }},
        {RuleKind::PaintedSurface,
         "Patine peinte",
         {
             {"Intensité de la patine", 0.0f, 1.0f, 0.45f},
             {"Taille des plages", 0.25f, 3.0f, 1.0f},
             {"Touches claires", 0.0f, 1.0f, 0.42f},
             {"Touches sombres", 0.0f, 1.0f, 0.32f},
             {"Variation de teinte", 0.0f, 1.0f, 0.22f},
             {"Netteté des touches", 0.0f, 1.0f, 0.45f},
             {"Traces de pinceau", 0.0f, 1.0f, 0.15f},
             {"Direction du pinceau", -90.0f, 90.0f, -12.0f},
             {"Grain fin", 0.0f, 1.0f, 0.03f},
             {"Préserver les contours", 0.0f, 1.0f, 1.0f},
         }},
        {RuleKind::Relief,
         "Relief",
         {
             {"Hauteur", 0.0f, 1.0f, 0.65f},
             {"Biseau (cellules)", 0.0f, 0.5f, 0.18f},
             {"Profondeur des joints", 0.0f, 1.0f, 0.45f},
             {"Variation de hauteur", 0.0f, 1.0f, 0.32f},
             {"Variation du biseau", 0.0f, 1.0f, 0.72f},
             {"Ondulation des bords", 0.0f, 1.0f, 0.7f},
             {"Échelle des ondulations", 0.25f, 4.0f, 1.4f},
             {"Bombé", 0.0f, 1.0f, 0.25f},
             {"Inclinaison des blocs", 0.0f, 1.0f, 0.25f},
             {"Profil du biseau", 0.25f, 4.0f, 1.2f},
             {"Arêtes usées", 0.0f, 1.0f, 0.45f},
             {"Cassures localisées", 0.0f, 1.0f, 0.4f},
         }},
        {RuleKind::Chipping,
         "Éclats et cassures",
         {
             {"Fréquence des éclats", 0.0f, 1.0f, 0.48f},
             {"Taille (cellules)", 0.04f, 0.6f, 0.24f},
             {"Profondeur", 0.0f, 1.0f, 0.38f},
             {"Creux de surface", 0.0f, 1.0f, 0.12f},
             {"Dureté des cassures", 0.25f, 4.0f, 1.3f},
         }},
        {RuleKind::MicroSurface,
         "Micro-aspérités",
         {
             {"Intensité du microrelief", 0.0f, 1.0f, 0.45f},
             {"Taille (cellules)", 0.03f, 0.3f, 0.085f},
             {"Densité", 0.0f, 1.0f, 0.5f},
             {"Profondeur du relief", 0.0f, 0.08f, 0.022f},
             {"Micro-creux", 0.0f, 1.0f, 0.8f},
             {"Grains en relief", 0.0f, 1.0f, 0.25f},
             {"Rugosité fine", 0.0f, 1.0f, 0.18f},
             {"Préserver les bords", 0.0f, 1.0f, 1.0f},
             {"Usure groupée", 0.0f, 1.0f, 0.7f},
             {"Échelle de l'usure", 0.25f, 4.0f, 1.2f},
         }},
        {RuleKind::LightData,
         "Données de lumière",
         {
             {"Force des normales", 0.0f, 4.0f, 1.4f},
             {"Occlusion", 0.0f, 1.0f, 0.7f},
         }},
        {RuleKind::Lighting,
         "Éclairage",
         {
             {"Azimut (degrés)", -360.0f, 360.0f, 225.0f},
             {"Élévation (degrés)", 1.0f, 90.0f, 48.0f},
             {"Intensité", 0.0f, 2.0f, 0.95f},
             {"Ambiante", 0.0f, 1.0f, 0.32f},
         }},
        {RuleKind::PointLighting,
         "Lumière ponctuelle",
         {
             {"Position X (cellules)", -10.0f, 30.0f, 10.0f},
             {"Position Y (cellules)", -10.0f, 30.0f, 7.0f},
             {"Hauteur de la source", -2.0f, 4.0f, 1.0f},
             {"Portée (cellules)", 0.5f, 30.0f, 9.0f},
             {"Intensité", 0.0f, 8.0f, 3.0f},
             {"Rouge", 0.0f, 1.0f, 1.0f},
             {"Vert", 0.0f, 1.0f, 0.045f},
             {"Bleu", 0.0f, 1.0f, 0.025f},
             {"Ombres", 0.0f, 1.0f, 0.85f},
             {"Décroissance", 0.5f, 4.0f, 2.0f},
             {"Reflets", 0.0f, 2.0f, 0.55f},
             {"Rugosité", 0.15f, 1.0f, 0.55f},
         }},
    };
}

// Copies the defaults in table order, so slot k of the rule matches parameter k of the entry. The
// identifier is taken as given, which leaves it to the caller to keep identifiers distinct within
// a material.
Rule ruleFromDefinition(RuleDefinition const& entry, int identifier) {
    Rule rule;
    rule.identifier = identifier;
    rule.kind = entry.kind;
    rule.enabled = true;
    rule.parameters.reserve(entry.parameters.size());
    for (Parameter const& parameter : entry.parameters) rule.parameters.push_back(parameter.defaultValue);
    return rule;
}

}  // namespace

// The reference points at a single table that is neither rebuilt nor changed after construction,
// so callers may hold on to references to its entries, as definition does when it returns one.
std::vector<RuleDefinition> const& ruleDefinitions() {
    // A function-local static: stone worker threads may race to the first call,
    // and the language makes them wait for one construction.
    static const std::vector<RuleDefinition> table = buildRuleDefinitions();
    return table;
}

// Searches by kind instead of indexing with the enum value, since the two orders differ: Edges has
// the value 1 but is the fourth entry. With a dozen entries the linear scan costs little.
RuleDefinition const& definition(RuleKind kind) {
    for (RuleDefinition const& entry : ruleDefinitions()) {
        if (entry.kind == kind) return entry;
    }
    // Reached when the value matches no entry, for instance an integer outside the enumerators
    // that was cast to RuleKind. There is no fallback entry, so callers handling outside data must
    // expect the exception.
    throw std::invalid_argument(kUnknownRuleKind);
}

// An unknown kind throws inside definition before a Rule is created, so the caller never receives
// one without parameters.
Rule makeRule(RuleKind kind, int identifier) { return ruleFromDefinition(definition(kind), identifier); }

// Works from the table directly, so an entry added there appears here without further change. The
// 12 rules fit within kMaxRulesPerMaterial, which is 16; the table may gain four entries before
// the default material exceeds that limit.
Material defaultMaterial() {
    Material material;
    material.identifier = "stone";
    material.displayName = "Pierre";
    int identifier = 1;
    // Table order becomes run order, and later rules build on earlier ones. MicroSurface, the
    // ninth, alters the height before LightData, the tenth, derives normals and occlusion from it;
    // Lighting, the eleventh, then reads both. PaintedSurface comes sixth, so its colours are
    // shaded along with the stone.
    for (RuleDefinition const& entry : ruleDefinitions()) {
        // Identifiers count from 1 by position and are unrelated to the enum value: StoneShapes
        // gets identifier 2 although its RuleKind is 11.
        material.rules.push_back(ruleFromDefinition(entry, identifier++));
    }
    return material;
}

}  // namespace material_lab
