#include "infra/adapters/map_tools/ddnet_map.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

namespace infra::adapters::ddnet {
namespace {

constexpr std::size_t kHeaderBytes = 36;
constexpr std::int32_t kGroupType = 4;
constexpr std::int32_t kLayerType = 5;
constexpr std::int32_t kTileLayer = 2;
constexpr std::int32_t kMaxSide = 500;
// A layer item ends with its teleport field from this size on; older tile
// layers stop before it.
constexpr std::int32_t kTeleportItemBytes = 76;

std::int32_t ReadInt(const std::uint8_t* at) {
  const std::uint32_t value = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                              static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  return static_cast<std::int32_t>(value);
}

// The largest file taken in. A game layer of 500 by 500 tiles takes 1 MB and
// the other blocks (images, sounds) of real maps a few more; anything near
// this is not a map, and reading it whole would only exhaust memory.
constexpr std::uint64_t kMaxImportBytes = 64ull * 1024 * 1024;

struct OwnedDescriptor {
  int fd = -1;
  ~OwnedDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads until `size` bytes or the end of the file; nothing on a read error.
std::optional<std::size_t> ReadUpTo(int fd, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Inflates a zlib stream that must end after exactly `size` bytes, keeping
// only the first `keep` of them. The size comes from the file and may be
// gigabytes: what lies past `keep` is inflated into a small scratch buffer,
// only to tell a sound block from a damaged one.
std::optional<std::vector<std::uint8_t>> Inflate(const std::uint8_t* from, std::size_t stored, std::size_t size,
                                                 std::size_t keep) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out(std::min(size, keep));
  std::array<std::uint8_t, 16384> scratch{};
  stream.next_in = const_cast<Bytef*>(from);
  stream.avail_in = static_cast<uInt>(stored);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_out == 0 && stream.total_out < size) {
      stream.next_out = scratch.data();
      stream.avail_out = static_cast<uInt>(std::min<std::size_t>(scratch.size(), size - stream.total_out));
    }
    status = inflate(&stream, Z_NO_FLUSH);
  }
  const bool whole = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

struct Item {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;

  // The field at `offset` bytes into the item's data, when the item holds it:
  // past the item's own size the bytes belong to the next item.
  std::optional<std::int32_t> Field(std::int32_t offset) const {
    if (offset < 0 || offset + 4 > size) return std::nullopt;
    return ReadInt(data + offset);
  }
};

// The parts of a datafile, every one of them checked to lie inside the bytes read.
class Datafile {
public:
  bool Open(const std::vector<std::uint8_t>& file, std::string& error) {
    if (file.size() < kHeaderBytes) return Fail(error, "Invalid DDNet map header.");
    const std::uint8_t* header = file.data();
    const std::string_view magic(reinterpret_cast<const char*>(header), 4);
    if (magic != "DATA" && magic != "ATAD") return Fail(error, "Unsupported DDNet datafile magic.");
    version_ = ReadInt(header + 4);
    if (version_ != 3 && version_ != 4) return Fail(error, "Unsupported DDNet datafile version.");
    typeCount_ = ReadInt(header + 16);
    itemCount_ = ReadInt(header + 20);
    dataCount_ = ReadInt(header + 24);
    itemAreaSize_ = ReadInt(header + 28);
    dataAreaSize_ = ReadInt(header + 32);
    // A negative count or size promises a block the file cannot hold.
    if (typeCount_ < 0 || itemCount_ < 0 || dataCount_ < 0 || itemAreaSize_ < 0) {
      return Fail(error, "Failed to read DDNet metadata.");
    }
    const std::uint64_t tables = 4ull * (3ull * typeCount_ + itemCount_ + dataCount_ + (version_ == 4 ? dataCount_ : 0));
    const std::uint64_t metadata = tables + static_cast<std::uint64_t>(itemAreaSize_);
    if (metadata > file.size() - kHeaderBytes) return Fail(error, "Failed to read DDNet metadata.");
    if (dataAreaSize_ < 0 || static_cast<std::uint64_t>(dataAreaSize_) > file.size() - kHeaderBytes - metadata) {
      return Fail(error, "Failed to read DDNet raw data.");
    }
    types_ = header + kHeaderBytes;
    itemOffsets_ = types_ + 12ull * typeCount_;
    dataOffsets_ = itemOffsets_ + 4ull * itemCount_;
    dataSizes_ = dataOffsets_ + 4ull * dataCount_;
    itemArea_ = header + kHeaderBytes + tables;
    dataArea_ = itemArea_ + itemAreaSize_;
    return true;
  }

