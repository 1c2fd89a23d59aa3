// The effect programs' palette text, the rocket quad's data encoding, the
// smoke puffs' shapes and the explosion bursts, as plain values.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/explosion_instances.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/effects/smoke_trails.h"

// Checks the plain functions behind the projectile effects: each test passes fixed input and
// compares the text, bytes or quads that come back. CountOf and Evaluate read the generated GLSL
// as a string, so no shader has to be compiled. Burst and SameQuad serve the explosion tests,
// building quads from one fixed state and comparing them field by field. The tests share no
// objects, but the locale test changes LC_NUMERIC and LOCPATH for the whole process and has to put
// them back before it ends.
extern char** environ;

namespace projectile_effects_test {
namespace {

using infra::render_internal::WithCosmeticPalette;

// The marker stands after the #version line because GLSL lets only comments and white space
// precede that directive, and the palette's functions take the marker's place.
constexpr const char* kMarked = "#version 330\n// ZELMORAN_COLORWAY_PALETTE\nvoid main() {}\n";

// Matches are counted without overlap, since each search resumes after the whole of the last
// match. The part must not be empty: the position would then never advance and the loop would not
// end.
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// What the generated GLSL function returns for an id, read from its text:
// the first line whose threshold exceeds the id, else the closing default.
std::string Evaluate(const std::string& text, const std::string& function, float id) {
    // An absent function makes find return npos, and substr then throws std::out_of_range, so a
    // missing name fails the test instead of yielding a colour.
    std::istringstream lines(text.substr(text.find("vec3 " + function + "(float id) {\n")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.rfind("if(id<", 0) != 0) return line.substr(line.find("vec3("));
        // Character 6 is the first after "if(id<", and std::stof stops at the bracket. For id 5
        // the thresholds 0.5 to 4.5 are passed over and 5.5 is the first above it, so the sixth
        // colour is returned. std::stof follows LC_NUMERIC: under a comma locale 5.500000 would
        // read as 5 and id 5 would get the next colour, so call this only with a decimal point in
        // force.
        if (id < std::stof(line.substr(6))) return line.substr(line.find("vec3("));
    }
    return "";
}

// A locale whose decimal point is a comma: an installed one, else one
// compiled from the system's locale sources into a private folder.
bool UseCommaLocale(const std::filesystem::path& folder) {
    // setlocale returns null and leaves the locale as it was when a name is not installed, so the
    // names can be tried in turn. The first success is already in force for the whole process.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
    }
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return false;
    const std::string out = (folder / "de_DE.UTF-8").string();
    char tool[] = "localedef";
    char i[] = "-i";
    char source[] = "de_DE";
    char f[] = "-f";
    char charmap[] = "UTF-8";
    // posix_spawnp wants mutable char pointers ended by a null, hence the local arrays and the
    // const_cast. The output path contains a slash, which makes localedef write to that folder
    // instead of the system's archive.
    char* argv[] = {tool, i, source, f, charmap, const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    // A nonzero result means the tool could not be started. A tool that starts and then fails
    // shows up only in the last setlocale, which finds nothing to load.
    if (posix_spawnp(&pid, tool, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // glibc searches LOCPATH for locales, so it has to be set before the new one is asked for. It
    // stays set on return, and the caller removes it.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(EffectShaders, ThePaletteReplacesOnlyTheFirstMarker) {
    const std::string plain = "void main() {}\n";
    EXPECT_EQ(WithCosmeticPalette(plain.c_str()), plain);

    const std::string twice = std::string(kMarked) + "// ZELMORAN_COLORWAY_PALETTE\n";
    const std::string text = WithCosmeticPalette(twice.c_str());
    EXPECT_EQ(CountOf(text, "// ZELMORAN_COLORWAY_PALETTE"), 1);
    // The marker with its newline is 29 characters long, so a last match at size - 29 means the
    // surviving marker is the one at the very end and the first was replaced.
    EXPECT_EQ(text.rfind("// ZELMORAN_COLORWAY_PALETTE\n"), text.size() - 29);
    EXPECT_EQ(text.find("#version 330\nvec3 cosmeticAccent(float id) {\nif(id<0.500000)return vec3(47.0,233.0,243.0)/255.0;\n"), 0u);
}

TEST(EffectShaders, ThePaletteHoldsThreeFunctionsOfSixteenColoursEach) {
    const std::string text = WithCosmeticPalette(kMarked);
    EXPECT_EQ(CountOf(text, "if(id<"), 48);
    // The "if(id<" in front keeps 1.500000 from also matching inside 11.500000. Thresholds lie
    // halfway between whole ids, so a small error in a float id does not change its colour.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(CountOf(text, "if(id<" + std::to_string(j) + ".500000)return"), 3) << j;
    EXPECT_EQ(CountOf(text, "return vec3(47.0,233.0,243.0)/255.0;\n}\n"), 3);
    EXPECT_LT(text.find("vec3 cosmeticAccent("), text.find("vec3 cosmeticArmor("));
    EXPECT_LT(text.find("vec3 cosmeticArmor("), text.find("vec3 cosmeticMetal("));
    // The three functions follow each other with nothing between them.
    EXPECT_NE(text.find("}\nvec3 cosmeticArmor("), std::string::npos);
    EXPECT_NE(text.find("}\nvec3 cosmeticMetal("), std::string::npos);

    EXPECT_EQ(Evaluate(text, "cosmeticArmor", 5.0f), "vec3(187.0,151.0,146.0)/255.0;");
    EXPECT_EQ(Evaluate(text, "cosmeticAccent", 1.0f), "vec3(255.0,180.0,46.0)/255.0;");
    EXPECT_EQ(Evaluate(text, "cosmeticMetal", 15.0f), "vec3(203.0,215.0,225.0)/255.0;");
    // Id 40 is above the last threshold, 15.5, so the scan reaches the closing default, the same
    // colour that cosmeticAccent gives id 0.
    EXPECT_EQ(Evaluate(text, "cosmeticMetal", 40.0f), "vec3(47.0,233.0,243.0)/255.0;");
}

TEST(EffectShaders, ThePaletteTextIsTheSameInACommaDecimalLocale) {
    // Taken before the locale changes, so this is the text written with decimal points.
    const std::string expected = WithCosmeticPalette(kMarked);
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zm_comma_locale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const bool comma = UseCommaLocale(folder);
    if (comma) {
        // The std::string on the right makes this compare characters; two char pointers would
        // compare addresses.
        EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
        EXPECT_EQ(WithCosmeticPalette(kMarked), expected);
    }
    // The clean-up comes before the skip because GTEST_SKIP returns from the test at once. The
    // checks above are EXPECT, not ASSERT, so a failure there still reaches these lines.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
    if (!comma) GTEST_SKIP() << "no comma-decimal locale on this machine";
}

TEST(Rockets, TheQuadCarriesPhaseSpeedsAndHeadingAsItsColour) {
    struct Case {
        uint32_t id;
        core::Vec2 velocity, direction;
        Color expected;
    };
    // Red fits id mod 31 scaled by 255/30 and cut to a whole number: 30 gives 255, 31 wraps to 0,
    // 15 gives 127. Green and blue hold the speed along and across the heading, with 0 at 128 and
    // 1000 units at the end of the range, so 2500 is held at 255 and 500 sideways gives 191. Alpha
    // holds the heading angle over pi on the same scale: a quarter turn is 191, a half turn 255.
    const Case cases[] = {
        {0, {0.0f, 0.0f}, {1.0f, 0.0f}, {0, 128, 128, 128}},
        {30, {1000.0f, 0.0f}, {1.0f, 0.0f}, {255, 255, 128, 128}},
        {31, {-1000.0f, 0.0f}, {1.0f, 0.0f}, {0, 0, 128, 128}},
        {15, {2500.0f, 0.0f}, {1.0f, 0.0f}, {127, 255, 128, 128}},
        {1, {0.0f, 500.0f}, {1.0f, 0.0f}, {8, 128, 191, 128}},  // sideways, to the rocket's right
        {0, {0.0f, 0.0f}, {-1.0f, 0.0f}, {0, 128, 128, 255}},
        {0, {0.0f, 0.0f}, {0.0f, 1.0f}, {0, 128, 128, 191}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Color got = infra::render_internal::EncodeRocketQuad(c.id, c.velocity, c.direction);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST(Rockets, AProjectileIsDrawnAlongItsMatchingHeadingElseItsFlight) {
    infra::render_internal::RocketVisualState visual;
    visual.angle = 1.5707964f;
    visual.serial = 4;
    visual.owner = 2;
    visual.valid = true;
    // Owner 2 and serial 4 match the visual, whose angle of a quarter turn points along +y, while
    // the velocity points along -x. The result therefore tells which of the two was used.
    core::ProjectileSnapshot p{{0.0f, 0.0f}, {-300.0f, 0.0f}, 1.0f, 2, true, 4};
    EXPECT_NEAR(infra::render_internal::ProjectileDirection(p, visual).y, 1.0f, 1e-6f);
    p.serial = 5;
    EXPECT_EQ(infra::render_internal::ProjectileDirection(p, visual).x, -1.0f);
    // This speed, about 0.007, is too low to give a direction. Normalising it would yield x =
    // 0.707; the expected 1 is the fallback heading along +x.
    p.velocity = {0.005f, 0.005f};
    EXPECT_EQ(infra::render_internal::ProjectileDirection(p, visual).x, 1.0f);
}

TEST(SmokeTrails, APuffsShapeComesFromItsPlaceAndItsAgeFromItsLife) {
    using infra::render_internal::ShapeSmokePuff;
    const auto fresh = ShapeSmokePuff(100.3f, 50.7f, 0.22f, 0);
    const auto again = ShapeSmokePuff(100.3f, 50.7f, 0.22f, 0);
    EXPECT_EQ(fresh.hash, again.hash);
    EXPECT_EQ(fresh.width, again.width);
    EXPECT_EQ(fresh.age, 0.0f);
    // Base size 7: 7 x 0.82..1.18, then x 2.8..3.8 wide and x 1.7..2.2 high.
    EXPECT_GE(fresh.width, 7.0f * 0.82f * 2.8f);
    EXPECT_LE(fresh.width, 7.0f * 1.18f * 3.8f);
    const auto old = ShapeSmokePuff(100.3f, 50.7f, 0.011f, 0);
    // A fresh puff has 0.22 s of life, so with 0.011 s left its age is 1 - 0.011 / 0.22 = 0.95.
    EXPECT_NEAR(old.age, 0.95f, 1e-5f);
    // The base size grows from 7 by 13 times the age: 7 + 13 x 0.95 = 19.35. Both puffs share one
    // place and so one set of random factors, which cancel in the ratio.
    EXPECT_NEAR(old.width / fresh.width, 19.35f / 7.0f, 1e-4f);
    EXPECT_NE(ShapeSmokePuff(100.3f, 50.7f, 0.22f, 1).hash, fresh.hash);       // another trail slot
    // In sixteenths, 100.3 is 1604.8 and 100.31 is 1604.96, the same cell; adding 0.0625 moves on
    // by exactly one cell.
    EXPECT_EQ(ShapeSmokePuff(100.31f, 50.7f, 0.22f, 0).hash, fresh.hash);      // the same 1/16-unit cell
    EXPECT_NE(ShapeSmokePuff(100.3f + 0.0625f, 50.7f, 0.22f, 0).hash, fresh.hash);
    EXPECT_EQ(ShapeSmokePuff(100.3f, 50.7f, 0.3f, 0).age, 0.0f);  // more life than a fresh sample
}

// The view reaches 1000 units to the left and right of the burst and 500 above and below, which
// leaves its quads room to spread. A zero openSide stands for a burst with no surface beside it.
std::vector<infra::render_internal::ExplosionQuad> Burst(core::Vec2 openSide, float age, int budget,
                                                          float seed = 12.36f) {
    infra::render_internal::ExplosionRenderState e;
    e.position = {1000.0f, 500.0f};
    e.openSide = openSide;
    e.age = age;
    e.active = true;
    e.seed = seed;
    e.colorway = 4;
    std::vector<infra::render_internal::ExplosionQuad> quads;
    infra::render_internal::BuildExplosionQuads(e, budget, Rectangle{0.0f, 0.0f, 2000.0f, 1000.0f}, quads);
    return quads;
}

// Floats are compared exactly because equal inputs go through the same arithmetic. Of the colour
// only red and alpha are compared.
bool SameQuad(const infra::render_internal::ExplosionQuad& a, const infra::render_internal::ExplosionQuad& b) {
    return a.particle == b.particle && a.shape == b.shape && a.centre == b.centre && a.width == b.width &&
           a.height == b.height && a.rotation == b.rotation && a.color.r == b.color.r && a.color.a == b.color.a;
}

TEST(Explosions, TheSameSeedAndAgeGiveTheSameBurst) {
    const auto a = Burst({}, 0.2f, 128);
    const auto b = Burst({}, 0.2f, 128);
    // ASSERT stops the test here, since the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 60u);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameQuad(a[i], b[i])) << i;
    const auto other = Burst({}, 0.2f, 128, 13.0f);
    // Index 0 is the flash, so index 1 is the first quad that belongs to a particle and can show
    // the effect of the seed.
    EXPECT_FALSE(SameQuad(a[1], other[1]));
}

TEST(Explosions, ABurstOffAFloorThrowsNothingDownward) {
    int below = 0;
    for (const float age : {0.05f, 0.2f, 0.6f, 1.0f}) {
        for (const auto& q : Burst({0.0f, -12.0f}, age, 128)) {
            // Y grows downward, so the floor's open side is -12 and "not below" means y at most
            // 500. The flash has particle -1 and is left out, as it is not thrown.
            if (q.particle >= 0) { EXPECT_LE(q.centre.y, 500.0f + 1e-3f) << q.particle; }
        }
        for (const auto& q : Burst({}, age, 128)) below += q.centre.y > 500.5f ? 1 : 0;
    }
    EXPECT_GT(below, 20);  // without a surface they fly every way
    // Off a wall facing +x, nothing flies into the wall.
    for (const auto& q : Burst({12.0f, 0.0f}, 0.3f, 128)) {
        if (q.particle >= 0) { EXPECT_GE(q.centre.x, 1000.0f - 1e-3f) << q.particle; }
    }
}

TEST(Explosions, AReducedBurstIsAnEvenSubsetOfTheFullOne) {
    const auto full = Burst({}, 0.1f, 128);
    const auto reduced = Burst({}, 0.1f, 24);
    ASSERT_FALSE(reduced.empty());
    EXPECT_TRUE(SameQuad(full.front(), reduced.front()));  // the same flash
    EXPECT_EQ(reduced.front().particle, -1);
    for (const auto& q : reduced) {
        // A particle keeps its index and looks the same whatever the budget, so each reduced quad
        // must have an exact twin in the full burst.
        EXPECT_TRUE(std::any_of(full.begin(), full.end(), [&q](const auto& f) { return SameQuad(f, q); })) << q.particle;
    }
    std::vector<int> indices;
    for (const auto& q : Burst({}, 0.1f, 24)) indices.push_back(q.particle);
    // floor(k x 128 / 24): 0, 5, 10, 16, 21, ... (the fast sparks all live at 0.1 s).
    for (int i : {5, 10, 16, 21, 74}) EXPECT_NE(std::find(indices.begin(), indices.end(), i), indices.end()) << i;
    // Index 1 lies between the picks 0 and 5. Taking simply the first 24 particles would include
    // it and miss 74, which is the pick for k = 14.
    EXPECT_EQ(std::find(indices.begin(), indices.end(), 1), indices.end());
}

TEST(Explosions, TheFlashFadesByAgeAndTheBurstEndsAtItsLife) {
    struct Case {
        float age;
        bool flash;
        bool particles;
        float size;  // half the flash quad
    };
    // A size of 0 means the width is not checked. At 0.09 s the half size is 4 + 9 x 0.6976763 =
    // 10.28, so the quad is about 20.56 wide. The negative age stands for a burst that has not
    // begun and draws nothing.
    for (const Case c : {Case{0.0f, true, false, 4.0f}, Case{0.09f, true, true, 4.0f + 9.0f * 0.6976763f},
                         Case{0.3f, true, true, 0.0f}, Case{0.36f, false, true, 0.0f}, Case{0.38f, false, true, 0.0f},
                         Case{0.9f, false, true, 0.0f}, Case{1.35f, false, false, 0.0f}, Case{-0.1f, false, false, 0.0f}}) {
        SCOPED_TRACE(c.age);
        const auto quads = Burst({}, c.age, 128);
        const bool flash = !quads.empty() && quads.front().particle == -1;
        EXPECT_EQ(flash, c.flash);
        // The flash comes first when present, so particles exist only if the list is longer than
        // one with it, or not empty without it.
        EXPECT_EQ(quads.size() > (flash ? 1u : 0u), c.particles);
        if (flash && c.size > 0.0f) { EXPECT_NEAR(quads.front().width, 2.0f * c.size, 1e-3f); }
        if (flash) { EXPECT_EQ(quads.front().shape, infra::render_internal::kFlash); }
    }
    // Fresh: the flash in the owner's colour eased a third towards white at 0.82 x 235.
    const auto fresh = Burst({}, 0.0f, 128);
    // 0.82 x 235 is 192.7, and the fraction is dropped. Red is already 255, so easing towards
    // white leaves it there.
    EXPECT_EQ(fresh.front().color.a, 192);
    EXPECT_EQ(fresh.front().color.r, 255);
    EXPECT_EQ(fresh.front().color.g, 125);
}

}  // namespace
}  // namespace projectile_effects_test
