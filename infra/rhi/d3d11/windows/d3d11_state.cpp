// State objects made once per distinct value, and bindings that skip the
// device context when it already holds the same thing. A texture about to
// become a render target is unbound from the shader stages first, and a
// texture that is a current target is never sampled.
#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace infra::rhi {

using d3d11::Com;

namespace {

// The BlendFactorValue results are cast straight to D3D11 enums, so these checks stop the build if
// the SDK numbers differ from the ones listed.
static_assert(D3D11_BLEND_ZERO == 1 && D3D11_BLEND_ONE == 2 && D3D11_BLEND_SRC_COLOR == 3 &&
              D3D11_BLEND_INV_SRC_COLOR == 4 && D3D11_BLEND_SRC_ALPHA == 5 && D3D11_BLEND_INV_SRC_ALPHA == 6 &&
              D3D11_BLEND_DEST_ALPHA == 7 && D3D11_BLEND_INV_DEST_ALPHA == 8 && D3D11_BLEND_DEST_COLOR == 9 &&
              D3D11_BLEND_INV_DEST_COLOR == 10 && D3D11_BLEND_SRC_ALPHA_SAT == 11 && D3D11_BLEND_BLEND_FACTOR == 14 &&
              D3D11_BLEND_INV_BLEND_FACTOR == 15 && D3D11_BLEND_SRC1_COLOR == 16 && D3D11_BLEND_INV_SRC1_COLOR == 17 &&
              D3D11_BLEND_SRC1_ALPHA == 18 && D3D11_BLEND_INV_SRC1_ALPHA == 19);
static_assert(D3D11_BLEND_OP_ADD == 1 && D3D11_BLEND_OP_SUBTRACT == 2 && D3D11_BLEND_OP_REV_SUBTRACT == 3 &&
              D3D11_BLEND_OP_MIN == 4 && D3D11_BLEND_OP_MAX == 5);
static_assert(D3D11_COMPARISON_NEVER == 1 && D3D11_COMPARISON_LESS_EQUAL == 4 && D3D11_COMPARISON_ALWAYS == 8);
static_assert(D3D11_TEXTURE_ADDRESS_WRAP == 1 && D3D11_TEXTURE_ADDRESS_MIRROR == 2 &&
              D3D11_TEXTURE_ADDRESS_CLAMP == 3 && D3D11_TEXTURE_ADDRESS_MIRROR_ONCE == 5);
// The comparison form of a filter is the plain value with 0x80 added: 0x55 becomes 0xD5.
static_assert(D3D11_FILTER_MIN_MAG_MIP_LINEAR == 0x15 && D3D11_FILTER_ANISOTROPIC == 0x55 &&
              D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT == 0x80 && D3D11_FILTER_COMPARISON_ANISOTROPIC == 0xD5);

}  // namespace

// Counts the filled entries. SetRaster fills an entry on first use, so this is the number of
// distinct rasterizer states made so far.
int D3D11Device::RasterObjects() const {
    return int(std::count_if(std::begin(rasters_), std::end(rasters_), [](const auto &r) { return bool(r); }));
}

int D3D11Device::DepthObjects() const {
    return int(std::count_if(std::begin(depths_), std::end(depths_), [](const auto &d) { return bool(d); }));
}