  // The first entry of the item type table for `type`: its first index and count.
  std::optional<std::pair<std::int32_t, std::int32_t>> Type(std::int32_t type) const {
    for (std::int32_t i = 0; i < typeCount_; ++i) {
      const std::uint8_t* entry = types_ + 12ull * i;
      if (ReadInt(entry) == type) return std::make_pair(ReadInt(entry + 4), ReadInt(entry + 8));
    }
    return std::nullopt;
  }

  // The item at `index`, or nothing when the index or the item lies outside.
  std::optional<Item> ItemAt(std::int64_t index) const {
    if (index < 0 || index >= itemCount_) return std::nullopt;
    const std::int64_t offset = ReadInt(itemOffsets_ + 4 * index);
    if (offset < 0 || offset + 8 > itemAreaSize_) return std::nullopt;
    const std::int64_t size = ReadInt(itemArea_ + offset + 4);
    if (size < 0 || offset + 8 + size > itemAreaSize_) return std::nullopt;
    return Item{itemArea_ + offset + 8, static_cast<std::int32_t>(size)};
  }

  // Data block `index`, inflated when the file is compressed, cut to its
  // first `keep` bytes; nothing when it is out of range or damaged.
  std::optional<std::vector<std::uint8_t>> Block(std::int32_t index, std::size_t keep) const {
    if (index < 0 || index >= dataCount_) return std::nullopt;
    const std::int64_t start = ReadInt(dataOffsets_ + 4ull * index);
    const std::int64_t end = index + 1 < dataCount_ ? ReadInt(dataOffsets_ + 4ull * (index + 1)) : dataAreaSize_;
    if (start < 0 || end <= start || end > dataAreaSize_) return std::nullopt;
    const std::uint8_t* from = dataArea_ + start;
    const auto stored = static_cast<std::size_t>(end - start);
    if (version_ == 3) return std::vector<std::uint8_t>(from, from + std::min(stored, keep));
    const std::int32_t size = ReadInt(dataSizes_ + 4ull * index);
    if (size < 1) return std::nullopt;
    return Inflate(from, stored, static_cast<std::size_t>(size), keep);
  }

  // The indexes in [first, first + count) that name an item. A group's or a
  // type's count comes from the file and may promise billions of items in a
  // file of a few hundred bytes: walking every promised index could keep the
  // importer busy for hours.
  std::pair<std::int64_t, std::int64_t> ItemRange(std::int64_t first, std::int64_t count) const {
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min<std::int64_t>(first + std::max<std::int64_t>(count, 0), itemCount_);
    return {begin, std::max(begin, end)};
  }

  std::int32_t itemCount() const { return itemCount_; }

private:
  static bool Fail(std::string& error, const char* text) {
    error = text;
    return false;
  }

