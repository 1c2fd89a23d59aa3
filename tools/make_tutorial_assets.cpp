// Writes the shipped tutorial course: the map "assets/tutorial/basics.zmmap"
// and its scenario "assets/tutorial/basics.zmtutorial", from one layout so
// the two always agree. Run from the repository root.
//
// Five rooms side by side between walls, one per chapter, as the chapters'
// pictures show them:
//   0 two gaps in the floor to jump over, 1 the jetpack to pick up before a
//   step up onto higher ground, which only the double jump climbs and which
//   goes on to the exit, 2 a beam to swing from with the hook over a gap,
//   3 and 4 a gate that opens once the robot has climbed high
//   enough with the launcher.
// Every gap's bottom kills, a little below the floor's top.
//
// The camera holds each room whole (a room is narrower than the view), so the
// guidance card stands over the middle of its room, where it is whole on the
// screen at every window size; in the first three rooms it stands above the
// highest the lesson's jumps reach, so it never hides the robot doing them.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "application/tutorial/definition.h"
#include "core/map_shape.h"
#include "core/tile_type.h"
#include "infra/maps/map_files.h"
#include "tools/arenas/arena_dressing.h"

namespace {

constexpr float kRoomPitch = 1280.0f;
constexpr float kWall = 40.0f;
constexpr float kRoomWidth = kRoomPitch - kWall;
constexpr float kCeilingBottom = 40.0f;
constexpr float kFloorTop = 1000.0f;
constexpr float kFloorBottom = 1064.0f;
constexpr float kStandY = 980.0f;  // a robot's centre just above the floor
constexpr int kRooms = 5;
constexpr int kWidthTiles = 202;
constexpr int kHeightTiles = 34;
constexpr uint8_t kGateFlags[2] = {0xF0, 0xF2};
// Room 0's gaps, from its left edge. The first is in front of where the
// robot starts (200): a standing jump clears it from up to 145 units before
// it, so from the start, and a running one from 410. The robot may go on a
// few steps by itself after its walk in (the inputs in flight), which the 100
// units before the edge allow for. A standing jump from the start lands about
// 480; the second gap, narrower, lies far enough on for a jump begun anywhere
// from there to its edge to clear it, so the jump needs no exact timing.
constexpr float kGapLeft = 300.0f;
constexpr float kGapRight = 420.0f;
constexpr float kSecondGapLeft = 1000.0f;
constexpr float kSecondGapRight = 1080.0f;
// The robot sinks half the floor's depth into a gap before it dies.
constexpr float kPitDeathTop = 1032.0f;
// Room 1's step, from the room's left edge, up to the room's right wall: one
// jump lifts the robot's feet about 180 units, the double jump about 330.
constexpr float kStepLeft = 560.0f;
constexpr float kStepTop = kFloorTop - 200.0f;
// Room 2's beam and the gap under it. The hook's 350 lies before the gap,
// which is wider than one running jump carries the robot (about 530 units);
// the exit line stands past it, and counts only once the robot has hooked on
// twice.
constexpr float kBeamLeft = 300.0f;
constexpr float kBeamRight = 1000.0f;
constexpr float kBeamTop = 640.0f;
constexpr float kBeamBottom = 680.0f;
constexpr float kSwingGapLeft = 400.0f;
constexpr float kSwingGapRight = 1000.0f;
// Where the guidance card stands, above the floor: over the lessons' jumps in
// rooms 0 to 2; lower in rooms 3 and 4, whose taller card would not fit above
// the robot on the smallest window otherwise (the record's climb goes through
// it anyway).
constexpr float kCardOverJumps = 380.0f;
constexpr float kCardOverLaunches = 160.0f;

core::MapShape Box(float minX, float minY, float maxX, float maxY, core::TileType type, uint8_t flags = 0) {
    core::MapShape shape;
    shape.type = static_cast<uint8_t>(type);
    shape.flags = flags;
    shape.points = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    return shape;
}

float RoomLeft(int room) { return static_cast<float>(room) * kRoomPitch + kWall; }

bool BuildMap(application::MapDocument& doc) {
    doc.map.width = kWidthTiles;
    doc.map.height = kHeightTiles;
    doc.map.tiles.assign(static_cast<size_t>(kWidthTiles) * kHeightTiles, core::MapTile{});
    if (!doc.map.ConvertToVector()) return false;
    const float right = static_cast<float>(kRooms) * kRoomPitch + kWall;
    std::vector<core::MapShape> shapes;
    shapes.push_back(Box(0, 0, right, kCeilingBottom, core::TileType::NoHook));
    // The floor, cut by the gaps, whose bottoms kill.
    const float gaps[][2] = {{RoomLeft(0) + kGapLeft, RoomLeft(0) + kGapRight},
                             {RoomLeft(0) + kSecondGapLeft, RoomLeft(0) + kSecondGapRight},
                             {RoomLeft(2) + kSwingGapLeft, RoomLeft(2) + kSwingGapRight}};
    float floorLeft = 0.0f;
    for (const auto& gap : gaps) {
        shapes.push_back(Box(floorLeft, kFloorTop, gap[0], kFloorBottom, core::TileType::Solid));
        shapes.push_back(Box(gap[0], kPitDeathTop, gap[1], kFloorBottom, core::TileType::Death));
        floorLeft = gap[1];
    }
    shapes.push_back(Box(floorLeft, kFloorTop, right, kFloorBottom, core::TileType::Solid));
    for (int i = 0; i <= kRooms; ++i) {
        const float x = static_cast<float>(i) * kRoomPitch;
        shapes.push_back(Box(x, kCeilingBottom, x + kWall, kFloorTop, core::TileType::NoHook));
    }
    const float spawnX = RoomLeft(0) + 20.0f;
    shapes.push_back(Box(spawnX, kStandY - 32.0f, spawnX + 32.0f, kStandY, core::TileType::Spawn));
    // Room 1: a step that one jump does not climb, up to the higher ground
    // that goes on to the room's right wall.
    shapes.push_back(Box(RoomLeft(1) + kStepLeft, kStepTop, RoomLeft(2) - kWall, kFloorTop, core::TileType::Solid));
    // Room 2: a hookable beam over its gap.
    shapes.push_back(
        Box(RoomLeft(2) + kBeamLeft, kBeamTop, RoomLeft(2) + kBeamRight, kBeamBottom, core::TileType::Solid));
    // Rooms 3 and 4: the gates, closed until the record opens them.
    for (int g = 0; g < 2; ++g) {
        const float x = RoomLeft(3 + g) + 800;
        shapes.push_back(Box(x, kCeilingBottom, x + 40, kFloorTop, core::TileType::NoHook, kGateFlags[g]));
    }
    for (core::MapShape& shape : shapes) {
        if (!doc.AddShape(std::move(shape), {})) return false;
    }
    return true;
}

application::tutorial::Chapter BaseChapter(int room) {
    const float x = RoomLeft(room);
    application::tutorial::Chapter c;
    c.checkpoint = {x + 60, kStandY};
    c.entrance = {x + 200, kStandY};
    c.zoneA = {x + 900, kCeilingBottom, x + 1000, kFloorTop};
    c.exit = {x + 1100, kStandY};
    c.target = {x + 600, kStandY};
    c.auxPoint = {x + kRoomWidth * 0.5f, kStandY - kCardOverJumps};
    c.equipmentPosition = {x + 350, kStandY};
    c.rangeLow = 1100;
    c.rangeHigh = 1400;
    c.region = {x, kCeilingBottom, x + kRoomWidth, kFloorTop};
    return c;
}

application::tutorial::Definition BuildDefinition() {
    application::tutorial::Definition d;
    d.mapPath = "assets/tutorial/basics.zmmap";
    auto& c = d.chapters;

    c[0] = BaseChapter(0);
    c[0].title = "Premiers pas";
    c[0].text = "Avance avec {left} et {right}, saute par-dessus les trous avec {jump} et rejoins la sortie.";
    c[0].secondaryText = "Prends de l'elan et saute juste avant chaque trou.";
    c[0].objectives = 0x001 | 0x004 | 0x100;
    // The exit line past the second gap, and the way out just before the wall.
    c[0].zoneA = {RoomLeft(0) + 1120, kCeilingBottom, RoomLeft(0) + 1180, kFloorTop};
    c[0].exit.x = RoomLeft(0) + 1200;

    c[1] = BaseChapter(1);
    c[1].title = "Double saut";
    c[1].text = "Ramasse le jetpack. Cette marche est trop haute pour un seul saut : appuie une deuxieme fois sur {jump} en l'air.";
    c[1].secondaryText = "Le second saut part du sommet du premier.";
    c[1].objectives = 0x008 | 0x100;
    c[1].kind = 1;
    c[1].equipmentPickup = 1;
    // The way out is on the higher ground.
    c[1].exit.y = kStepTop - (kFloorTop - kStandY);

    c[2] = BaseChapter(2);
    c[2].title = "Le grappin";
    c[2].text = "Ramasse le grappin, vise la poutre et accroche-toi avec {hook} pour passer le trou. Lache, puis accroche-toi plus loin.";
    c[2].secondaryText = "Chaque prise doit etre plus a droite que la precedente.";
    c[2].objectives = 0x010 | 0x020 | 0x100;
    c[2].kind = 2;
    c[2].startEquipment = 1;
    c[2].equipmentPickup = 2;
    c[2].repetitions = 2;
    c[2].zoneB = {RoomLeft(2), kCeilingBottom, RoomLeft(2) + kRoomWidth, kFloorTop};
    // The exit line on the far side of the gap.
    c[2].zoneA = {RoomLeft(2) + 1040, kCeilingBottom, RoomLeft(2) + 1100, kFloorTop};
    c[2].exit.x = RoomLeft(2) + 1150;

    for (int k = 0; k < 2; ++k) {
        auto& r = c[3 + k];
        r = BaseChapter(3 + k);
        r.kind = static_cast<uint8_t>(3 + k);
        r.startEquipment = 1 | 4;
        r.gateFlags = kGateFlags[k];
        r.duration = 200;
        r.arena = {RoomLeft(3 + k) + 100, 500, RoomLeft(3 + k) + 700, kFloorTop};
        r.auxPoint.y = kStandY - kCardOverLaunches;
    }
    c[3].title = "Saut de roquette";
    c[3].text = "Saute puis tire sous tes pieds avec {fire} : l'explosion te propulse. Monte assez haut pour ouvrir la porte.";
    c[3].secondaryText = "Vise le sol juste apres le saut.";
    c[3].objectives = 0x200 | 0x100;
    c[4].title = "Double explosion";
    c[4].text = "Tire une grenade vers le ciel, puis une sous tes pieds quand elle retombe : les deux explosions ensemble t'envoient plus haut.";
    c[4].secondaryText = "La seconde grenade doit exploser presque en meme temps que la premiere.";
    c[4].objectives = 0x400 | 0x100;
    return d;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out.push_back('\\');
        out.push_back(ch);
    }
    return out + "\"";
}

