// Textures, buffers, their views, the scratch and staging textures, and
// read-back into CPU memory.
#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

using d3d11::Com;

// Returns 0 on failure, the same id that BindResource stores for a register with no texture. The
// record goes into the table only once the texture and its view exist, so an early return leaves
// no half-made entry behind.
uint32_t D3D11Device::CreateTexture(const TextureInfo &info, const void *data) {
    if (!device_ || info.width < 1 || info.height < 1) return 0;
    if (std::max(info.width, info.height) > d3d11::kMaxTextureSize) return 0;
    d3d11::Texture record;
    record.info = info;
    record.info.levels = d3d11::ClampLevels(info.width, info.height, info.levels);
    record.format = static_cast<DXGI_FORMAT>(d3d11::TextureFormat(info.format));
    record.bytes = d3d11::TextureBytes(info.format);
    const bool depth = info.format == PixelFormat::Depth;
    if (depth) record.info.levels = 1;
    if (record.format == DXGI_FORMAT_UNKNOWN) return 0;

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(info.width);
    desc.Height = static_cast<UINT>(info.height);
    desc.MipLevels = static_cast<UINT>(record.info.levels);
    desc.ArraySize = 1;
    desc.Format = record.format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = depth ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    // Rows are taken as tightly packed: a texture 256 wide at 4 bytes per pixel gives a pitch of
    // 1024.
    const UINT pitch = record.bytes * static_cast<UINT>(info.width);
    D3D11_SUBRESOURCE_DATA initial{data, pitch, 0};
    // D3D11 wants one initial data entry per mip level, and data holds only level 0. A texture
    // with several levels is therefore created empty and gets level 0 through UpdateSubresource
    // further down.
    const bool initialData = !depth && data != nullptr && record.info.levels == 1;
    if (FAILED(device_->CreateTexture2D(&desc, initialData ? &initial : nullptr, &record.texture))) return 0;
    // A null description makes the view cover the whole resource, here every mip level. A depth
    // texture gets a depth view only, so record.view stays null and BindTextures falls back to the
    // default view for it.
    if (depth ? FAILED(device_->CreateDepthStencilView(record.texture.Get(), nullptr, &record.depthView))
              : FAILED(device_->CreateShaderResourceView(record.texture.Get(), nullptr, &record.view)))
        return 0;

    const int levels = record.info.levels;
    const uint32_t id = textures_.Insert(std::move(record));
    // The record was moved into the table, so work goes on with the stored one. TargetView caches
    // the views it makes in that record, where they live as long as the texture.
    d3d11::Texture &texture = *textures_.Find(id);
    if (depth) return id;
    if (data != nullptr) {
        if (levels > 1) context_->UpdateSubresource(texture.texture.Get(), 0, nullptr, data, pitch, 0);
        ++counters_.uploads;
    } else {
        // D3D11 leaves a texture made without initial data undefined, so each level is cleared to
        // transparent black. A level whose view can't be made is skipped and the texture is still
        // returned.
        const float clear[4] = {0, 0, 0, 0};
        for (int level = 0; level < levels; ++level)
            if (ID3D11RenderTargetView *view = TargetView(texture, level)) context_->ClearRenderTargetView(view, clear);
    }
    return id;
}

void D3D11Device::UpdateTexture(uint32_t id, int level, const Rect &rect, const void *data) {
    d3d11::Texture *texture = textures_.Find(id);
    if (texture == nullptr || data == nullptr || texture->info.format == PixelFormat::Depth) return;
    if (level < 0 || level >= texture->info.levels || rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0)
        return;
    // The sums are done in 64 bits so that a huge x or width can't wrap past the check. On a level
    // 128 wide, x 100 with width 28 fits and width 29 is refused. A rect that sticks out is
    // dropped whole, not clipped.
    if (int64_t(rect.x) + rect.width > d3d11::LevelSize(texture->info.width, level) ||
        int64_t(rect.y) + rect.height > d3d11::LevelSize(texture->info.height, level))
        return;
    // Right and bottom are exclusive, and back must be 1 because a box with no depth is empty and
    // would copy nothing.
    const D3D11_BOX box{UINT(rect.x), UINT(rect.y), 0, UINT(rect.x + rect.width), UINT(rect.y + rect.height), 1};
    context_->UpdateSubresource(texture->texture.Get(), static_cast<UINT>(level), &box, data,
                                static_cast<UINT>(rect.width) * texture->bytes, 0);
    ++counters_.uploads;
}

