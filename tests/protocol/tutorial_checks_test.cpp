/*
 * Checks the validation of tutorial definitions and maps, and the opening and closing of gate
 * shapes. The helpers build one valid walking chapter and one gate chapter, and the tests alter a
 * copy and compare the resulting error text. Definition rules need no map, map rules place single
 * tiles at the chapter's points, and gate rules use a map made of vector shapes. ValidateMap runs
 * the definition rules first, so a map test needs a valid definition to reach its own error.
 */
#include "application/tutorial/checks.h"

#include <gtest/gtest.h>

#include <string>

#include "application/i18n.h"
#include "core/map_shape.h"
#include "core/tile_type.h"

namespace {

using application::tutorial::Chapter;
using application::tutorial::Definition;

// A plain walking chapter on open ground in the top-left of a tile map.
Chapter WalkChapter() {
    // The points lie along y = 100 in an order the rules depend on: checkpoint 100, entrance 150,
    // target 200, equipment 250, zone A from 300 to 350, exit 400. The checkpoint must stay left
    // of the entrance and the exit beyond the right edge of zone A. Moving a point also shifts the
    // tile it falls in, and MapRules names those tiles by index.
    Chapter c;
    c.title = "First steps";
    c.text = "Walk to the right.";
    c.checkpoint = {100.0f, 100.0f};
    c.target = {200.0f, 100.0f};
    c.zoneA = {300.0f, 50.0f, 350.0f, 150.0f};
    c.zoneB = {0.0f, 0.0f, 0.0f, 0.0f};
    c.objectives = 1;
    c.entrance = {150.0f, 100.0f};
    c.exit = {400.0f, 100.0f};
    c.equipmentPosition = {250.0f, 100.0f};
    c.auxPoint = {120.0f, 60.0f};
    c.region = {0.0f, 0.0f, 1000.0f, 1000.0f};
    return c;
}

// A rocket-jump chapter whose exit gate has the flags 0xF0.
Chapter GateChapter() {
    Chapter c = WalkChapter();
    c.kind = 3;
    // The flags select which gate shapes belong to this chapter. Zero means no gate and is refused
    // for this kind.
    c.gateFlags = 0xF0;
    c.duration = 200.0f;
    // 512 is bit 9, the record objective that goes with kind 3. Kind 4 needs bit 10 instead.
    c.objectives = 512;
    c.startEquipment = application::tutorial::kEquipmentWeapon;
    // The arena has to lie inside the region, which ends at 1000 on both axes.
    c.arena = {50.0f, 50.0f, 500.0f, 500.0f};
    return c;
}

// Each chapter gets the same content, so a test can alter any one of them without disturbing a
// relation between chapters.
Definition ValidDefinition() {
    Definition d;
    d.mapPath = "maps/tutorial.zmmap";
    for (Chapter& c : d.chapters) c = WalkChapter();
    return d;
}

// Folds the verdict and the error into one string, so a table row needs a single expected value
// for success and failure alike.
std::string Check(const Definition& d) {
    std::string error;
    if (application::tutorial::ValidateDefinition(d, error)) return "ok";
    return error;
}

// The first text covers values wrong on their own, such as lengths, masks and coordinate ranges.
// The second covers how values fit together: point order, equipment, kind, region and gate. Both
// groups are checked for one chapter before the next chapter is looked at.
const char* const kData = "Invalid tutorial chapter data.";
const char* const kPath = "Invalid tutorial chapter entrance, exit or equipment.";

TEST(TutorialChecks, DefinitionRules) {
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits
        // its own fresh definition.
        void (*change)(Definition&);
        const char* expected;
    };
    // Limits are probed at or just past the edge: a path of 511 bytes passes and 512 fails, and
    // objectives must be a non-zero mask below 2048. Equipment rules look at starting equipment
    // and pick-ups together, so a skill counts as available from either source.
    const Case cases[] = {
        {"valid", [](Definition&) {}, "ok"},
        {"map path 511 bytes", [](Definition& d) { d.mapPath = std::string(511, 'm'); }, "ok"},
        {"map path 512 bytes", [](Definition& d) { d.mapPath = std::string(512, 'm'); },
         "The tutorial map path is invalid."},
        {"empty map path", [](Definition& d) { d.mapPath.clear(); },
         "The tutorial map path is invalid."},
        {"objectives 0", [](Definition& d) { d.chapters[2].objectives = 0; }, kData},
        {"objectives 2048", [](Definition& d) { d.chapters[2].objectives = 2048; }, kData},
        {"title 81 bytes", [](Definition& d) { d.chapters[0].title = std::string(81, 't'); },
         kData},
        {"empty text", [](Definition& d) { d.chapters[0].text.clear(); }, kData},
        {"hint 401 bytes",
         [](Definition& d) { d.chapters[0].secondaryText = std::string(401, 'h'); }, kData},
        {"zone inverted", [](Definition& d) { d.chapters[4].zoneB = {10, 0, 5, 0}; }, kData},
        {"target beyond range", [](Definition& d) { d.chapters[4].target.y = 100001.0f; }, kData},
        {"checkpoint at the entrance x",
         [](Definition& d) { d.chapters[1].checkpoint.x = d.chapters[1].entrance.x; }, kPath},
        {"exit within the exit zone", [](Definition& d) { d.chapters[1].exit.x = 350.0f; }, kPath},
        // A bad entrance in an early chapter is reported before bad data in a later one.
        {"path error first",
         [](Definition& d) {
             d.chapters[0].checkpoint.x = d.chapters[0].entrance.x;
             d.chapters[1].objectives = 0;
         },
         kPath},
        {"double jump without air jump", [](Definition& d) { d.chapters[0].objectives = 8; },
         kPath},
        {"double jump with air jump pick-up",
         [](Definition& d) {
             d.chapters[0].objectives = 8;
             // Bit 0 of the equipment is the air jump. Offering it as a pick-up is enough to allow
             // the double jump objective, bit 3.
             d.chapters[0].equipmentPickup = 1;
         },
         "ok"},
        {"equipment union above 7",
         [](Definition& d) {
             d.chapters[0].equipmentPickup = 4;
             // 4 | 8 is 12, above the largest valid mask of 7.
             d.chapters[0].startEquipment = 8;
         },
         kPath},
        {"kind 5", [](Definition& d) { d.chapters[0].kind = 5; }, kPath},
        {"swing without repetitions",
         [](Definition& d) {
             d.chapters[0].kind = 2;
             // The hook, bit 1, is present here, so only the missing repetitions can cause the
             // refusal. The next case turns this round.
             d.chapters[0].startEquipment = 2;
         },
         kPath},
        {"swing without hook",
         [](Definition& d) {
             d.chapters[0].kind = 2;
             d.chapters[0].repetitions = 3;
         },
         kPath},
        {"swing with hook pick-up",
         [](Definition& d) {
             d.chapters[0].kind = 2;
             d.chapters[0].repetitions = 3;
             d.chapters[0].equipmentPickup = 2;
         },
         "ok"},
        {"checkpoint outside region",
         [](Definition& d) { d.chapters[0].region.minX = 101.0f; }, kPath},
        {"region without height", [](Definition& d) { d.chapters[0].region.maxY = 0.0f; }, kPath},
        {"pit range inverted", [](Definition& d) { d.chapters[0].rangeHigh = 700.0f; }, kPath},
        {"height above 10000", [](Definition& d) { d.chapters[0].duration = 10001.0f; }, kPath},
        {"gate chapter", [](Definition& d) { d.chapters[3] = GateChapter(); }, "ok"},
        {"gate arena pokes out of region",
         [](Definition& d) {
             d.chapters[3] = GateChapter();
             // One unit past the region's right edge of 1000.
             d.chapters[3].arena.maxX = 1001.0f;
         },
         kPath},
        {"gate chapter without gate",
         [](Definition& d) {
             d.chapters[3] = GateChapter();
             d.chapters[3].gateFlags = 0;
         },
         kPath},
        {"gate chapter without record objective",
         [](Definition& d) {
             d.chapters[3] = GateChapter();
             d.chapters[3].kind = 4;  // needs bit 10, holds bit 9
         },
         kPath},
    };
    for (const Case& c : cases) {
        // Rebuilt for each row, so an edit cannot leak into the next one.
        Definition d = ValidDefinition();
        c.change(d);
        EXPECT_EQ(Check(d), c.expected) << c.label;
    }
}

