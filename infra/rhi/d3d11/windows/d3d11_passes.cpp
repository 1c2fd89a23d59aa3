// The operations Direct3D 11 has no call for with GL's meaning: masked,
// scissored or multi-target partial clears, scaled and mirrored blits, copies
// out of the back buffer, mipmaps of any size and the gray conversions. Each
// uses the direct copy or clear calls when they give the same result, else
// one full-screen triangle.
#include "infra/rhi/d3d11/pass_shaders.h"
#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include "infra/rhi/d3d11/hlsl_cache.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

using d3d11::Com;
using d3d11::Hex;

namespace {

// The depth range is fixed at 0 to 1, so the z of a pass reaches the depth test unscaled.
D3D11_VIEWPORT ViewportOf(float x, float y, float width, float height) { return {x, y, width, height, 0.0f, 1.0f}; }

// CopySubresourceRegion converts nothing. CopyToTexture copies directly only when this holds and
// otherwise draws with a shader.
bool SameFormatCopy(const d3d11::Texture &a, const d3d11::Texture &b) { return a.format == b.format; }

}  // namespace

// The slot alone identifies a built shader: once it is filled, text and macros are ignored, so
// each macro variant needs a slot of its own. A failure returns null and leaves the slot empty, so
// the next call tries again.
ID3D11PixelShader *D3D11Device::InternalPixelShader(int slot, const char *text, const d3d11::ShaderMacro *macros) {
    Com<ID3D11PixelShader> &shader = passShaders_[slot];
    if (shader) return shader.Get();
    std::vector<uint8_t> bytes;
    std::string error;
    bool fromCache = false;
    if (Compile(text, "ps_5_0", macros, bytes, error, &fromCache)) {
        HRESULT hr = device_->CreatePixelShader(bytes.data(), bytes.size(), nullptr, &shader);
        // The driver can refuse bytecode that came from the cache. The entry is dropped and the
        // text compiled once more; if that compile fails too, hr still holds the first failure and
        // error the compiler's text.
        if (FAILED(hr) && fromCache) {
            d3d11::ForgetCachedHlsl(text, "ps_5_0", macros);
            if (Compile(text, "ps_5_0", macros, bytes, error, nullptr))
                hr = device_->CreatePixelShader(bytes.data(), bytes.size(), nullptr, &shader);
        }
        if (FAILED(hr) && error.empty()) error = "shader creation failed (" + Hex(hr) + ")";
        if (FAILED(hr)) shader.Reset();
    }
    if (!shader) d3d11::DebugLine("Zelmoran Direct3D 11 internal shader: " + error);
    return shader.Get();
}