void D3D11Device::DestroyTexture(uint32_t id) {
    d3d11::Texture *texture = textures_.Find(id);
    if (texture == nullptr) return;
    // texture->registers holds one bit per shader register that shows this texture. registers_
    // keeps plain view pointers, so these entries must be emptied before Free drops the record
    // that owns the views.
    for (int stage = 0; stage < 2; ++stage) {
        for (int r = 0; r < 64; ++r) {
            if ((texture->registers[stage] >> r & 1) == 0) continue;
            registers_[stage][r] = {};
            resourceDirty_[stage].Add(r);
        }
        texture->registers[stage] = 0;
        FlushResources(stage);
    }
    // This has to come before Free, because UnbindTargets still looks up the tracked ids to clear
    // their target marks.
    if (texture->targetLevels != 0) UnbindTargets();
    // Forgetting the id here makes the next Scratch call for that format create a new texture.
    for (uint32_t &scratch : scratch_)
        if (scratch == id) scratch = 0;
    textures_.Free(id);
}

// Sends one contiguous run that spans every dirty register. With first 3 and end 7, views[0] to
// views[3] carry registers 3 to 6, and clean registers in between are simply sent again with their
// current view.
void D3D11Device::FlushResources(int stage) {
    d3d11::DirtyRange &range = resourceDirty_[stage];
    if (range.Empty()) return;
    ID3D11ShaderResourceView *views[64] = {};
    for (int r = range.first; r < range.end; ++r) views[r - range.first] = registers_[stage][r].view;
    const UINT first = UINT(range.first), count = UINT(range.end - range.first);
    if (stage == 0) context_->VSSetShaderResources(first, count, views);
    else context_->PSSetShaderResources(first, count, views);
    range.Reset();
}

// Views are made on first use and cached per level in the texture, so the returned pointer is
// borrowed and ends with the texture. Depth textures and levels out of range give null. A failed
// creation leaves the entry empty, and the next call tries again.
ID3D11RenderTargetView *D3D11Device::TargetView(d3d11::Texture &texture, int level) {
    if (texture.info.format == PixelFormat::Depth || level < 0 || level >= texture.info.levels) return nullptr;
    // The list grows to its full length before a reference into it is taken, since a later resize
    // would move the elements.
    if (texture.targetViews.size() < size_t(texture.info.levels)) texture.targetViews.resize(size_t(texture.info.levels));
    Com<ID3D11RenderTargetView> &view = texture.targetViews[size_t(level)];
    if (!view) {
        D3D11_RENDER_TARGET_VIEW_DESC desc{};
        desc.Format = texture.format;
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipSlice = static_cast<UINT>(level);
        if (FAILED(device_->CreateRenderTargetView(texture.texture.Get(), &desc, &view))) view.Reset();
    }
    return view.Get();
}

// Gives a shader view of a single level, cached like the target views. Such a view can be bound
// while another level of the same texture is the render target, because BindResource compares
// level masks and not whole textures.
ID3D11ShaderResourceView *D3D11Device::LevelView(d3d11::Texture &texture, int level) {
    if (!texture.view || level < 0 || level >= texture.info.levels) return nullptr;
    // With one level the full view already shows exactly that level, so no second object is made.
    if (texture.info.levels == 1) return texture.view.Get();
    if (texture.levelViews.size() < size_t(texture.info.levels)) texture.levelViews.resize(size_t(texture.info.levels));
    Com<ID3D11ShaderResourceView> &view = texture.levelViews[size_t(level)];
    if (!view) {
        D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
        desc.Format = texture.format;
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MostDetailedMip = static_cast<UINT>(level);
        desc.Texture2D.MipLevels = 1;
        if (FAILED(device_->CreateShaderResourceView(texture.texture.Get(), &desc, &view))) view.Reset();
    }
    return view.Get();
}

