/*
 * Turns a stone request into a hash that names a cache file, and saves and loads finished pages
 * under that name. Key flattens the request into bytes and hashes them; callers pass the result to
 * Get and, after a miss, to Put. Put packs both images into one payload, compresses it, writes
 * header and payload as one file and then calls Prune. Get walks the same layout backwards and
 * reports damage as a plain miss, so the header constants and the payload order must change in
 * both together.
 */
#include "infra/content/stone_bake_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "application/byte_io.h"
#include "infra/content/atomic_write.h"
#include "infra/content/hash.h"
#include "infra/files/bounded_file_read.h"

namespace infra::content {
namespace fs = std::filesystem;
namespace {

// Version 3 covers the outline darkening flag and range, which the interior
// weight reads when a request has no interior field.
constexpr std::uint32_t kKeyVersion = 3;
constexpr char kMagic[4] = {'Z', 'M', 'B', '1'};
constexpr char kExtension[] = ".bake";
// Offsets: magic at 0, key at 4, payload digest at 68, payload size at 132, zlib stream from 136.
constexpr std::size_t kHeaderSize = 4 + kHashLength + kHashLength + 4;  // 136
constexpr std::uint64_t kMinFileSize = kHeaderSize + 1;
// Width, height and block count, 4 bytes each, come before the pixels.
constexpr std::uint32_t kMinPayload = 12;
// Two images at 4 bytes a pixel make 8 bytes for each of at most 1,048,576 pixels.
constexpr std::uint32_t kMaxPayload = 12 + 8 * 1'048'576;  // 8,388,620
// This is 65,536 above kMaxPayload, room for the header and for the little that zlib adds to data
// it cannot shrink.
constexpr std::uint64_t kMaxFileSize = 8'454'156;
constexpr std::int32_t kMaxSide = 4096;
// Tighter than the side limit alone: 4096 x 256 just fits, 4096 x 4096 does not.
constexpr std::uint64_t kMaxPixels = 1'048'576;

struct CacheFile {
  fs::path path;
  // From WriteTicks, or 0 when the time could not be read, which puts the file first in line for
  // removal.
  std::uint64_t lastWrite = 0;
  std::uint64_t size = 0;
};

// +0.0 and -0.0 shape a page alike, so both are written as zero bytes.
void Scalar(application::ByteWriter& out, float v) { out.F32(v == 0.0f ? 0.0f : v); }

// The leading count keeps neighbouring lists apart: two outline segments and one seam must not
// give the same bytes as one and two.
void Segments(application::ByteWriter& out, const std::vector<application::StoneBoundary>& segments) {
  out.U32(static_cast<std::uint32_t>(segments.size()));
  for (const application::StoneBoundary& s : segments) {
    Scalar(out, s.x0);
    Scalar(out, s.y0);
    Scalar(out, s.x1);
    Scalar(out, s.y1);
  }
}

// The sides are checked before they are multiplied, so a negative side is never cast to an
// unsigned size and the product stays within 4096 * 4096 * 4.
bool UsableImage(const application::StoneImage& image) {
  return image.width >= 1 && image.width <= kMaxSide && image.height >= 1 && image.height <= kMaxSide &&
         image.pixels.size() == std::size_t(image.width) * std::size_t(image.height) * 4;
}

// Only its order matters: the signed tick count, flipped so that unsigned
// comparison keeps time order.
std::uint64_t WriteTicks(fs::file_time_type time) {
  // Ticks -1 and 0 become 0x7FFF...FF and 0x8000...00, so the earlier one still compares lower.
  return static_cast<std::uint64_t>(time.time_since_epoch().count()) ^ (std::uint64_t{1} << 63);
}

// The length test comes first because substr throws when its start lies past the end. Files with
// other names are neither counted nor deleted.
bool BakeFileName(std::string_view name) {
  const std::size_t extension = sizeof kExtension - 1;
  return name.size() == kHashLength + extension && name.substr(kHashLength) == kExtension &&
         ValidHash(name.substr(0, kHashLength));
}

// Totals the bake files of the folder (saturating), listing them when asked.
// A missing folder fails; an empty one succeeds.
bool ScanCache(const fs::path& folder, std::uint64_t& total, std::vector<CacheFile>* files) {
  total = 0;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return false;
    const fs::file_status status = it->symlink_status(error);
    if (error || !fs::is_regular_file(status)) continue;
    if (!BakeFileName(it->path().filename().native())) continue;
    const std::uint64_t size = it->file_size(error);
    if (error) continue;
    // A wrapped sum could look as if it were within budget and stop the pruning.
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + size;
    if (files) {
      const fs::file_time_type written = it->last_write_time(error);
      files->push_back({it->path(), error ? 0 : WriteTicks(written), size});
    }
  }
  // A successful increment clears the error of a skipped entry, so what remains here tells only
  // whether the listing itself broke off.
  return !error;
}

// Assembles the bytes lowest first, so the result does not depend on the byte order of the
// machine.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

// The sequence of writes is the key format. A changed order, an added field or a new kKeyVersion
// gives new keys; files under the old ones are no longer found and go when Prune reaches them.
std::string StoneBakeStore::Key(const application::StoneRequest& request) const {
  if (folder.empty()) return {};
  std::vector<std::uint8_t> bytes;
  application::ByteWriter out(bytes);
  const application::TerrainMaterial& material = request.material;
  out.U32(kKeyVersion);
  out.I32(request.level);
  out.I32(request.pageIndex);
  out.U32(material.kind);
  out.U32(material.seed);
  Scalar(out, material.cellSize);
  Scalar(out, material.toneA);
  Scalar(out, material.toneB);
  Scalar(out, material.spikeJitter);
  out.U32(material.detailEnabled ? 1 : 0);
  Scalar(out, material.detailSize);
  out.U32(static_cast<std::uint32_t>(request.outline.size()));
  for (const core::Vec2& p : request.outline) {
    Scalar(out, p.x);
    Scalar(out, p.y);
  }
  out.U32(static_cast<std::uint32_t>(request.ringBreaks.size()));
  for (std::uint16_t brk : request.ringBreaks) out.U32(brk);
  // The 1 or 0 in front tells a missing field from one that is present but has no segments.
  if (const application::StoneInteriorField* field = request.interiorField.get()) {
    out.U32(1);
    Scalar(out, field->range);
    Scalar(out, field->strength);
    Segments(out, field->segments);
  } else {
    out.U32(0);
  }
  if (const application::StoneFootprint* footprint = request.footprint.get()) {
    out.U32(1);
    for (float v : footprint->bounds) Scalar(out, v);
    Segments(out, footprint->outline);
    Segments(out, footprint->seams);
  } else {
    out.U32(0);
  }
  // The shared image wins when both are set. Which of the two supplied the pixels is not written,
  // so equal images give equal keys either way.
  const application::StoneImage& source =
      request.sharedSourceImage ? *request.sharedSourceImage : request.sourceImage;
  // The dimensions are needed beside the pixel hash: 2 x 8 and 4 x 4 images can hold identical
  // bytes.
  out.I32(source.width);
  out.I32(source.height);
  out.Text(Hash(source.pixels));
  return Hash(bytes);
}

// Checks run from cheap to costly. A file that fails one is left in place, to be replaced by a
// later Put of the same key or removed by Prune.
application::StoneBake StoneBakeStore::Get(const std::string& key) const {
  const application::StoneBake miss;
  if (folder.empty() || !ValidHash(key)) return miss;
  const fs::path path = folder / (key + kExtension);
  std::error_code error;
  // The link itself is examined, not its target, so a symbolic link is a miss.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status)) return miss;
  const std::uint64_t size = fs::file_size(path, error);
  if (error || size < kMinFileSize || size > kMaxFileSize) return miss;
  std::vector<std::uint8_t> file;
  // The lower limit is tested again on the bytes actually read, since the file may have shrunk
  // after its size was taken; the header reads below rely on it.
  if (ReadFileBounded(path, kMaxFileSize, file) != FileReadStatus::Ok || file.size() < kMinFileSize) return miss;
  // The stored key must match too, so a file copied or renamed to another key's name is a miss.
  if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0 ||
      std::memcmp(file.data() + 4, key.data(), kHashLength) != 0) {
    return miss;
  }
  const std::uint32_t payloadSize = ReadU32(file.data() + 4 + 2 * kHashLength);
  // Bounded before the allocation, so a damaged size field cannot ask for more than 8,388,620
  // bytes.
  if (payloadSize < kMinPayload || payloadSize > kMaxPayload) return miss;
  std::vector<std::uint8_t> payload(payloadSize);
  uLongf produced = payloadSize;
  // On entry produced is the room available, on return the bytes written. A longer stream makes
  // uncompress fail; a shorter one is caught by the comparison.
  if (uncompress(payload.data(), &produced, file.data() + kHeaderSize, file.size() - kHeaderSize) != Z_OK ||
      produced != payloadSize) {
    return miss;
  }
  const std::string_view digest(reinterpret_cast<const char*>(file.data()) + 4 + kHashLength, kHashLength);
  if (Hash(payload) != digest) return miss;
  const std::uint32_t width = ReadU32(payload.data());
  const std::uint32_t height = ReadU32(payload.data() + 4);
  // The exact size match keeps both pixel copies inside the payload. For 256 x 128 it must be 12 +
  // 8 * 32,768 = 262,156. The 64-bit products cannot wrap.
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
      std::uint64_t{width} * height > kMaxPixels || payloadSize != 12 + 8 * std::uint64_t{width} * height) {
    return miss;
  }
  const std::size_t imageBytes = std::size_t{width} * height * 4;
  application::StoneBake bake;
  bake.ok = true;
  bake.blockCount = static_cast<std::int32_t>(ReadU32(payload.data() + 8));
  for (application::StoneImage* image : {&bake.color, &bake.normal}) {
    image->width = static_cast<std::int32_t>(width);
    image->height = static_cast<std::int32_t>(height);
  }
  const auto colour = payload.begin() + 12;
  bake.color.pixels.assign(colour, colour + imageBytes);
  bake.normal.pixels.assign(colour + imageBytes, colour + 2 * imageBytes);
  // A hit counts as a use, so that pages in use outlive the others.
  fs::last_write_time(path, fs::file_time_type::clock::now(), error);
  // The outcome of the time update is not looked at: the page is already decoded, and a file that
  // keeps its old time is merely evicted sooner.
  return bake;
}