// Draws one triangle with the state described by the pass. The viewport, scissor, blend, depth,
// shaders and constants it sets stay in place afterwards. Targets are bound before the source
// because a mipmap pass reads the level that the previous pass drew, and Direct3D 11 binds null in
// place of a view whose subresource is still bound for output.
void D3D11Device::RunPass(d3d11::Pass &pass) {
    BindTargets(pass.targets);
    if (pass.source) {
        BindResource(1, 0, pass.sourceTexture, pass.sourceView, pass.sourceLevels);
        FlushResources(1);
    }
    if (pass.linear) {
        SamplerInfo linear;
        linear.minFilter = linear.magFilter = 1;
        linear.wrapS = linear.wrapT = 1;
        BindSampler(1, 0, linear, false);
        FlushSamplers(1);
    }
    SetViewport(pass.viewport);
    // Starts from a default state and changes only the scissor switch, so the raster state of
    // earlier draws has no influence on the pass.
    RasterState raster;
    raster.scissor = pass.scissor;
    SetRaster(raster, false, Topology::Triangles);
    if (pass.scissor) SetScissor(pass.rect);
    SetBlend(pass.blend);
    SetDepth(pass.depthTest, pass.depthWrite, pass.depthFunction);
    SetShaders(passVertexShader_.Get(), pass.shader);
    // The triangle has no vertex buffer. Without an input layout the vertex shader can get nothing
    // but system values for its three vertices.
    if (!inputLayoutValid_ || boundInputLayout_ != nullptr) SetInputLayout(nullptr);
    SetTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discarding hands out fresh memory, so passes queued earlier keep their own constants even
    // when a loop calls this many times. If the map fails nothing is drawn, since the buffer would
    // not hold this pass's values.
    if (FAILED(context_->Map(passConstants_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    std::memcpy(mapped.pData, &pass.constants, sizeof pass.constants);
    context_->Unmap(passConstants_.Get(), 0);
    BindConstants(0, 0, passConstants_.Get(), 0, 16);
    BindConstants(1, 0, passConstants_.Get(), 0, 16);
    context_->Draw(3, 0);
}

// The color and depth flags stand for work still to be done. The direct clear calls take what they
// can and reset their flag, and one pass draws the rest. With a color mask of 7, depth and no
// scissor, ClearDepthStencilView handles the depth and the pass only the color.
void D3D11Device::Clear(const ClearCommand &command) {
    bool color = command.clearColor && (command.colorMask & 15) != 0;
    bool depth = command.clearDepth;
    if (!color && !depth) return;
    d3d11::TargetSet set;
    if (!ResolveTargets(command.targets, set)) return;
    if (set.depth == nullptr) depth = false;
    if (!color && !depth) return;

    D3D11_RECT rect{0, 0, set.width, set.height};
    bool scissored = false;
    if (command.scissorEnabled) {
        const Rect &s = command.scissor;
        // Clips the scissor to the target. With x = -10, width = 50 and a target 100 wide, left
        // becomes 0 and right 40. The sums are 64-bit because x + width can exceed an int. An
        // empty result clears nothing.
        rect.left = std::max(s.x, 0);
        rect.top = std::max(s.y, 0);
        rect.right = LONG(std::min<int64_t>(int64_t(s.x) + s.width, set.width));
        rect.bottom = LONG(std::min<int64_t>(int64_t(s.y) + s.height, set.height));
        if (rect.right <= rect.left || rect.bottom <= rect.top) return;
        // A scissor that covers the whole target counts as none, which keeps the direct clears
        // available.
        scissored = rect.left > 0 || rect.top > 0 || rect.right < set.width || rect.bottom < set.height;
    }
    const float clearDepth = std::clamp(command.depth, 0.0f, 1.0f);
    const bool fullMask = (command.colorMask & 15) == 15;
    // ClearRenderTargetView and ClearDepthStencilView ignore both scissor and write mask, so they
    // fit only an unscissored clear, and for color only a full mask.
    if (!scissored) {
        if (color && fullMask) {
            for (uint32_t i = 0; i < set.colorCount; ++i)
                if (set.colors[i] != nullptr) context_->ClearRenderTargetView(set.colors[i], command.color);
            color = false;
        }
        if (depth) {
            context_->ClearDepthStencilView(set.depth, D3D11_CLEAR_DEPTH, clearDepth, 0);
            depth = false;
        }
    } else if (color && fullMask && clearView_) {
        // ClearView accepts a rectangle but no write mask, and it does not take depth views. A
        // scissored depth clear therefore goes on to the pass below.
        for (uint32_t i = 0; i < set.colorCount; ++i)
            if (set.colors[i] != nullptr) context1_->ClearView(set.colors[i], command.color, &rect, 1);
        color = false;
    }
    if (!color && !depth) return;

    d3d11::Pass pass;
    pass.targets = set;
    pass.viewport = ViewportOf(0, 0, float(set.width), float(set.height));
    // The scissor is on for unscissored clears as well; rect is then the whole target.
    pass.scissor = true;
    pass.rect = rect;
    std::memcpy(pass.constants.color, command.color, sizeof pass.constants.color);
    pass.constants.depth[0] = clearDepth;
    if (color) {
        static const char *const counts[8] = {"1", "2", "3", "4", "5", "6", "7", "8"};
        // Each target count has its own shader variant and slot. Three targets give the macro
        // value "3" and the slot kClearShaders + 2. The clamp keeps the index inside counts, and
        // the macro list must end with a null pair.
        const uint32_t n = std::clamp<uint32_t>(set.colorCount, 1, 8);
        const d3d11::ShaderMacro macros[] = {{"ZELMORAN_TARGETS", counts[n - 1]}, {nullptr, nullptr}};
        pass.shader = InternalPixelShader(d3d11::kClearShaders + int(n) - 1, d3d11::kClearPixelSource, macros);
        if (pass.shader == nullptr) return;
        pass.blend.writeMask = command.colorMask & 15;
    } else {
        // Only depth is left, so the color targets are detached and the pass cannot touch them,
        // whether they were cleared above or not requested.
        std::fill(std::begin(pass.targets.colors), std::end(pass.targets.colors), nullptr);
        pass.targets.colorCount = 0;
        pass.targets.trackedCount = 0;
    }
    if (depth) {
        // Direct3D 11 writes depth only while the depth test is enabled, so both switches are
        // needed.
        pass.depthTest = true;
        pass.depthWrite = true;
        pass.depthFunction = 7;
    } else {
        pass.targets.depth = nullptr;
    }
    RunPass(pass);
}

// Draws the source rectangle, scaled, into every color target of the destination. Negative sizes
// mean mirroring: the destination is first made positive, as a viewport requires, and the sign
// moves to the source, where it becomes a negative step. Only the first color target of the source
// is read.
void D3D11Device::Blit(const RenderTargets &sourceTargets, const Rect &sourceRect, const RenderTargets &destinationTargets,
                       const Rect &destinationRect, bool linear) {
    Rect from = sourceRect, to = destinationRect;
    // A destination of x = 100, width = -50 with a source of x = 0, width = 50 becomes x = 50,
    // width = 50 reading from x = 50 with width = -50, so the leftmost pixel takes the right end
    // of the source. If both widths were negative, the two mirrorings cancel.
    if (to.width < 0) {
        to.x += to.width;
        to.width = -to.width;
        from.x += from.width;
        from.width = -from.width;
    }
    if (to.height < 0) {
        to.y += to.height;
        to.height = -to.height;
        from.y += from.height;
        from.height = -from.height;
    }
    // The destination sizes are divisors in the mapping below, so zero must stop here.
    if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return;
    // Texture rows run opposite to the back buffer's: their clip-space y is negated.
    if (sourceTargets.backbuffer != destinationTargets.backbuffer) {
        from.y += from.height;
        from.height = -from.height;
    }

    uint32_t sourceId = 0;
    int sourceLevel = 0, originX = 0, originY = 0, limitWidth = 0, limitHeight = 0;
    if (sourceTargets.backbuffer) {
        // from may have negative sizes by now, while the copy needs a plain rectangle. The sign is
        // kept in from and used again for the mapping. The limits are the part of the box inside
        // the back buffer, since only that part has pixels.
        const Rect box{std::min(from.x, from.x + from.width), std::min(from.y, from.y + from.height),
                       std::abs(from.width), std::abs(from.height)};
        if (!CopyBackBuffer(box, sourceId, originX, originY)) return;
        const d3d11::Clip clip = d3d11::ClipRect(box, width_, height_);
        limitWidth = clip.right - clip.left;
        limitHeight = clip.bottom - clip.top;
    } else {
        if (sourceTargets.colorCount < 1) return;
        sourceId = sourceTargets.colors[0];
        sourceLevel = sourceTargets.levels[0];
        const d3d11::Texture *t = textures_.Find(sourceId);
        if (t == nullptr || t->info.format == PixelFormat::Depth || sourceLevel < 0 || sourceLevel >= t->info.levels)
            return;
        limitWidth = d3d11::LevelSize(t->info.width, sourceLevel);
        limitHeight = d3d11::LevelSize(t->info.height, sourceLevel);
        // A pass cannot read the level it draws to. If the source level is among the destinations,
        // it is copied to the scratch texture first. Another level of the same texture needs no
        // copy.
        bool self = false;
        if (!destinationTargets.backbuffer)
            for (int i = 0; i < std::clamp(destinationTargets.colorCount, 0, 8); ++i)
                self = self || (destinationTargets.colors[i] == sourceId && destinationTargets.levels[i] == sourceLevel);
        if (self) {
            const PixelFormat format = t->info.format;
            const uint32_t scratch = Scratch(format, limitWidth, limitHeight);
            d3d11::Texture *copy = textures_.Find(scratch);
            // Looked up again after Scratch, in case that call changed the texture table and the
            // old pointer no longer holds.
            t = textures_.Find(sourceId);
            if (copy == nullptr || t == nullptr) return;
            const D3D11_BOX whole{0, 0, 0, UINT(limitWidth), UINT(limitHeight), 1};
            context_->CopySubresourceRegion(copy->texture.Get(), 0, 0, 0, 0, t->texture.Get(), UINT(sourceLevel), &whole);
            sourceId = scratch;
            sourceLevel = 0;
        }
    }

    ID3D11PixelShader *shader = InternalPixelShader(d3d11::kBlitShader, d3d11::kBlitPixelSource, nullptr);
    d3d11::Texture *source = textures_.Find(sourceId);
    if (shader == nullptr || source == nullptr || limitWidth <= 0 || limitHeight <= 0) return;
    ID3D11ShaderResourceView *view = LevelView(*source, sourceLevel);
    if (view == nullptr) return;

    d3d11::Pass pass;
    pass.viewport = ViewportOf(float(to.x), float(to.y), float(to.width), float(to.height));
    pass.shader = shader;
    pass.source = true;
    pass.sourceTexture = sourceId;
    pass.sourceView = view;
    // One bit per level that the pass reads: level 2 gives 4.
    pass.sourceLevels = 1u << sourceLevel;
    pass.linear = linear;
    // Start position in the source, then source texels per destination pixel. A source 200 wide
    // drawn 100 wide steps by 2, and a mirrored one steps by a negative amount. Subtracting the
    // origin turns back buffer coordinates into those of the copy.
    const float mapping[4] = {float(from.x - originX), float(from.y - originY), float(from.width) / float(to.width),
                              float(from.height) / float(to.height)};
    std::memcpy(pass.constants.mapping, mapping, sizeof mapping);
    // The texel size comes from the texture itself, whereas the limits in ints come from the area
    // with valid pixels. The two need not agree when the source is a copy.
    const float origin[4] = {float(to.x), float(to.y), 1.0f / float(d3d11::LevelSize(source->info.width, sourceLevel)),
                             1.0f / float(d3d11::LevelSize(source->info.height, sourceLevel))};
    std::memcpy(pass.constants.origin, origin, sizeof origin);
    const int32_t ints[4] = {limitWidth, limitHeight, linear ? 1 : 0, 0};
    std::memcpy(pass.constants.ints, ints, sizeof ints);

    if (destinationTargets.backbuffer) {
        if (!ResolveTargets(destinationTargets, pass.targets)) return;
        pass.targets.depth = nullptr;
        if (pass.targets.colorCount > 0) RunPass(pass);
        return;
    }
    for (int i = 0; i < std::clamp(destinationTargets.colorCount, 0, 8); ++i) {
        // A target that cannot be resolved is skipped and the others are still drawn. The rest of
        // the pass is the same for each of them.
        if (!SingleTarget(destinationTargets.colors[i], destinationTargets.levels[i], pass.targets)) continue;
        RunPass(pass);
    }
}

// Copies without scaling. The destination rectangle must lie wholly inside the level or nothing
// happens, while the direct copies clip a source rectangle that reaches outside. A direct copy is
// used when formats match and no flip is needed; everything else is drawn by the copy shader.
void D3D11Device::CopyToTexture(const RenderTargets &sourceTargets, const Rect &rect, uint32_t texture, int level, int x,
                                int y) {
    d3d11::Texture *destination = textures_.Find(texture);
    if (destination == nullptr || destination->info.format == PixelFormat::Depth || level < 0 ||
        level >= destination->info.levels || rect.width <= 0 || rect.height <= 0 || x < 0 || y < 0)
        return;
    // Added in 64 bits, so a large x or y cannot wrap around and pass the test.
    if (int64_t(x) + rect.width > d3d11::LevelSize(destination->info.width, level) ||
        int64_t(y) + rect.height > d3d11::LevelSize(destination->info.height, level))
        return;

    uint32_t sourceId = 0;
    int sourceLevel = 0;
    Rect from = rect;
    bool flipped = false;
    if (sourceTargets.backbuffer) {
        int originX = 0, originY = 0;
        if (!CopyBackBuffer(rect, sourceId, originX, originY)) return;
        from.x -= originX;
        from.y -= originY;
        // Back buffer rows run opposite to texture rows. A direct copy cannot reverse them, so
        // this case always reaches the shader.
        flipped = true;
    } else {
        if (sourceTargets.colorCount < 1) return;
        sourceId = sourceTargets.colors[0];
        sourceLevel = sourceTargets.levels[0];
    }
    d3d11::Texture *source = textures_.Find(sourceId);
    if (source == nullptr || source->info.format == PixelFormat::Depth || sourceLevel < 0 ||
        sourceLevel >= source->info.levels)
        return;
    // Found again because CopyBackBuffer ran after the first lookup and may have changed the
    // texture table.
    destination = textures_.Find(texture);
    const int sourceWidth = d3d11::LevelSize(source->info.width, sourceLevel);
    const int sourceHeight = d3d11::LevelSize(source->info.height, sourceLevel);

    if (sourceId == texture && sourceLevel == level) {
        // Overlapping rectangles of one level go through the scratch texture.
        const d3d11::Clip clip = d3d11::ClipRect(from, sourceWidth, sourceHeight);
        if (clip.Empty()) return;
        const int w = clip.right - clip.left, h = clip.bottom - clip.top;
        const PixelFormat format = source->info.format;
        const uint32_t scratch = Scratch(format, w, h);
        d3d11::Texture *copy = textures_.Find(scratch);
        source = destination = textures_.Find(texture);
        if (copy == nullptr || source == nullptr) return;
        const D3D11_BOX box{UINT(clip.left), UINT(clip.top), 0, UINT(clip.right), UINT(clip.bottom), 1};
        context_->CopySubresourceRegion(copy->texture.Get(), 0, 0, 0, 0, source->texture.Get(), UINT(level), &box);
        if (SameFormatCopy(*copy, *destination)) {
            const D3D11_BOX all{0, 0, 0, UINT(w), UINT(h), 1};
            // The destination moves by as much as clipping cut from the source. With from.x = -5
            // and x = 20, clip.left is 0 and the copy lands at 25, leaving the five columns before
            // it unchanged.
            context_->CopySubresourceRegion(destination->texture.Get(), UINT(level), UINT(x + clip.left - from.x),
                                            UINT(y + clip.top - from.y), 0, copy->texture.Get(), 0, &all);
            return;
        }
        // The formats differ, so the shader reads the scratch copy instead. That copy holds the
        // clipped rectangle at its corner, hence the shift: from.x = 30 with clip.left = 30
        // becomes 0.
        source = copy;
        sourceId = scratch;
        sourceLevel = 0;
        from.x -= clip.left;
        from.y -= clip.top;
    } else if (!flipped && SameFormatCopy(*source, *destination)) {
        const d3d11::Clip clip = d3d11::ClipRect(from, sourceWidth, sourceHeight);
        if (clip.Empty()) return;
        const D3D11_BOX box{UINT(clip.left), UINT(clip.top), 0, UINT(clip.right), UINT(clip.bottom), 1};
        context_->CopySubresourceRegion(destination->texture.Get(), UINT(level), UINT(x + clip.left - from.x),
                                        UINT(y + clip.top - from.y), 0, source->texture.Get(), UINT(sourceLevel), &box);
        return;
    }

    ID3D11PixelShader *shader = InternalPixelShader(d3d11::kCopyShader, d3d11::kCopyPixelSource, nullptr);
    if (shader == nullptr) return;
    ID3D11ShaderResourceView *view = LevelView(*source, sourceLevel);
    d3d11::Pass pass;
    if (view == nullptr || !SingleTarget(texture, level, pass.targets)) return;
    pass.viewport = ViewportOf(float(x), float(y), float(rect.width), float(rect.height));
    pass.shader = shader;
    pass.source = true;
    pass.sourceTexture = sourceId;
    pass.sourceView = view;
    pass.sourceLevels = 1u << sourceLevel;
    // The offset from a target pixel to its source texel. With x = 20 and from.x = 5 it is -15, so
    // pixel 20 reads texel 5.
    pass.constants.ints[0] = from.x - x;
    if (flipped) {
        pass.constants.ints[2] = 1;
        // For a flipped copy the source row is this sum minus the target row. With from.y = 10,
        // height 4 and y = 0 the sum is 13: row 0 reads 13 and row 3 reads 10.
        pass.constants.ints[1] = from.y + rect.height + y - 1;
    } else {
        pass.constants.ints[1] = from.y - y;
    }
    RunPass(pass);
}

// Draws each level from the one before it, so the levels must be made in rising order and level 0
// must already hold the image. If a view or target is unavailable, the remaining levels keep their
// old contents.
void D3D11Device::GenerateMipmaps(uint32_t id) {
    d3d11::Texture *texture = textures_.Find(id);
    if (texture == nullptr || texture->info.format == PixelFormat::Depth || texture->info.levels <= 1) return;
    ID3D11PixelShader *shader = InternalPixelShader(d3d11::kMipmapShader, d3d11::kMipmapPixelSource, nullptr);
    if (shader == nullptr) return;
    for (int level = 1; level < texture->info.levels; ++level) {
        d3d11::Pass pass;
        if (!SingleTarget(id, level, pass.targets)) return;
        // The view covers a single level, which lets one texture be source and target in the same
        // pass.
        ID3D11ShaderResourceView *view = LevelView(*texture, level - 1);
        if (view == nullptr) return;
        pass.viewport = ViewportOf(0, 0, float(pass.targets.width), float(pass.targets.height));
        pass.shader = shader;
        pass.source = true;
        pass.sourceTexture = id;
        pass.sourceView = view;
        pass.sourceLevels = 1u << (level - 1);
        pass.constants.ints[0] = d3d11::LevelSize(texture->info.width, level - 1);
        pass.constants.ints[1] = d3d11::LevelSize(texture->info.height, level - 1);
        RunPass(pass);
    }
}

// Redraws level 0 of one texture into level 0 of another; other levels are not updated. The two
// must differ, since a pass cannot read its own target.
void D3D11Device::ConvertTexture(uint32_t sourceId, uint32_t destinationId, Swizzle swizzle) {
    d3d11::Texture *source = textures_.Find(sourceId);
    d3d11::Texture *destination = textures_.Find(destinationId);
    if (source == nullptr || destination == nullptr || sourceId == destinationId ||
        source->info.format == PixelFormat::Depth || destination->info.format == PixelFormat::Depth)
        return;
    ID3D11PixelShader *shader = InternalPixelShader(d3d11::kConvertShader, d3d11::kConvertPixelSource, nullptr);
    if (shader == nullptr) return;
    d3d11::Pass pass;
    ID3D11ShaderResourceView *view = LevelView(*source, 0);
    if (view == nullptr || !SingleTarget(destinationId, 0, pass.targets)) return;
    // Only the area common to both is drawn. A 64x64 source and a 100x32 destination give 64x32,
    // and the rest of the destination keeps its contents.
    pass.viewport = ViewportOf(0, 0, float(std::min(source->info.width, destination->info.width)),
                               float(std::min(source->info.height, destination->info.height)));
    pass.shader = shader;
    pass.source = true;
    pass.sourceTexture = sourceId;
    pass.sourceView = view;
    pass.sourceLevels = 1;
    pass.constants.ints[0] = swizzle == Swizzle::Gray ? 1 : swizzle == Swizzle::GrayAlpha ? 2 : 0;
    RunPass(pass);
}

}  // namespace infra::rhi