// Keeps one reusable texture per format. The result may be larger than asked for and may still
// hold old pixels. Growing destroys the previous texture, so an id from an earlier call with the
// same format must not be kept.
uint32_t D3D11Device::Scratch(PixelFormat format, int width, int height) {
    uint32_t &entry = scratch_[static_cast<uint8_t>(format) & 7];
    if (d3d11::Texture *old = textures_.Find(entry)) {
        if (old->info.width >= width && old->info.height >= height) return entry;
        // Each side only grows: an 800x200 texture asked for 400x600 becomes 800x600, so
        // alternating requests settle on one size. The old size must be read before
        // DestroyTexture, which frees the record behind old.
        width = std::max(width, old->info.width);
        height = std::max(height, old->info.height);
        DestroyTexture(entry);
    }
    const uint32_t id = CreateTexture(TextureInfo{width, height, 1, format, Swizzle::None}, nullptr);
    scratch_[static_cast<uint8_t>(format) & 7] = id;
    return id;
}

// Copies the visible part of rect to the top left corner of the scratch texture and reports in x
// and y where that corner lies in the back buffer. A rect 50 wide starting at x -10 yields columns
// 0 to 39 and x 0.
bool D3D11Device::CopyBackBuffer(const Rect &rect, uint32_t &id, int &x, int &y) {
    if (!backbuffer_) return false;
    const d3d11::Clip clip = d3d11::ClipRect(rect, width_, height_);
    if (clip.Empty()) return false;
    id = Scratch(PixelFormat::Rgba8, clip.right - clip.left, clip.bottom - clip.top);
    d3d11::Texture *texture = textures_.Find(id);
    if (texture == nullptr) return false;
    const D3D11_BOX box{UINT(clip.left), UINT(clip.top), 0, UINT(clip.right), UINT(clip.bottom), 1};
    context_->CopySubresourceRegion(texture->texture.Get(), 0, 0, 0, 0, backbuffer_.Get(), 0, &box);
    x = clip.left;
    y = clip.top;
    return true;
}

// Copies the clipped area into a staging texture, maps it and lets PlaceRows lay the rows out in
// out. Map is called without the do-not-wait flag, so the call blocks until the GPU has finished
// the copy.
bool D3D11Device::ReadImage(ID3D11Resource *resource, UINT subresource, DXGI_FORMAT format, PixelFormat pixel,
                            const Rect &rect, int width, int height, void *out) {
    if (rect.width < 1 || rect.height < 1 || out == nullptr) return false;
    const uint32_t bytes = d3d11::TextureBytes(pixel);
    const d3d11::Clip clip = d3d11::ClipRect(rect, width, height);
    auto *destination = static_cast<uint8_t *>(out);
    // A rect wholly outside the image counts as a successful read. PlaceRows runs with a null
    // source, and the GPU isn't involved.
    if (clip.Empty()) {
        d3d11::PlaceRows(nullptr, 0, clip, rect, bytes, destination);
        return true;
    }
    const int clippedWidth = clip.right - clip.left, clippedHeight = clip.bottom - clip.top;
    d3d11::Staging &staging = staging_[static_cast<uint8_t>(pixel) & 7];
    if (!staging.texture || staging.width < clippedWidth || staging.height < clippedHeight) {
        // As in Scratch, neither side shrinks, so reads of changing shapes soon stop creating
        // textures.
        const int w = std::max(staging.width, clippedWidth), h = std::max(staging.height, clippedHeight);
        staging.texture.Reset();
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = UINT(w);
        desc.Height = UINT(h);
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(device_->CreateTexture2D(&desc, nullptr, &staging.texture))) {
            // Clearing the sizes along with the texture keeps the entry from claiming room it
            // doesn't have.
            staging = {};
            return false;
        }
        staging.width = w;
        staging.height = h;
    }
    const D3D11_BOX box{UINT(clip.left), UINT(clip.top), 0, UINT(clip.right), UINT(clip.bottom), 1};
    context_->CopySubresourceRegion(staging.texture.Get(), 0, 0, 0, 0, resource, subresource, &box);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context_->Map(staging.texture.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    // RowPitch is passed on because mapped rows may be longer than the clipped width: the driver
    // may pad them, and the staging texture may be wider than this read.
    d3d11::PlaceRows(static_cast<const uint8_t *>(mapped.pData), mapped.RowPitch, clip, rect, bytes, destination);
    context_->Unmap(staging.texture.Get(), 0);
    return true;
}