  std::int32_t version_ = 0;
  std::int32_t typeCount_ = 0;
  std::int32_t itemCount_ = 0;
  std::int32_t dataCount_ = 0;
  std::int32_t itemAreaSize_ = 0;
  std::int32_t dataAreaSize_ = 0;
  const std::uint8_t* types_ = nullptr;
  const std::uint8_t* itemOffsets_ = nullptr;
  const std::uint8_t* dataOffsets_ = nullptr;
  const std::uint8_t* dataSizes_ = nullptr;
  const std::uint8_t* itemArea_ = nullptr;
  const std::uint8_t* dataArea_ = nullptr;
};

// The first tile layer flagged as the game layer, group by group.
std::optional<Item> FindGameLayer(const Datafile& file) {
  const auto groups = file.Type(kGroupType);
  if (!groups || groups->second < 1) return std::nullopt;
  const std::int64_t firstLayer = file.Type(kLayerType).value_or(std::make_pair(0, 0)).first;
  const auto [groupsBegin, groupsEnd] = file.ItemRange(groups->first, groups->second);
  for (std::int64_t g = groupsBegin; g < groupsEnd; ++g) {
    const std::optional<Item> group = file.ItemAt(g);
    if (!group) continue;
    const std::optional<std::int32_t> start = group->Field(20);
    const std::optional<std::int32_t> count = group->Field(24);
    if (!start || !count || *count < 1) continue;
    const auto [layersBegin, layersEnd] = file.ItemRange(firstLayer + *start, *count);
    for (std::int64_t k = layersBegin; k < layersEnd; ++k) {
      const std::optional<Item> layer = file.ItemAt(k);
      if (!layer) continue;
      const std::optional<std::int32_t> type = layer->Field(4);
      const std::optional<std::int32_t> flags = layer->Field(24);
      if (type == kTileLayer && flags && (*flags & 1) != 0) return layer;
    }
  }
  return std::nullopt;
}

// Four bytes a tile; a block shorter than the layer is run-length packed.
std::vector<std::uint8_t> ExpandTiles(const std::vector<std::uint8_t>& block, std::size_t count) {
  std::vector<std::uint8_t> tiles(count * 4, 0);
  const std::size_t held = block.size() / 4;
  if (held >= count) {
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count * 4), tiles.begin());
    return tiles;
  }
  std::size_t produced = 0;
  for (std::size_t i = 0; i < held && produced < count; ++i) {
    const std::uint8_t* tile = block.data() + i * 4;
    for (std::size_t copy = 0; copy <= tile[2] && produced < count; ++copy, ++produced) {
      tiles[produced * 4] = tile[0];
      tiles[produced * 4 + 1] = tile[1];
      if (copy == 0) {
        tiles[produced * 4 + 2] = tile[2];
        tiles[produced * 4 + 3] = tile[3];
      }
    }
  }
  return tiles;
}

core::MapTile Translate(std::uint8_t gameIndex, std::uint8_t teleNumber, std::uint8_t teleType) {
  using core::TileType;
  if (teleType == 26 && teleNumber != 0) return {static_cast<std::uint8_t>(TileType::TeleIn), teleNumber};
  if (teleType == 27 && teleNumber != 0) return {static_cast<std::uint8_t>(TileType::TeleOut), teleNumber};
  switch (gameIndex) {
    case 1:
      return {static_cast<std::uint8_t>(TileType::Solid), 0};
    case 2:
      return {static_cast<std::uint8_t>(TileType::Death), 0};
    case 3:
      return {static_cast<std::uint8_t>(TileType::NoHook), 0};
    case 192:
    case 193:
    case 194:
      return {static_cast<std::uint8_t>(TileType::Spawn), 0};
    default:
      return {};
  }
}

}  // namespace