// Looks in three places before it touches the device: the last key used, the map of all states
// made, and the state now bound. If creation fails, the earlier state stays bound and nothing is
// cached, so the next call tries again.
void D3D11Device::SetBlend(const BlendState &raw) {
    const uint32_t key = d3d11::BlendKey(raw);
    ID3D11BlendState *object = nullptr;
    if (blendMemo_ != nullptr && blendMemoKey_ == key) {
        object = blendMemo_;
    } else {
        auto found = blends_.find(key);
        if (found == blends_.end()) {
            // The object is built from the normalised state while the key comes from the raw one,
            // so BlendKey must give equal keys only to states that normalise alike.
            const BlendState s = d3d11::NormalisedBlend(raw);
            D3D11_BLEND_DESC desc{};
            desc.AlphaToCoverageEnable = FALSE;
            // With independent blending off, RenderTarget[0] applies to all bound colour targets.
            desc.IndependentBlendEnable = FALSE;
            D3D11_RENDER_TARGET_BLEND_DESC &t = desc.RenderTarget[0];
            t.BlendEnable = s.enabled ? TRUE : FALSE;
            t.SrcBlend = D3D11_BLEND(d3d11::BlendFactorValue(s.srcColor, false));
            t.DestBlend = D3D11_BLEND(d3d11::BlendFactorValue(s.dstColor, false));
            t.BlendOp = D3D11_BLEND_OP(d3d11::BlendOpValue(s.colorOp));
            // The true flag marks the alpha slots, where D3D11 rejects the factors that read a
            // colour.
            t.SrcBlendAlpha = D3D11_BLEND(d3d11::BlendFactorValue(s.srcAlpha, true));
            t.DestBlendAlpha = D3D11_BLEND(d3d11::BlendFactorValue(s.dstAlpha, true));
            t.BlendOpAlpha = D3D11_BLEND_OP(d3d11::BlendOpValue(s.alphaOp));
            t.RenderTargetWriteMask = UINT8(s.writeMask & 15);
            Com<ID3D11BlendState> created;
            if (FAILED(device_->CreateBlendState(&desc, &created))) return;
            found = blends_.emplace(key, std::move(created)).first;
        }
        object = found->second.Get();
        blendMemoKey_ = key;
        blendMemo_ = object;
    }
    // Comparing pointers is enough, because each key has one object and blends_ keeps it alive.
    if (object == boundBlend_) return;
    // Constant-colour factors therefore always see zero.
    const float factor[4] = {0, 0, 0, 0};
    context_->OMSetBlendState(object, factor, 0xFFFFFFFFu);
    boundBlend_ = object;
}

// One object per combination of the arguments, made on first use and found by index without
// hashing. A failed creation leaves the bound state as it was.
void D3D11Device::SetDepth(bool test, bool write, uint8_t compare) {
    const uint32_t index = d3d11::DepthIndex(test, write, compare);
    Com<ID3D11DepthStencilState> &object = depths_[index];
    if (!object) {
        D3D11_DEPTH_STENCIL_DESC desc{};
        // D3D11 writes no depth while DepthEnable is off, so write has an effect only together
        // with test.
        desc.DepthEnable = test ? TRUE : FALSE;
        desc.DepthWriteMask = write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = D3D11_COMPARISON_FUNC(d3d11::CompareValue(compare));
        desc.StencilEnable = FALSE;
        if (FAILED(device_->CreateDepthStencilState(&desc, &object))) return;
    }
    if (object.Get() == boundDepth_) return;
    context_->OMSetDepthStencilState(object.Get(), 0);
    boundDepth_ = object.Get();
}

// ChooseRaster folds the state, the kind of target and the topology into one choice. The object is
// built from the first choice seen for an index, so two choices with the same index must agree in
// every field used below.
void D3D11Device::SetRaster(const RasterState &state, bool backbuffer, Topology topology) {
    const d3d11::RasterChoice choice = d3d11::ChooseRaster(state, backbuffer, topology);
    Com<ID3D11RasterizerState> &object = rasters_[choice.index];
    if (!object) {
        D3D11_RASTERIZER_DESC desc{};
        desc.FillMode = choice.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
        desc.CullMode = choice.cull == 1 ? D3D11_CULL_FRONT : choice.cull == 2 ? D3D11_CULL_BACK : D3D11_CULL_NONE;
        desc.FrontCounterClockwise = choice.counterClockwise ? TRUE : FALSE;
        // The zeroed description would switch depth clipping off, so it has to be turned on
        // explicitly.
        desc.DepthClipEnable = TRUE;
        desc.ScissorEnable = choice.scissor ? TRUE : FALSE;
        if (FAILED(device_->CreateRasterizerState(&desc, &object))) return;
    }
    if (object.Get() == boundRaster_) return;
    context_->RSSetState(object.Get());
    boundRaster_ = object.Get();
}