bool D3D11Device::ReadTexture(uint32_t id, int level, const Rect &rect, void *out) {
    d3d11::Texture *texture = textures_.Find(id);
    if (texture == nullptr || texture->info.format == PixelFormat::Depth || level < 0 || level >= texture->info.levels)
        return false;
    // The clip bounds are the size of the chosen level, not of level 0, so the box stays inside
    // the subresource.
    return ReadImage(texture->texture.Get(), UINT(level), texture->format, texture->info.format, rect,
                     d3d11::LevelSize(texture->info.width, level), d3d11::LevelSize(texture->info.height, level), out);
}

bool D3D11Device::ReadTarget(const RenderTargets &targets, int attachment, const Rect &rect, void *out) {
    if (targets.backbuffer) {
        if (attachment != 0 || !backbuffer_) return false;
        return ReadImage(backbuffer_.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM, PixelFormat::Rgba8, rect, width_, height_, out);
    }
    // The limit of 8 holds even if colorCount is larger, as ResolveTargets also uses at most 8
    // attachments.
    if (attachment < 0 || attachment >= targets.colorCount || attachment >= 8) return false;
    return ReadTexture(targets.colors[attachment], targets.levels[attachment], rect, out);
}

uint32_t D3D11Device::CreateBuffer(uint32_t size, bool index, bool, const void *data) {
    if (!device_) return 0;
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = d3d11::BufferByteWidth(size);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = index ? D3D11_BIND_INDEX_BUFFER : D3D11_BIND_VERTEX_BUFFER;
    std::vector<uint8_t> padded;
    D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    // D3D11 reads ByteWidth bytes from the initial pointer. When that differs from size, the data
    // goes through a zero-filled copy, which is declared outside this block so that it lives until
    // CreateBuffer returns.
    if (data != nullptr && size != desc.ByteWidth) {
        padded.assign(desc.ByteWidth, 0);
        std::memcpy(padded.data(), data, size);
        initial.pSysMem = padded.data();
    }
    d3d11::Buffer record;
    if (FAILED(device_->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, &record.buffer))) return 0;
    // The requested size is kept, not the padded one, so UpdateBuffer refuses writes into the
    // padding.
    record.size = size;
    return buffers_.Insert(std::move(record));
}

void D3D11Device::UpdateBuffer(uint32_t id, uint32_t offset, uint32_t size, const void *data) {
    d3d11::Buffer *buffer = buffers_.Find(id);
    // Subtracting avoids overflow: offset 8 plus size 0xFFFFFFFF would wrap to 7 and pass a check
    // on the sum.
    if (buffer == nullptr || data == nullptr || size == 0 || offset > buffer->size || size > buffer->size - offset) return;
    // Discard throws away the old contents, so it's used only when the whole buffer is replaced.
    if (context1_ && offset == 0 && size == buffer->size && size % 16 == 0) {
        context1_->UpdateSubresource1(buffer->buffer.Get(), 0, nullptr, data, 0, 0, D3D11_COPY_DISCARD);
        return;
    }
    // For a buffer the box counts bytes from left to right, with a height and depth of 1.
    const D3D11_BOX box{offset, 0, 0, offset + size, 1, 1};
    context_->UpdateSubresource(buffer->buffer.Get(), 0, &box, data, 0, 0);
}

void D3D11Device::DestroyBuffer(uint32_t id) { buffers_.Free(id); }

}  // namespace infra::rhi