bool ImportDdnetMapBytes(const std::vector<std::uint8_t>& bytes, core::GameMap& map, std::string& error) {
  Datafile file;
  if (!file.Open(bytes, error)) return false;
  const std::optional<Item> layer = FindGameLayer(file);
  if (!layer) {
    error = "No DDNet game layer found.";
    return false;
  }
  const std::int32_t width = layer->Field(16).value_or(0);
  const std::int32_t height = layer->Field(20).value_or(0);
  if (width < 1 || height < 1) {
    error = "Invalid DDNet map dimensions.";
    return false;
  }
  if (width > kMaxSide || height > kMaxSide) {
    error = "DDNet map is larger than Zelmoran limits.";
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Only the two blocks the layer names are inflated: no other block (images,
  // sounds) reaches the map, and none is kept beyond a whole layer's tiles.
  const std::optional<std::vector<std::uint8_t>> gameBlock = file.Block(layer->Field(56).value_or(-1), count * 4);
  if (!gameBlock || gameBlock->size() < 4) {
    error = "Missing DDNet game tile data.";
    return false;
  }
  const std::vector<std::uint8_t> game = ExpandTiles(*gameBlock, count);
  std::vector<std::uint8_t> teleport(count * 2, 0);
  if (layer->size >= kTeleportItemBytes) {
    const std::optional<std::vector<std::uint8_t>> block = file.Block(layer->Field(72).value_or(-1), count * 4);
    if (block && !block->empty()) {
      const std::size_t tiles = std::min(count, block->size() / 2);
      std::copy(block->begin(), block->begin() + static_cast<std::ptrdiff_t>(tiles * 2), teleport.begin());
    }
  }
  core::GameMap imported;
  imported.width = width;
  imported.height = height;
  imported.revision = 1;
  imported.vectorMode = false;
  imported.tiles.assign(count, core::MapTile{});
  for (std::size_t i = 0; i < count; ++i) imported.tiles[i] = Translate(game[i * 4], teleport[i * 2], teleport[i * 2 + 1]);
  map = std::move(imported);
  return true;
}

bool ImportDdnetMap(const std::filesystem::path& path, core::GameMap& map, std::string& error) {
  const auto refuse = [&](const char* text) {
    error = text;
    return false;
  };
  // Never blocks on a pipe or a device given as the path: only a plain file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse("Cannot open DDNet map.");
  const OwnedDescriptor owned{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return refuse("Cannot open DDNet map.");

  std::vector<std::uint8_t> bytes(kHeaderBytes);
  const std::optional<std::size_t> header = ReadUpTo(fd, bytes.data(), kHeaderBytes);
  if (!header || *header < kHeaderBytes) return refuse("Invalid DDNet map header.");
  const std::string_view word(reinterpret_cast<const char*>(bytes.data()), 4);
  if (word != "DATA" && word != "ATAD") return refuse("Unsupported DDNet datafile magic.");

  // Then exactly what the header announces, in two reads, never more than
  // the largest map taken in.
  const std::int32_t version = ReadInt(bytes.data() + 4);
  if (version != 3 && version != 4) return refuse("Unsupported DDNet datafile version.");
  const std::int32_t types = ReadInt(bytes.data() + 16);
  const std::int32_t items = ReadInt(bytes.data() + 20);
  const std::int32_t blocks = ReadInt(bytes.data() + 24);
  const std::int32_t itemArea = ReadInt(bytes.data() + 28);
  const std::int32_t dataArea = ReadInt(bytes.data() + 32);
  if (types < 0 || items < 0 || blocks < 0 || itemArea < 0) return refuse("Failed to read DDNet metadata.");
  const std::uint64_t metadata = 4ull * (3ull * types + items + blocks + (version == 4 ? blocks : 0)) +
                                 static_cast<std::uint64_t>(itemArea);
  // A file that holds less than its header promises is short, however much it
  // promises; only one that really holds a huge map meets the limit.
  const std::uint64_t held = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (kHeaderBytes + metadata > held) return refuse("Failed to read DDNet metadata.");
  if (kHeaderBytes + metadata > kMaxImportBytes) return refuse("DDNet map is larger than Zelmoran limits.");
  bytes.resize(kHeaderBytes + metadata);
  const std::optional<std::size_t> metadataRead = ReadUpTo(fd, bytes.data() + kHeaderBytes, metadata);
  if (!metadataRead || *metadataRead < metadata) return refuse("Failed to read DDNet metadata.");
  if (dataArea < 0 || bytes.size() + static_cast<std::uint64_t>(dataArea) > held) {
    return refuse("Failed to read DDNet raw data.");
  }
  if (bytes.size() + static_cast<std::uint64_t>(dataArea) > kMaxImportBytes) {
    return refuse("DDNet map is larger than Zelmoran limits.");
  }
  const std::size_t dataStart = bytes.size();
  bytes.resize(dataStart + static_cast<std::size_t>(dataArea));
  const std::optional<std::size_t> dataRead = ReadUpTo(fd, bytes.data() + dataStart, static_cast<std::size_t>(dataArea));
  if (!dataRead || *dataRead < static_cast<std::size_t>(dataArea)) return refuse("Failed to read DDNet raw data.");
  return ImportDdnetMapBytes(bytes, map, error);
}

}  // namespace infra::adapters::ddnet