std::string Number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

std::string Vec(core::Vec2 v) { return Number(v.x) + " " + Number(v.y); }
std::string Bounds(const core::MapBounds& b) {
    return Number(b.minX) + " " + Number(b.minY) + " " + Number(b.maxX) + " " + Number(b.maxY);
}

std::string WriteScenario(const application::tutorial::Definition& d) {
    std::string out = "ZMTUTORIAL 4 " + Quote(d.mapPath) + "\n";
    for (const auto& c : d.chapters) {
        out += "\n" + Quote(c.title) + "\n" + Quote(c.text) + "\n" + Quote(c.secondaryText) + "\n";
        out += Vec(c.checkpoint) + "  " + Bounds(c.zoneA) + "  " + Bounds(c.zoneB) + "  " + Vec(c.target) + "\n";
        out += std::to_string(c.objectives) + "\n";
        out += Vec(c.entrance) + "  " + Vec(c.exit) + "  " + Vec(c.equipmentPosition) + "  " + Vec(c.auxPoint) + "\n";
        out += std::to_string(c.equipmentPickup) + " " + std::to_string(c.kind) + " " +
               std::to_string(c.startEquipment) + " " + std::to_string(c.repetitions) + " " +
               std::to_string(c.gateFlags) + "\n";
        out += Number(c.duration) + " " + Number(c.rangeLow) + " " + Number(c.rangeHigh) + "  " + Bounds(c.region) +
               "  " + Bounds(c.arena) + "\n";
    }
    return out;
}

}  // namespace

int main() {
    application::MapDocument doc;
    if (!BuildMap(doc) || !zm_tools::DressTutorialCourse(doc)) {
        std::fputs("The tutorial map could not be built.\n", stderr);
        return 1;
    }
    const application::tutorial::Definition definition = BuildDefinition();
    if (!infra::SaveMapToFile(doc, definition.mapPath)) {
        std::fprintf(stderr, "Cannot write %s\n", definition.mapPath.c_str());
        return 1;
    }
    std::ofstream scenario("assets/tutorial/basics.zmtutorial", std::ios::binary | std::ios::trunc);
    scenario << WriteScenario(definition);
    if (!scenario.flush()) {
        std::fputs("Cannot write assets/tutorial/basics.zmtutorial\n", stderr);
        return 1;
    }
    return 0;
}
