/*
 * Imports map datafiles and checks the translated tiles or the refusal text. Most files are built
 * in memory: Datafile lays out a complete file from Layer descriptions, and a test imports it as
 * it is or first changes bytes at known offsets. Those offsets, in kSizes, PokeItemField and the
 * damage tests, follow Datafile's layout and must change with it. Other tests import by path, from
 * files written to a profile folder or from a folder of real maps, and skip the latter when that
 * folder is absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "infra/adapters/map_tools/ddnet_map.h"
#include "infra/maps/map_files.h"
#include "tests/build_paths.h"
#include "tests/map_tools/map_tools_fixture.h"

namespace {

using infra::adapters::ddnet::ImportDdnetMapBytes;

// A datafile written the way the format lays it out, to shape each case.
struct Layer {
  // The defaults describe a layer of 4 x 3 = 12 tiles that the importer takes as a game layer.
  // Clearing the flags or changing the type makes it one that is passed over.
  int width = 4;
  int height = 3;
  int flags = 1;
  int type = 2;
  std::vector<std::uint8_t> tiles;     // 4 bytes a tile
  std::vector<std::uint8_t> teleport;  // 2 bytes a tile; none when empty
  // 76 bytes are the 19 fields Datafile fills; 72 bytes leave out the last, the index of the
  // teleport block.
  int itemBytes = 76;
};

// Writes the lowest byte first on every machine, so 258 becomes 2, 1, 0, 0. The cast to unsigned
// makes a negative value shift as plain bits: -1 gives four 0xff bytes.
void PutInt(std::vector<std::uint8_t>& out, std::int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// An item is an 8-byte header, with the type in the upper 16 bits and the id in the lower ones,
// then a size that does not count the header, then the fields. The resize pads a short field list
// with zeros and cuts a long one, so 19 fields at 72 bytes lose the last.
std::vector<std::uint8_t> Item(int type, int id, std::vector<std::int32_t> fields, int bytes) {
  std::vector<std::uint8_t> item;
  PutInt(item, type << 16 | id);
  PutInt(item, bytes);
  fields.resize(static_cast<std::size_t>(bytes) / 4, 0);
  for (const std::int32_t field : fields) PutInt(item, field);
  return item;
}

// Groups of layers; the data blocks are the layers' tiles and teleport tiles in order.
std::vector<std::uint8_t> Datafile(const std::vector<std::vector<Layer>>& groups, int version = 4,
                                   const char* magic = "DATA") {
  std::vector<std::vector<std::uint8_t>> items;
  std::vector<std::vector<std::uint8_t>> blocks;
  // Runs on across groups, because a group names its layers by the index of its first one and a
  // count. With groups of two and one layers, the second group starts at 2.
  int layerIndex = 0;
  std::vector<std::vector<std::uint8_t>> layerItems;
  for (const auto& group : groups) {
    std::vector<std::int32_t> fields(7, 0);
    fields[5] = layerIndex;
    fields[6] = static_cast<std::int32_t>(group.size());
    // Only groups are in the list at this point, so its size serves as the group's id.
    items.push_back(Item(4, static_cast<int>(items.size()), fields, 28));
    for (const Layer& layer : group) {
      std::vector<std::int32_t> f(19, 0);
      f[1] = layer.type;
      f[4] = layer.width;
      f[5] = layer.height;
      f[6] = layer.flags;
      // The block's index has to be read before the push, which is what makes it valid.
      f[14] = static_cast<std::int32_t>(blocks.size());
      blocks.push_back(layer.tiles);
      // Minus one says there is no teleport block; zero would point at the first block.
      f[18] = -1;
      if (!layer.teleport.empty()) {
        f[18] = static_cast<std::int32_t>(blocks.size());
        blocks.push_back(layer.teleport);
      }
      layerItems.push_back(Item(5, layerIndex++, f, layer.itemBytes));
    }
  }
  // Taken before the layer items join the list, so it counts groups alone. The type table uses it
  // both as the number of groups and as the index of the first layer item.
  const int groupCount = static_cast<int>(items.size());
  for (auto& item : layerItems) items.push_back(std::move(item));

  std::vector<std::uint8_t> itemArea;
  std::vector<std::int32_t> itemOffsets;
  for (const auto& item : items) {
    // The offset is noted before the bytes are added and counts from the start of the item area,
    // not of the file.
    itemOffsets.push_back(static_cast<std::int32_t>(itemArea.size()));
    itemArea.insert(itemArea.end(), item.begin(), item.end());
  }
  std::vector<std::uint8_t> dataArea;
  std::vector<std::int32_t> dataOffsets;
  std::vector<std::int32_t> dataSizes;
  for (const auto& block : blocks) {
    dataOffsets.push_back(static_cast<std::int32_t>(dataArea.size()));
    // This is the unpacked size in both versions, while the offset beside it points at the stored,
    // possibly compressed, bytes.
    dataSizes.push_back(static_cast<std::int32_t>(block.size()));
    if (version == 4) {
      // compressBound gives the worst case for the buffer. compress then lowers size to the bytes
      // it really wrote, and just those are appended.
      uLongf size = compressBound(block.size());
      std::vector<std::uint8_t> packed(size);
      compress(packed.data(), &size, block.data(), block.size());
      dataArea.insert(dataArea.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    } else {
      dataArea.insert(dataArea.end(), block.begin(), block.end());
    }
  }
  // The magic and eight integers make a header of 36 bytes. The item count lands at byte 20, the
  // block count at 24, the item area's size at 28 and the data area's size at 32, where later
  // tests overwrite them.
  std::vector<std::uint8_t> file(magic, magic + 4);
  PutInt(file, version);
  PutInt(file, 0);
  PutInt(file, 0);
  PutInt(file, 2);
  PutInt(file, static_cast<std::int32_t>(items.size()));
  PutInt(file, static_cast<std::int32_t>(blocks.size()));
  PutInt(file, static_cast<std::int32_t>(itemArea.size()));
  PutInt(file, static_cast<std::int32_t>(dataArea.size()));
  // Each type entry is a type, the index of its first item and a count. One group with one layer
  // gives 4, 0, 1 and 5, 1, 1.
  for (const std::int32_t v : {4, 0, groupCount, 5, groupCount, static_cast<int>(layerItems.size())}) PutInt(file, v);
  for (const std::int32_t v : itemOffsets) PutInt(file, v);
  for (const std::int32_t v : dataOffsets) PutInt(file, v);
  // A version 3 file stores its blocks raw and has no size table, so its item area starts earlier.
  if (version == 4) {
    for (const std::int32_t v : dataSizes) PutInt(file, v);
  }
  file.insert(file.end(), itemArea.begin(), itemArea.end());
  file.insert(file.end(), dataArea.begin(), dataArea.end());
  return file;
}

// A tile's index is the first of its four bytes. The zero in the third byte means the tile is not
// repeated.
std::vector<std::uint8_t> Tiles(const std::vector<std::uint8_t>& indexes) {
  std::vector<std::uint8_t> tiles;
  for (const std::uint8_t index : indexes) tiles.insert(tiles.end(), {index, 0, 0, 0});
  return tiles;
}

Layer GameLayer() {
  Layer layer;
  layer.tiles = Tiles({1, 2, 3, 0, 192, 193, 194, 77, 1, 0, 0, 1});
  // Two bytes for each of the 12 tiles, the teleporter's number first and its kind second. Tiles 3
  // and 9 have game index 0, so a teleporter there replaces nothing.
  layer.teleport = std::vector<std::uint8_t>(24, 0);
  layer.teleport[2 * 3] = 7;  // tile 3: entry 7
  layer.teleport[2 * 3 + 1] = 26;
  layer.teleport[2 * 9] = 7;  // tile 9: exit 7
  layer.teleport[2 * 9 + 1] = 27;
  layer.teleport[2 * 0 + 1] = 26;  // tile 0: entry 0 is no teleporter
  return layer;
}

// Gives an empty string on success and the error text on failure, so a single comparison checks
// both the outcome and the wording.
std::string Import(const std::vector<std::uint8_t>& file, core::GameMap& map) {
  std::string error;
  return ImportDdnetMapBytes(file, map, error) ? "" : error;
}

std::vector<std::uint8_t> TypesOf(const core::GameMap& map) {
  std::vector<std::uint8_t> types;
  for (const core::MapTile& tile : map.tiles) types.push_back(tile.type);
  return types;
}

TEST(DdnetImport, TranslatesTheGameAndTeleportLayers) {
  for (const int version : {3, 4}) {
    core::GameMap map;
    ASSERT_EQ(Import(Datafile({{GameLayer()}}, version), map), "") << version;
    EXPECT_EQ(map.width, 4);
    EXPECT_EQ(map.height, 3);
    EXPECT_EQ(map.revision, 1u);
    EXPECT_FALSE(map.vectorMode);
    // Index 2 becomes type 3 and index 3 becomes type 2, so the two cannot be copied across
    // unchanged. 192, 193 and 194 all become 6, the unlisted 77 becomes 0, and the teleport entry
    // and exit become 4 and 5.
    EXPECT_EQ(TypesOf(map), (std::vector<std::uint8_t>{1, 3, 2, 4, 6, 6, 6, 0, 1, 5, 0, 1})) << version;
    EXPECT_EQ(map.tiles[3].extra, 7);
    EXPECT_EQ(map.tiles[9].extra, 7);
    // The teleport layer marks tile 0 as an entry with number 0, so it keeps its solid type and
    // gets no number.
    EXPECT_EQ(map.tiles[0].extra, 0);
  }
  // The reversed magic is accepted too, with the numbers after it in the same byte order.
  core::GameMap swapped;
  EXPECT_EQ(Import(Datafile({{GameLayer()}}, 4, "ATAD"), swapped), "");

  // An older tile layer without the teleport field has no teleporters.
  Layer old = GameLayer();
  // 72 bytes hold 18 fields, so the teleport index is cut off. The teleport block is still in the
  // file, but no item refers to it.
  old.itemBytes = 72;
  core::GameMap map;
  ASSERT_EQ(Import(Datafile({{old}}), map), "");
  EXPECT_EQ(map.tiles[3].type, 0);
  EXPECT_EQ(map.tiles[9].type, 0);
  // The game tiles are still translated when the teleporters are missing.
  EXPECT_EQ(map.tiles[11].type, 1);
}

TEST(DdnetImport, FindsTheFirstFlaggedGameLayer) {
  Layer plain = GameLayer();
  plain.flags = 0;
  core::GameMap map;
  EXPECT_EQ(Import(Datafile({{plain}}), map), "No DDNet game layer found.");
  Layer quads = GameLayer();
  quads.type = 3;
  EXPECT_EQ(Import(Datafile({{quads}}), map), "No DDNet game layer found.");
  EXPECT_EQ(Import(Datafile({}), map), "No DDNet game layer found.");

  // This layer is flagged as well and only 2 wide. A width of 4 therefore shows that the search
  // ended in the first group and did not let a later game layer replace the result.
  Layer second = GameLayer();
  second.width = 2;
  second.height = 2;
  second.tiles = Tiles({3, 3, 3, 3});
  second.teleport.clear();
  ASSERT_EQ(Import(Datafile({{plain, GameLayer()}, {second}}), map), "");
  EXPECT_EQ(map.width, 4);
}

TEST(DdnetImport, SizesAndPackedTiles) {
  struct Case {
    int width, height;
    std::string error;
  };
  // The limit of 500 is allowed and holds for each side on its own: 501 x 10 is refused with far
  // fewer tiles than 500 x 500.
  for (const Case& c : std::vector<Case>{{500, 500, ""},
                                         {501, 10, "DDNet map is larger than Zelmoran limits."},
                                         {10, 501, "DDNet map is larger than Zelmoran limits."},
                                         {0, 10, "Invalid DDNet map dimensions."}}) {
    Layer layer;
    layer.width = c.width;
    layer.height = c.height;
    // At least one tile is made even when a side is 0, so that case has a data block and is
    // refused for its dimensions.
    layer.tiles = Tiles(std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(c.width * c.height, 1)), 1));
    core::GameMap map;
    EXPECT_EQ(Import(Datafile({{layer}}), map), c.error) << c.width << "x" << c.height;
  }
  // One solid tile standing for four, then one death tile; the rest is empty.
  Layer packed;
  // The third byte says how many more tiles repeat the first one: 1 + 3 gives four solid tiles.
  // The next tile has no repeat, so 8 bytes describe five tiles and the other seven stay empty.
  packed.tiles = {1, 0, 3, 0, 2, 0, 0, 0};
  core::GameMap map;
  ASSERT_EQ(Import(Datafile({{packed}}), map), "");
  EXPECT_EQ(TypesOf(map), (std::vector<std::uint8_t>{1, 1, 1, 1, 3, 0, 0, 0, 0, 0, 0, 0}));
  Layer none;
  // Two bytes are less than one four-byte tile, so nothing can be unpacked.
  none.tiles = {1, 0};
  EXPECT_EQ(Import(Datafile({{none}}), map), "Missing DDNet game tile data.");
}

// A block holding more than the layer uses gives the layer its first tiles,
// compressed or not; a compressed block that ends before or after the size
// the file gives it is damaged and absent.
TEST(DdnetImport, BlocksLongerThanTheLayerAreCutAndDamagedOnesAreAbsent) {
  Layer longer = GameLayer();
  // The padding holds values that mean a solid tile and a teleport kind, not zeros. The expected
  // types are the same as without it.
  longer.tiles.resize(longer.tiles.size() + 64, 1);
  longer.teleport.resize(longer.teleport.size() + 64, 26);
  for (const int version : {3, 4}) {
    core::GameMap map;
    ASSERT_EQ(Import(Datafile({{longer}}, version), map), "") << version;
    EXPECT_EQ(TypesOf(map), (std::vector<std::uint8_t>{1, 3, 2, 4, 6, 6, 6, 0, 1, 5, 0, 1})) << version;
  }
  const std::vector<std::uint8_t> good = Datafile({{GameLayer()}});
  // The size table follows two types, two items and two blocks' offsets.
  constexpr std::size_t kSizes = 36 + 12 * 2 + 4 * 2 + 4 * 2;
  for (const std::int32_t change : {-1, 1}) {
    std::vector<std::uint8_t> file = good;
    // Only the low byte changes: the game block's size of 48 becomes 47 or 49, with no carry into
    // the next byte.
    file[kSizes] = static_cast<std::uint8_t>(file[kSizes] + change);
    core::GameMap map;
    EXPECT_EQ(Import(file, map), "Missing DDNet game tile data.") << change;
    file = good;
    file[kSizes + 4] = static_cast<std::uint8_t>(file[kSizes + 4] + change);
    // A damaged teleport block does not fail the import as a damaged game block does; its size of
    // 24 becomes 23 or 25.
    ASSERT_EQ(Import(file, map), "") << change;
    EXPECT_EQ(map.tiles[3].type, 0) << "a damaged teleport block leaves no teleporters";
  }
}

// Overwrites field `field` of item `index` in a file Datafile wrote.
void PokeItemField(std::vector<std::uint8_t>& file, int index, int field, std::int32_t value) {
  const auto read = [&](std::size_t at) {
    return static_cast<std::int32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  // The counts are read from the file's own header. The 8 bytes per block cover an offset and a
  // size, so this works for version 4 files only.
  const std::size_t types = 36, offsets = types + 12 * static_cast<std::size_t>(read(16));
  const std::size_t itemArea = offsets + 4 * static_cast<std::size_t>(read(20)) + 8 * static_cast<std::size_t>(read(24));
  // The 8 skips the item's type and size. With one group, one layer and two blocks the item area
  // starts at 84, so field 6 of item 0 is at 84 + 0 + 8 + 24 = 116.
  const std::size_t at = itemArea + static_cast<std::size_t>(read(offsets + 4 * static_cast<std::size_t>(index))) + 8 +
                         4 * static_cast<std::size_t>(field);
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

TEST(DdnetImport, CountsBeyondTheItemsAreCutToTheItemsThatExist) {
  // Two hundred groups, each and the group type claiming about two billion
  // entries: walking every promised index did not end within the tests'
  // time limit, and a few hundred bytes like these stalled the fuzzer.
  constexpr std::int32_t kClaimed = 0x7fffffff;
  Layer plain = GameLayer();
  plain.flags = 0;
  plain.teleport.clear();
  std::vector<std::vector<Layer>> groups(200, std::vector<Layer>{plain});
  for (const bool withGameLayer : {false, true}) {
    // The game layer goes into the last group, so the search must pass 199 unflagged layers before
    // it finds one.
    if (withGameLayer) groups.back() = {GameLayer()};
    std::vector<std::uint8_t> file = Datafile(groups);
    // Items 0 to 199 are the groups, because Datafile writes them before the layers. Field 6 is a
    // group's layer count.
    for (int group = 0; group < 200; ++group) PokeItemField(file, group, 6, kClaimed);
    // Byte 44 is the count in the first type entry, 36 + 8, which is the number of groups.
    for (int i = 0; i < 4; ++i) file[44 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(kClaimed) >> (8 * i));
    core::GameMap map;
    // The first group's claim reaches every layer, the game layer among them.
    EXPECT_EQ(Import(file, map), withGameLayer ? "" : "No DDNet game layer found.");
    // A refused import leaves the width that a new map starts with.
    EXPECT_EQ(map.width, withGameLayer ? 4 : core::GameMap{}.width);
  }
}

TEST(DdnetImport, DamagedFilesAreRefusedAndLeaveTheMapAlone) {
  const std::vector<std::uint8_t> good = Datafile({{GameLayer()}});
  core::GameMap map;
  // A marker: the refusals below share this map, and the width is checked again near the end. The
  // loops use a scratch map, since a changed file may still import.
  map.width = 9;
  // One byte short of the 36-byte header.
  EXPECT_EQ(Import({good.begin(), good.begin() + 35}, map), "Invalid DDNet map header.");
  std::vector<std::uint8_t> file = good;
  file[0] = 'X';
  EXPECT_EQ(Import(file, map), "Unsupported DDNet datafile magic.");
  file = good;
  file[4] = 5;
  EXPECT_EQ(Import(file, map), "Unsupported DDNet datafile version.");
  file = good;
  // The count becomes 255, whose offsets alone would take 1020 bytes.
  file[20] = 0xff;  // an item count far beyond the file
  EXPECT_EQ(Import(file, map), "Failed to read DDNet metadata.");
  file = good;
  file[23] = 0x80;  // a negative item count
  EXPECT_EQ(Import(file, map), "Failed to read DDNet metadata.");
  // Losing the last byte leaves the tables and items whole, so the failure is reported for the
  // data area.
  EXPECT_EQ(Import({good.begin(), good.end() - 1}, map), "Failed to read DDNet raw data.");
  // Every truncation and every single damaged byte ends in an answer, never a crash.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    core::GameMap scratch;
    Import({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}, scratch);
  }
  for (std::size_t at = 0; at < good.size(); at += 3) {
    for (const std::uint8_t value : {0x00, 0xff}) {
      file = good;
      file[at] = value;
      core::GameMap scratch;
      Import(file, scratch);
    }
  }
  EXPECT_EQ(map.width, 9);
  std::string error;
  EXPECT_FALSE(infra::adapters::ddnet::ImportDdnetMap("/nonexistent/x.map", map, error));
  EXPECT_EQ(error, "Cannot open DDNet map.");
}

// Paths that are no map, or a huge one, end in the refusal texts: nothing is
// read past a wrong magic, nothing beyond what the header announces, and
// never more than the largest map taken in. The large files are sparse.
TEST(DdnetImport, OddPathsAndHugeFilesAreRefused) {
  zm_test::ProfileFolder folder;
  const std::vector<std::uint8_t> good = Datafile({{GameLayer()}});
  const auto write = [&](const std::string& name, std::vector<std::uint8_t> bytes, std::uint64_t size) {
    const std::filesystem::path path = folder.root() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    // A size of 0 leaves the file as written. Growing it adds zeros without writing them out, and
    // the temporary stream above has already closed the file.
    if (size > bytes.size()) std::filesystem::resize_file(path, size);
    return path;
  };
  constexpr std::uint64_t kThreeGigabytes = 3ull << 30;
  std::vector<std::uint8_t> notAMap = good;
  notAMap[0] = 'P';
  std::vector<std::uint8_t> hugeArea(good.begin(), good.begin() + 36);
  hugeArea[32] = 0;
  hugeArea[33] = 0;
  hugeArea[34] = 0;
  hugeArea[35] = 0x70;  // a data area of 1.75 GiB
  std::vector<std::uint8_t> hugeAreaShort = good;
  // Only the announced size of the data area changes; tables and items stay readable, so the
  // import gets as far as the data before it fails.
  std::copy(hugeArea.begin() + 32, hugeArea.end(), hugeAreaShort.begin() + 32);
  std::vector<std::uint8_t> hugeItems(good.begin(), good.begin() + 36);
  hugeItems[31] = 0x10;  // an item area of 256 MiB
  const std::filesystem::path fifo = folder.root() / "pipe.map";
  // Opening a pipe for reading normally waits for a writer, and none comes here, so an import that
  // simply opened the path would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // The same huge sizes give two different answers. If the file is too short to hold what it
  // announces, that is a read failure; if the bytes are there, it is the size limit. A wrong magic
  // is reported before either.
  const struct {
    const char* what;
    std::filesystem::path path;
    const char* error;
  } cases[] = {
      {"a folder", folder.root(), "Cannot open DDNet map."},
      {"a pipe", fifo, "Cannot open DDNet map."},
      {"a device", "/dev/zero", "Cannot open DDNet map."},
      {"missing", folder.root() / "missing.map", "Cannot open DDNet map."},
      {"three bytes", write("short.map", {'D', 'A', 'T'}, 0), "Invalid DDNet map header."},
      {"ten bytes of another kind", write("image.map", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, 0),
       "Invalid DDNet map header."},
      {"a short file announcing a huge item area", write("items-short.map", hugeItems, 0),
       "Failed to read DDNet metadata."},
      {"a short file announcing a huge data area", write("area-short.map", hugeAreaShort, 0),
       "Failed to read DDNet raw data."},
      {"a huge file of another kind", write("other.map", notAMap, kThreeGigabytes), "Unsupported DDNet datafile magic."},
      {"a header announcing a huge data area", write("area.map", hugeArea, kThreeGigabytes),
       "DDNet map is larger than Zelmoran limits."},
      {"a header announcing a huge item area", write("items.map", hugeItems, kThreeGigabytes),
       "DDNet map is larger than Zelmoran limits."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::GameMap map;
    map.width = 9;
    std::string error;
    EXPECT_FALSE(infra::adapters::ddnet::ImportDdnetMap(c.path, map, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(map.width, 9);
  }
  // A good map followed by gigabytes it does not announce imports from its own bytes.
  core::GameMap map;
  std::string error;
  EXPECT_TRUE(infra::adapters::ddnet::ImportDdnetMap(write("tail.map", good, kThreeGigabytes), map, error)) << error;
  EXPECT_EQ(map.width * map.height, 12);
}

// Real maps that this project did not write.
class DdnetRealMaps : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::path(ZM_SOURCE_DIR) / ".." / "shared" / "testdata" / "ddnet-maps";
    // A skip in SetUp also keeps the test body from running, so the tests pass over a checkout
    // without these maps.
    if (!std::filesystem::exists(folder_)) GTEST_SKIP() << "no real maps in " << folder_;
  }
  std::filesystem::path folder_;
};

TEST_F(DdnetRealMaps, ImportToPlayableTileMaps) {
  for (const char* name : {"dm1.map", "ctf1.map", "coverage.map"}) {
    core::GameMap map;
    std::string error;
    ASSERT_TRUE(infra::adapters::ddnet::ImportDdnetMap(folder_ / name, map, error)) << name << ": " << error;
    EXPECT_GT(map.width, 10) << name;
    EXPECT_GT(map.height, 10) << name;
    std::size_t solid = 0, spawns = 0;
    for (const core::MapTile& tile : map.tiles) {
      // Adding a bool counts the matching tiles. Types 1 and 2 both count as solid.
      solid += tile.type == 1 || tile.type == 2;
      spawns += tile.type == 6;
    }
    EXPECT_GT(solid, 0u) << name;
    EXPECT_GT(spawns, 0u) << name;
    // The imported map saves and loads as one of this game's own.
    application::MapDocument document;
    document.map = map;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(infra::SerializeMap(document, bytes)) << name;
    application::MapDocument loaded;
    ASSERT_TRUE(infra::DeserializeMap(loaded, bytes.data(), bytes.size())) << name;
    EXPECT_EQ(loaded.map.width, map.width);
    EXPECT_EQ(TypesOf(loaded.map), TypesOf(map)) << name;
  }
  core::GameMap map;
  std::string error;
  // A menu theme map: its decoration is skipped and its game layer holds nothing that collides.
  ASSERT_TRUE(infra::adapters::ddnet::ImportDdnetMap(folder_ / "jungle_day.map", map, error)) << error;
  std::printf("jungle_day: %dx%d\n", map.width, map.height);
  EXPECT_FALSE(infra::adapters::ddnet::ImportDdnetMap(folder_ / "Tutorial.map", map, error));
  EXPECT_EQ(error, "DDNet map is larger than Zelmoran limits.");
}

TEST_F(DdnetRealMaps, TruncatedAndCorruptedCopiesNeverCrash) {
  std::ifstream in(folder_ / "dm1.map", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 1000u);
  // A step of 13 keeps the run short and still cuts at each of the four positions within an
  // integer, as 13 leaves 1 when divided by 4.
  for (std::size_t cut = 0; cut < good.size(); cut += 13) {
    core::GameMap map;
    std::string error;
    // A cut copy need not fail, but when it does it has to say why.
    if (!ImportDdnetMapBytes({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}, map, error)) {
      EXPECT_FALSE(error.empty());
    }
  }
  // The fixed start and wrapping 32-bit arithmetic give the same changes on every run, so a crash
  // can be repeated. The remainder picks the position and the top byte the new value.
  std::uint32_t seed = 1;
  for (int round = 0; round < 150; ++round) {
    std::vector<std::uint8_t> file = good;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1664525u + 1013904223u;
      file[seed % file.size()] = static_cast<std::uint8_t>(seed >> 24);
    }
    core::GameMap map;
    std::string error;
    // The result is ignored because a changed copy may still be a valid map; the test is that the
    // call returns.
    ImportDdnetMapBytes(file, map, error);
  }
}

}  // namespace