// Only records the sampler for the register; the context sees it when FlushSamplers runs. If
// creation fails, the register keeps its former sampler and key.
void D3D11Device::BindSampler(int stage, int reg, const SamplerInfo &info, bool comparison) {
    d3d11::SamplerRegister &slot = samplerRegisters_[stage][reg];
    // The comparison flag is part of the key, since the same info needs a different D3D11 object
    // for a comparison sampler.
    const uint64_t key = d3d11::SamplerKey(info, comparison);
    if (slot.valid && slot.key == key) return;
    auto found = samplers_.find(key);
    if (found == samplers_.end()) {
        const d3d11::SamplerChoice c = d3d11::ChooseSampler(info, comparison);
        D3D11_SAMPLER_DESC desc{};
        desc.Filter = D3D11_FILTER(c.filter);
        desc.AddressU = D3D11_TEXTURE_ADDRESS_MODE(c.addressU);
        desc.AddressV = D3D11_TEXTURE_ADDRESS_MODE(c.addressV);
        desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        desc.MipLODBias = c.lodBias;
        desc.MaxAnisotropy = c.maxAnisotropy;
        desc.ComparisonFunc = D3D11_COMPARISON_FUNC(c.comparison);
        desc.MinLOD = 0.0f;
        // A maximum LOD of 0 pins sampling to the most detailed level, while FLT_MAX leaves the
        // whole mip chain open.
        desc.MaxLOD = c.allLevels ? FLT_MAX : 0.0f;
        Com<ID3D11SamplerState> created;
        if (FAILED(device_->CreateSamplerState(&desc, &created))) return;
        found = samplers_.emplace(key, std::move(created)).first;
    }
    slot.key = key;
    slot.valid = true;
    // Two keys can end in the same object, because D3D11 hands back an existing sampler for an
    // identical description. The new key is stored, but nothing needs sending.
    if (slot.object == found->second.Get()) return;
    slot.object = found->second.Get();
    samplerDirty_[stage].Add(reg);
}

void D3D11Device::FlushSamplers(int stage) {
    d3d11::DirtyRange &range = samplerDirty_[stage];
    if (range.Empty()) return;
    // Sixteen is the D3D11 limit of sampler registers per stage. BindTextures skips higher ones,
    // which keeps the range within this array.
    ID3D11SamplerState *objects[16] = {};
    for (int r = range.first; r < range.end; ++r) objects[r - range.first] = samplerRegisters_[stage][r].object;
    const UINT first = UINT(range.first), count = UINT(range.end - range.first);
    if (stage == 0) context_->VSSetSamplers(first, count, objects);
    else context_->PSSetSamplers(first, count, objects);
    range.Reset();
}

// Updates both sides of one relation: registers_ says which texture a register shows, and
// Texture::registers says which registers show a texture. DestroyTexture and BindTargets rely on
// the two agreeing.
void D3D11Device::BindResource(int stage, int reg, uint32_t id, ID3D11ShaderResourceView *view, uint32_t levels) {
    // The masks have one bit per level. If level 2 is a target, targetLevels is 4, and a view of
    // levels 0 to 3 has mask 15. They overlap, so the default view is bound with id 0. A view of
    // level 0 alone would pass.
    if (const d3d11::Texture *t = textures_.Find(id); t != nullptr && (t->targetLevels & levels) != 0) {
        view = defaultView_.Get();
        id = 0;
        levels = 0;
    }
    d3d11::ResourceRegister &slot = registers_[stage][reg];
    if (slot.view == view && slot.texture == id) return;
    // The old bit is cleared before the new one is set. When the same texture returns with another
    // view, the reverse order would erase the bit just set. The 64-bit one is needed because reg
    // can reach 63.
    if (d3d11::Texture *old = textures_.Find(slot.texture)) old->registers[stage] &= ~(uint64_t(1) << reg);
    if (d3d11::Texture *t = textures_.Find(id)) t->registers[stage] |= uint64_t(1) << reg;
    slot = {view, id, levels};
    resourceDirty_[stage].Add(reg);
}