std::string CheckMap(const Definition& d, const core::GameMap& map) {
    std::string error;
    if (application::tutorial::ValidateMap(d, map, error)) return "ok";
    return error;
}

TEST(TutorialChecks, MapRules) {
    const Definition valid = ValidDefinition();
    core::GameMap open;
    EXPECT_EQ(CheckMap(valid, open), "ok");

    core::GameMap deathUnderCheckpoint;
    // Tiles are 32 units wide, so tile 3 covers 96 up to 128 on both axes and holds the
    // checkpoint.
    ASSERT_TRUE(deathUnderCheckpoint.SetTile(3, 3, core::TileType::Death, 0));  // (100, 100)
    EXPECT_EQ(CheckMap(valid, deathUnderCheckpoint), "A tutorial checkpoint is blocked or unsafe.");

    // A wall at the target matters only for the objectives that involve it.
    core::GameMap wallAtTarget;
    ASSERT_TRUE(wallAtTarget.SetTile(6, 3, core::TileType::Solid, 0));  // (200, 100)
    Definition d = valid;
    // Bit 5 does not involve the target, so the wall there is ignored. Bit 6 does, and the same
    // map is then refused.
    d.chapters[1].objectives = 32;
    EXPECT_EQ(CheckMap(d, wallAtTarget), "ok");
    d.chapters[1].objectives = 64;
    EXPECT_EQ(CheckMap(d, wallAtTarget), "A tutorial target is blocked or unsafe.");

    // The player-sized box reaches a wall the point itself misses.
    core::GameMap wallBesideExit;
    ASSERT_TRUE(wallBesideExit.SetTile(12, 3, core::TileType::Solid, 0));  // x 384..416
    d = valid;
    // The exit stays beyond zone A's edge at 350, so the definition remains valid. The point is 14
    // units short of the wall at 384, a gap the player's half width covers.
    d.chapters[0].exit.x = 370.0f;
    EXPECT_EQ(CheckMap(d, wallBesideExit),
              "The path into or out of a tutorial chapter is blocked.");

    core::GameMap wallAtEquipment;
    // A NoHook tile blocks the equipment just as a solid one would. Tile 7 spans x 224 to 256.
    ASSERT_TRUE(wallAtEquipment.SetTile(7, 3, core::TileType::NoHook, 0));  // (250, 100)
    d = valid;
    EXPECT_EQ(CheckMap(d, wallAtEquipment), "ok");  // no pick-up, nothing to check
    d.chapters[2].equipmentPickup = 1;
    EXPECT_EQ(CheckMap(d, wallAtEquipment), "The tutorial equipment is blocked or unsafe.");

    d = valid;
    // A default map holds no shape with the flags 0xF0, so there is nothing the chapter could
    // open.
    d.chapters[3] = GateChapter();
    EXPECT_EQ(CheckMap(d, open), "The tutorial exit gate is missing.");

    // The definition is checked first.
    d = valid;
    d.mapPath.clear();
    EXPECT_EQ(CheckMap(d, open), "The tutorial map path is invalid.");
}