// Returns nothing on failure; the page is then simply not cached and the next Get misses.
void StoneBakeStore::Put(const std::string& key, const application::StoneBake& bake) const {
  if (folder.empty() || !ValidHash(key) || !bake.ok) return;
  const application::StoneImage& colour = bake.color;
  const application::StoneImage& normal = bake.normal;
  // These limits mirror those in Get; a page beyond them would take up space and never be read
  // back.
  if (!UsableImage(colour) || !UsableImage(normal) || normal.width != colour.width ||
      normal.height != colour.height || colour.pixels.size() > kMaxPixels * 4) {
    return;
  }
  std::vector<std::uint8_t> payload;
  payload.reserve(12 + colour.pixels.size() * 2);
  application::ByteWriter body(payload);
  body.U32(static_cast<std::uint32_t>(colour.width));
  body.U32(static_cast<std::uint32_t>(colour.height));
  body.I32(bake.blockCount);
  body.Bytes(colour.pixels);
  body.Bytes(normal.pixels);
  // compressBound gives the worst case, so the output buffer cannot be too small. Level 1 favours
  // speed over size.
  std::vector<std::uint8_t> compressed(compressBound(payload.size()));
  uLongf compressedSize = compressed.size();
  if (compress2(compressed.data(), &compressedSize, payload.data(), payload.size(), 1) != Z_OK) return;
  compressed.resize(compressedSize);
  std::vector<std::uint8_t> file;
  file.reserve(kHeaderSize + compressed.size());
  application::ByteWriter out(file);
  out.Bytes(kMagic, sizeof kMagic);
  out.Text(key);
  // The digest covers the uncompressed payload, because Get checks it after inflating.
  out.Text(Hash(payload));
  out.U32(static_cast<std::uint32_t>(payload.size()));
  out.Bytes(compressed);
  if (AtomicWrite(folder / (key + kExtension), file)) Prune();
}

void StoneBakeStore::Prune() const {
  if (folder.empty()) return;
  std::uint64_t total = 0;
  // The cheap scan first: the list is built only when the folder is over budget.
  if (!ScanCache(folder, total, nullptr) || total <= budget) return;
  std::vector<CacheFile> files;
  // The second scan recomputes the total along with the list, so the two agree even if another
  // store changed the folder in between.
  if (!ScanCache(folder, total, &files) || total <= budget) return;
  std::sort(files.begin(), files.end(),
            [](const CacheFile& a, const CacheFile& b) { return a.lastWrite < b.lastWrite; });
  for (const CacheFile& file : files) {
    // With a budget of 100 and files of 60, 30 and 40, oldest first, removing the 60 leaves 70 and
    // the loop ends.
    if (total <= budget) break;
    std::error_code error;
    // Only a real removal lowers the total. The min keeps it from wrapping below zero when the
    // total was saturated.
    if (fs::remove(file.path, error) && !error) total -= std::min(total, file.size);
  }
}

}  // namespace infra::content