// Pairs texture unit i of the program with bindings[i]. Call it after BindTargets, which empties
// registers that show a new target; a register emptied after this call would stay null for the
// draw and not get the default view.
void D3D11Device::BindTextures(const d3d11::Program &program, const TextureBinding *bindings, uint32_t count,
                               bool countBinds) {
    if (bindings == nullptr) count = 0;
    const d3d11::ProgramLayout &layout = program.layout;
    for (size_t i = 0; i < layout.units.size(); ++i) {
        const d3d11::TextureUnit &unit = layout.units[i];
        ID3D11ShaderResourceView *view = nullptr;
        uint32_t id = 0, levels = 0;
        // A two-dimensional unit without a usable texture gets the default view, and any other
        // kind of unit gets null.
        if (unit.twoDimensional) {
            view = defaultView_.Get();
            if (i < count) {
                if (d3d11::Texture *t = textures_.Find(bindings[i].texture); t != nullptr && t->view) {
                    view = t->view.Get();
                    id = bindings[i].texture;
                    levels = d3d11::LevelMask(t->info.levels);
                    if (countBinds) ++counters_.textureBinds;
                }
            }
        }
        // One unit can be read by both stages, each with its own register. A register outside 0 to
        // 63 is left alone, since the masks have 64 bits.
        if (unit.vertexRegister >= 0 && unit.vertexRegister < 64) BindResource(0, unit.vertexRegister, id, view, levels);
        if (unit.pixelRegister >= 0 && unit.pixelRegister < 64) BindResource(1, unit.pixelRegister, id, view, levels);
    }
    const std::vector<d3d11::SamplerSlot> *slots[2] = {&layout.vertexSlots, &layout.pixelSlots};
    for (int stage = 0; stage < 2; ++stage) {
        for (const d3d11::SamplerSlot &slot : *slots[stage]) {
            if (slot.reg >= 16) continue;
            BindSampler(stage, int(slot.reg), d3d11::SlotSampler(slot, layout.members, bindings, count), slot.comparison);
        }
        // Sending comes after all registers of the stage are recorded, so each stage needs at most
        // one call for textures and one for samplers.
        FlushResources(stage);
        FlushSamplers(stage);
    }
}

// Unlike textures and samplers, a changed constant buffer is sent at once. Here first and count
// are in constants of 16 bytes, so first 16 starts at byte 256.
void D3D11Device::BindConstants(int stage, int slot, ID3D11Buffer *buffer, uint32_t first, uint32_t count) {
    d3d11::ConstantBinding &binding = constants_[stage][slot];
    if (binding.valid && binding.buffer == buffer && binding.first == first && binding.count == count) return;
    if (constantOffsets_) {
        const UINT firsts[1] = {first}, counts[1] = {count};
        if (stage == 0) context1_->VSSetConstantBuffers1(UINT(slot), 1, &buffer, firsts, counts);
        else context1_->PSSetConstantBuffers1(UINT(slot), 1, &buffer, firsts, counts);
    } else {
        // Without offset support the whole buffer is bound from its start, and first and count
        // serve only the comparison above.
        if (stage == 0) context_->VSSetConstantBuffers(UINT(slot), 1, &buffer);
        else context_->PSSetConstantBuffers(UINT(slot), 1, &buffer);
    }
    binding = {buffer, first, count, true};
}

// Turns the requested targets into views and a size without touching the bindings; BindTargets
// applies the result. Attachments that can't be used are left out, and false means nothing is left
// to draw into.
bool D3D11Device::ResolveTargets(const RenderTargets &targets, d3d11::TargetSet &set) {
    set = {};
    if (targets.backbuffer) {
        if (!backbufferView_) return false;
        set.colors[0] = backbufferView_.Get();
        set.colorCount = 1;
        set.depth = depthView_.Get();
        set.width = width_;
        set.height = height_;
        set.backbuffer = true;
        return true;
    }
    bool sized = false;
    const int count = std::clamp(targets.colorCount, 0, 8);
    // Counting from 1 makes colorCount reach the last usable attachment. If attachments 0 and 2
    // are usable and 1 isn't, the count is 3 and colors[1] stays null, so shader outputs keep
    // their slots.
    for (int i = 1; i <= count; ++i) {
        const uint32_t id = targets.colors[i - 1];
        d3d11::Texture *t = textures_.Find(id);
        if (t == nullptr) continue;
        const int level = targets.levels[i - 1];
        ID3D11RenderTargetView *view = TargetView(*t, level);
        if (view == nullptr) continue;
        const int width = d3d11::LevelSize(t->info.width, level), height = d3d11::LevelSize(t->info.height, level);
        // D3D11 needs bound targets of equal size. The first usable attachment sets it, and later
        // ones that differ are dropped.
        if (sized && (width != set.width || height != set.height)) continue;
        sized = true;
        set.width = width;
        set.height = height;
        set.colors[i - 1] = view;
        set.colorCount = uint32_t(i);
        set.tracked[set.trackedCount] = id;
        // The shift is in range because TargetView has already refused a level outside the
        // texture.
        set.trackedLevels[set.trackedCount] = 1u << level;
        ++set.trackedCount;
    }
    if (d3d11::Texture *depth = textures_.Find(targets.depth); depth != nullptr && depth->depthView) {
        // With no colour target the depth texture sets the size. Otherwise it must match the
        // colour size exactly, or drawing goes on without depth.
        if (!sized) {
            set.width = depth->info.width;
            set.height = depth->info.height;
            set.depth = depth->depthView.Get();
        } else if (depth->info.width == set.width && depth->info.height == set.height) {
            set.depth = depth->depthView.Get();
        }
    }
    return set.colorCount > 0 || set.depth != nullptr;
}