// The static string keeps the returned pointer valid after the call, but the next call overwrites
// it, so the text must be copied before then.
const char* Bracket(const char* source) {
    static std::string shown;
    shown = std::string("[") + source + "]";
    return shown.c_str();
}

TEST(TutorialChecks, MessagesPassThroughTheTranslationHook) {
    namespace i18n = application::client::i18n;
    Definition d = ValidDefinition();
    d.mapPath.clear();
    i18n::detail::resolver = &Bracket;
    const std::string error = Check(d);
    // Reset before the comparison. The error is a std::string of its own, so it does not depend on
    // the hook or its buffer any more.
    i18n::detail::resolver = nullptr;
    EXPECT_EQ(error, "[The tutorial map path is invalid.]");
}

// Builds a rectangle 32 wide and 64 high with (x, y) as its top-left corner. PrepareShape has to
// succeed before the shape goes into a map. EXPECT is used because ASSERT cannot appear in a
// function that returns a value.
core::MapShape Box(float x, float y, uint8_t type, uint8_t flags) {
    core::MapShape shape;
    shape.type = type;
    shape.flags = flags;
    shape.points = {{x, y}, {x + 32, y}, {x + 32, y + 64}, {x, y + 64}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

core::GameMap GateMap() {
    core::GameMap map;
    map.tiles.clear();
    // With the tiles cleared, the map consists of its shapes alone.
    map.vectorMode = true;
    map.shapes.push_back(Box(0, 400, 1, 0));       // floor-like solid, not a gate
    map.shapes.push_back(Box(200, 100, 0, 0xF0));  // the chapter's gate, open
    map.shapes.push_back(Box(300, 100, 0, 0xF2));  // another chapter's gate, open
    map.shapes.push_back(Box(600, 100, 1, 0xF0));  // solid with gate flags: never touched
    // The shapes were pushed straight into the vector, so the map is told that its index no longer
    // matches them.
    map.indexDirty = true;
    return map;
}

// Among shapes with gate flags, type 0 is an open gate and type 2 a closed one, while type 1 is an
// ordinary solid and stays as it is. ApplyChapterGeometry returns true only when it changed a
// shape. A repeated call returns false and leaves the revision alone, so it can be called again
// without marking the map as changed.
TEST(TutorialChecks, GateGeometry) {
    application::tutorial::State state;
    core::GameMap map = GateMap();

    // Outside a gate exercise every gate piece closes, once.
    Chapter walk = WalkChapter();
    EXPECT_TRUE(application::tutorial::ApplyChapterGeometry(map, walk, state));
    EXPECT_EQ(map.shapes[1].type, 2);
    EXPECT_EQ(map.shapes[2].type, 2);
    EXPECT_EQ(map.shapes[3].type, 1);
    EXPECT_EQ(map.shapes[0].type, 1);
    const uint32_t revision = map.revision;
    EXPECT_FALSE(application::tutorial::ApplyChapterGeometry(map, walk, state));
    EXPECT_EQ(map.revision, revision);

    // In a gate exercise the chapter's own gate follows the state.
    Chapter gate = GateChapter();
    state.gateOpen = true;
    EXPECT_TRUE(application::tutorial::ApplyChapterGeometry(map, gate, state));
    EXPECT_EQ(map.shapes[1].type, 0);
    // Only the gate with exactly this chapter's flags opens. The one with 0xF2 stays closed.
    EXPECT_EQ(map.shapes[2].type, 2);
    // The probe sits at the centre of the gate, which spans x 200 to 232 and y 100 to 164.
    EXPECT_FALSE(map.TestBox({216.0f, 132.0f}, {8.0f, 8.0f}));  // the open gate lets players through
    state.gateOpen = false;
    EXPECT_TRUE(application::tutorial::ApplyChapterGeometry(map, gate, state));
    EXPECT_EQ(map.shapes[1].type, 2);
    EXPECT_TRUE(map.TestBox({216.0f, 132.0f}, {8.0f, 8.0f}));

    std::string error;
    Definition d = ValidDefinition();
    d.chapters[3] = GateChapter();
    // Validation asks for the gate shape to exist, not for it to be open. It is closed at this
    // point.
    EXPECT_TRUE(application::tutorial::ValidateMap(d, map, error)) << error;

    // A default tile map has no gate shapes, so even a gate chapter changes nothing.
    core::GameMap tiles;
    EXPECT_FALSE(application::tutorial::ApplyChapterGeometry(tiles, gate, state));
}

}  // namespace