bool D3D11Device::SingleTarget(uint32_t id, int level, d3d11::TargetSet &set) {
    set = {};
    d3d11::Texture *t = textures_.Find(id);
    if (t == nullptr) return false;
    ID3D11RenderTargetView *view = TargetView(*t, level);
    if (view == nullptr) return false;
    set.colors[0] = view;
    set.colorCount = 1;
    set.width = d3d11::LevelSize(t->info.width, level);
    set.height = d3d11::LevelSize(t->info.height, level);
    set.tracked[0] = id;
    set.trackedLevels[0] = 1u << level;
    set.trackedCount = 1;
    return true;
}

// Marks the new target levels in their textures so that BindResource can refuse them, and empties
// the registers that still show them.
void D3D11Device::BindTargets(const d3d11::TargetSet &set) {
    if (targetsValid_ && targets_.colorCount == set.colorCount && targets_.depth == set.depth &&
        std::equal(set.colors, set.colors + set.colorCount, targets_.colors))
        return;
    // Old marks go first. A texture in both the old and the new set would otherwise lose the mark
    // it had just been given.
    if (targetsValid_)
        for (uint32_t i = 0; i < targets_.trackedCount; ++i)
            if (d3d11::Texture *t = textures_.Find(targets_.tracked[i])) t->targetLevels = 0;
    for (uint32_t i = 0; i < set.trackedCount; ++i) {
        d3d11::Texture *t = textures_.Find(set.tracked[i]);
        if (t == nullptr) continue;
        const uint32_t level = set.trackedLevels[i];
        for (int stage = 0; stage < 2; ++stage) {
            for (int r = 0; r < 64; ++r) {
                // Only registers whose view covers the target level are emptied, so a view of
                // another level of the same texture stays bound.
                if ((t->registers[stage] >> r & 1) == 0 || (registers_[stage][r].levels & level) == 0) continue;
                registers_[stage][r] = {};
                t->registers[stage] &= ~(uint64_t(1) << r);
                resourceDirty_[stage].Add(r);
            }
            // This must reach the context before OMSetRenderTargets. D3D11 would otherwise null
            // the conflicting shader views itself, and registers_ would no longer match the
            // context.
            FlushResources(stage);
        }
        // The mask is added to, because one texture can be attached at two levels: levels 0 and 1
        // give 3.
        t->targetLevels |= level;
    }
    context_->OMSetRenderTargets(set.colorCount, set.colors, set.depth);
    targets_ = set;
    targetsValid_ = true;
}

void D3D11Device::UnbindTargets() {
    context_->OMSetRenderTargets(0, nullptr, nullptr);
    if (targetsValid_)
        for (uint32_t i = 0; i < targets_.trackedCount; ++i)
            if (d3d11::Texture *t = textures_.Find(targets_.tracked[i])) t->targetLevels = 0;
    targets_ = {};
    // With the cache marked invalid, the next BindTargets sends its set even if it equals the last
    // one.
    targetsValid_ = false;
}

// Forgets what the context was thought to hold and makes no context calls. Empty registers are
// recorded as null views, so a later request for null with id 0 is skipped; the context must
// really have nothing bound there.
void D3D11Device::ResetBindings() {
    for (auto &stage : registers_)
        for (d3d11::ResourceRegister &r : stage) r = {};
    for (auto &range : resourceDirty_) range.Reset();
    for (auto &stage : samplerRegisters_)
        for (d3d11::SamplerRegister &r : stage) r = {};
    for (auto &range : samplerDirty_) range.Reset();
    for (auto &stage : constants_)
        for (d3d11::ConstantBinding &c : stage) c = {};
    targetsValid_ = false;
    targets_ = {};
    boundBlend_ = nullptr;
    boundDepth_ = nullptr;
    boundRaster_ = nullptr;
    viewportValid_ = scissorValid_ = shadersValid_ = inputLayoutValid_ = false;
    for (d3d11::VertexSlot &slot : vertexSlots_) slot = {};
    vertexDirty_.Reset();
    boundIndexBuffer_ = nullptr;
    boundIndexFormat_ = DXGI_FORMAT_UNKNOWN;
    boundTopology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

}  // namespace infra::rhi
