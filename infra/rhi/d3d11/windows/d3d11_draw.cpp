// Draws and render batches: uniforms through the shared ring (or one buffer
// per size class), the base vertex and generic attribute values for shaders
// that read them, vertex streams, and quads through the shared index buffer.
#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

using d3d11::Com;

namespace {

// The command being drawn is current only while its draw runs.
struct CurrentDraw {
    // These refer to the device's own currentDraw_ and currentProgram_, so whichever return ends
    // the draw, the destructor nulls both. PrepareDraw stores the address of the caller's command
    // there, and that object may be gone once the draw returns.
    const DrawCommand *&command;
    d3d11::Program *&program;
    ~CurrentDraw() {
        command = nullptr;
        program = nullptr;
    }
};

// Used by Draw alone; DrawBatch picks between line and triangle lists itself. Triangles take the
// default branch.
D3D11_PRIMITIVE_TOPOLOGY PrimitiveTopology(Topology topology) {
    switch (topology) {
    case Topology::Lines: return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    case Topology::Points: return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    default: return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    }
}

}  // namespace

// The comparison is bitwise, so 0.0 against -0.0 counts as a change and costs just a repeated
// call. While viewportValid_ is false the cached value is unknown and the call goes through
// whatever it holds.
void D3D11Device::SetViewport(const D3D11_VIEWPORT &viewport) {
    if (viewportValid_ && std::memcmp(&viewport_, &viewport, sizeof viewport) == 0) return;
    context_->RSSetViewports(1, &viewport);
    viewport_ = viewport;
    viewportValid_ = true;
}

void D3D11Device::SetScissor(const D3D11_RECT &rect) {
    if (scissorValid_ && std::memcmp(&scissor_, &rect, sizeof rect) == 0) return;
    context_->RSSetScissorRects(1, &rect);
    scissor_ = rect;
    scissorValid_ = true;
}

// The two stages are compared separately, so programs sharing a vertex shader switch only the
// pixel stage. One flag covers both: when it is false, both are set again.
void D3D11Device::SetShaders(ID3D11VertexShader *vertex, ID3D11PixelShader *pixel) {
    if (!shadersValid_ || vertex != boundVertexShader_) context_->VSSetShader(vertex, nullptr, 0);
    if (!shadersValid_ || pixel != boundPixelShader_) context_->PSSetShader(pixel, nullptr, 0);
    boundVertexShader_ = vertex;
    boundPixelShader_ = pixel;
    shadersValid_ = true;
}

// Direct3D accepts a null layout, so null cannot stand for "unknown" in the cache;
// inputLayoutValid_ carries that instead.
void D3D11Device::SetInputLayout(ID3D11InputLayout *layout) {
    if (inputLayoutValid_ && layout == boundInputLayout_) return;
    context_->IASetInputLayout(layout);
    boundInputLayout_ = layout;
    inputLayoutValid_ = true;
}

// Only records the binding. The context sees it at the next FlushVertexSlots, so a draw issued
// without that flush would read the former buffers. The slot must be below 17.
void D3D11Device::SetVertexSlot(int slot, const d3d11::VertexSlot &binding) {
    if (vertexSlots_[slot] == binding) return;
    vertexSlots_[slot] = binding;
    vertexDirty_.Add(slot);
}

// Sends the whole dirty range in one call. With first = 1 and end = 4, slots 1 to 3 are packed
// into array entries 0 to 2, and an unchanged slot in between is sent again with its recorded
// value.
void D3D11Device::FlushVertexSlots() {
    if (vertexDirty_.Empty()) return;
    ID3D11Buffer *buffers[17] = {};
    UINT strides[17] = {}, offsets[17] = {};
    for (int s = vertexDirty_.first; s < vertexDirty_.end; ++s) {
        buffers[s - vertexDirty_.first] = vertexSlots_[s].buffer;
        strides[s - vertexDirty_.first] = vertexSlots_[s].stride;
        offsets[s - vertexDirty_.first] = vertexSlots_[s].offset;
    }
    context_->IASetVertexBuffers(UINT(vertexDirty_.first), UINT(vertexDirty_.end - vertexDirty_.first), buffers, strides,
                                 offsets);
    vertexDirty_.Reset();
}

void D3D11Device::SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    if (topology == boundTopology_) return;
    context_->IASetPrimitiveTopology(topology);
    boundTopology_ = topology;
}

// The byte offset is fixed at 0, so callers choose their starting point through the start index of
// the draw call.
void D3D11Device::SetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format) {
    if (buffer == boundIndexBuffer_ && format == boundIndexFormat_) return;
    context_->IASetIndexBuffer(buffer, format, 0);
    boundIndexBuffer_ = buffer;
    boundIndexFormat_ = format;
}

// Without discard the caller promises not to touch bytes that earlier draws may still read; with
// it, the former contents are lost and the whole buffer may be written. The mapping is usable only
// when this returns true.
bool D3D11Device::MapDiscard(ID3D11Buffer *buffer, bool discard, D3D11_MAPPED_SUBRESOURCE &mapped) {
    return SUCCEEDED(
        context_->Map(buffer, 0, discard ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped));
}

// Puts the program's uniform image into slot 0 of both stages, uploading it only when the stored
// copy cannot be reused. The driver vector is written into the same image, so a change there
// forces an upload even at an unchanged revision. A program without uniform bytes succeeds and
// leaves slot 0 as it was.
bool D3D11Device::BindUniforms(d3d11::Program &program, const DrawCommand &command, const float driver[4]) {
    const uint32_t bytes = program.layout.uniformBytes, size = program.layout.constantBufferBytes;
    if (bytes == 0) return true;
    const bool sameDriver = std::memcmp(program.driver, driver, sizeof program.driver) == 0;
    // A revision of 0 promises nothing about the bytes.
    const bool sameValues = command.uniformVersion != 0 && program.revision == command.uniformVersion && sameDriver;
    if (uniformRing_) {
        // An offset into the ring holds good only within the generation it was written in, because
        // a restart discards the buffer. The program's generation starts at -1, so its first draw
        // uploads.
        if (!(sameValues && program.ringGeneration == int64_t(ring_.generation))) {
            const d3d11::RingCursor::Place place = ring_.Next(size);
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (!MapDiscard(uniformRing_.Get(), place.restart, mapped)) {
                ring_.Abandon();
                return false;
            }
            // Map returns the start of the buffer even for a no-overwrite map, so the place's
            // offset has to be added by hand.
            d3d11::WriteUniformImage(static_cast<uint8_t *>(mapped.pData) + place.offset, bytes, command.uniforms,
                                     command.uniformSize, program.layout.driverOffset, driver);
            context_->Unmap(uniformRing_.Get(), 0);
            program.ringGeneration = int64_t(ring_.generation);
            program.ringOffset = place.offset;
            program.revision = command.uniformVersion;
            std::memcpy(program.driver, driver, sizeof program.driver);
            ring_.Commit(size);
        }
        // Constant-buffer ranges are counted in 16-byte constants: offset 512 and size 256 become
        // first 32, count 16. Direct3D also wants both numbers to be multiples of 16, hence blocks
        // in steps of 256 bytes.
        BindConstants(0, 0, uniformRing_.Get(), program.ringOffset / 16, size / 16);
        BindConstants(1, 0, uniformRing_.Get(), program.ringOffset / 16, size / 16);
        return true;
    }
    // Size 256 maps to entry 0 and 768 to entry 2. The size must be a nonzero multiple of 256, or
    // the index wraps or lands in the wrong class.
    const size_t index = size / 256 - 1;
    if (sizedUniforms_.size() <= index) sizedUniforms_.resize(index + 1);
    // Taken after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    d3d11::SizedUniforms &entry = sizedUniforms_[index];
    if (!entry.buffer) {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = size;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(device_->CreateBuffer(&desc, nullptr, &entry.buffer))) return false;
    }
    // The buffer is shared by the programs of its size class and holds just the last image
    // written, so the program's serial must match too. Two programs of one class drawn in turn
    // upload at each switch.
    const bool same = entry.written && entry.serial == program.serial && command.uniformVersion != 0 &&
                      entry.revision == command.uniformVersion &&
                      std::memcmp(entry.driver, driver, sizeof entry.driver) == 0;
    if (!same) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (!MapDiscard(entry.buffer.Get(), true, mapped)) return false;
        d3d11::WriteUniformImage(static_cast<uint8_t *>(mapped.pData), bytes, command.uniforms, command.uniformSize,
                                 program.layout.driverOffset, driver);
        context_->Unmap(entry.buffer.Get(), 0);
        entry.serial = program.serial;
        entry.revision = command.uniformVersion;
        std::memcpy(entry.driver, driver, sizeof entry.driver);
        entry.written = true;
    }
    BindConstants(0, 0, entry.buffer.Get(), 0, size / 16);
    BindConstants(1, 0, entry.buffer.Get(), 0, size / 16);
    return true;
}

// Supplies the first vertex in slot 1 of the vertex stage. Direct3D does not add the start vertex
// to SV_VertexID, so a shader that needs it has to read it from a constant. Programs that don't
// read it succeed at once. In a draw this must follow BindUniforms, whose upload it may have to
// repeat.
bool D3D11Device::BindBaseVertex(d3d11::Program &program, uint32_t base) {
    if (!program.needsBaseVertex) return true;
    if (uniformRing_) {
        // The value is reused across programs as long as the base is equal and the ring has not
        // restarted since it was written.
        if (!(baseVertexGeneration_ == int64_t(ring_.generation) && base == baseVertex_)) {
            const d3d11::RingCursor::Place place = ring_.Next(d3d11::kBaseVertexBytes);
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (!MapDiscard(uniformRing_.Get(), place.restart, mapped)) {
                ring_.Abandon();
                return false;
            }
            d3d11::WriteBaseVertex(static_cast<uint8_t *>(mapped.pData) + place.offset, base);
            context_->Unmap(uniformRing_.Get(), 0);
            baseVertexOffset_ = place.offset;
            baseVertex_ = base;
            baseVertexGeneration_ = int64_t(ring_.generation);
            // The commit comes before the uniforms are uploaded again below, so that their block
            // is placed behind this one instead of over it.
            ring_.Commit(d3d11::kBaseVertexBytes);
            // The restart discarded the draw's uniforms along with the rest.
            if (place.restart && currentDraw_ != nullptr && currentProgram_ != nullptr &&
                currentProgram_->ringGeneration != int64_t(ring_.generation) &&
                !BindUniforms(*currentProgram_, *currentDraw_, currentDriver_))
                return false;
        }
        BindConstants(0, 1, uniformRing_.Get(), baseVertexOffset_ / 16, d3d11::kBaseVertexBytes / 16);
        return true;
    }
    // This buffer is never shared with other data, so the base alone decides. The cached base
    // starts at 0xFFFFFFFF, so a first base of 0 is still written.
    if (base != baseVertex_) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (!MapDiscard(baseVertexBuffer_.Get(), true, mapped)) return false;
        d3d11::WriteBaseVertex(static_cast<uint8_t *>(mapped.pData), base);
        context_->Unmap(baseVertexBuffer_.Get(), 0);
        baseVertex_ = base;
    }
    BindConstants(0, 1, baseVertexBuffer_.Get(), 0, d3d11::kBaseVertexBytes / 16);
    return true;
}

// Compares the converted floats, not the incoming values, and skips the upload when they equal the
// last image. The cache is updated only after a successful map, so a failed one is tried again at
// the next draw.
bool D3D11Device::UploadGenerics(const float (*values)[4]) {
    float floats[32][4];
    d3d11::GenericFloats(values, floats);
    if (genericsValid_ && std::memcmp(floats, generics_, sizeof floats) == 0) return true;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (!MapDiscard(genericBuffer_.Get(), true, mapped)) return false;
    d3d11::WriteGenericImage(floats, static_cast<uint8_t *>(mapped.pData));
    context_->Unmap(genericBuffer_.Get(), 0);
    std::memcpy(generics_, floats, sizeof floats);
    genericsValid_ = true;
    ++genericUploads_;
    return true;
}

// Also flushes the vertex slots, so it has to run after the attribute slots are set, even for a
// layout without generics. On failure the slots stay dirty and go out with a later flush.
bool D3D11Device::BindGenerics(const d3d11::InputLayout &layout, const DrawCommand &command) {
    if (layout.usesGenerics) {
        if (!UploadGenerics(command.genericAttributes)) return false;
        // Stride 0 makes every vertex read the same bytes, which turns the buffer into constant
        // attribute values.
        SetVertexSlot(d3d11::kGenericSlot, {genericBuffer_.Get(), 0, 0});
    }
    FlushVertexSlots();
    return true;
}

// The state setup shared by Draw and DrawBatch. The caller must hold a CurrentDraw, since this
// stores pointers to the command and program. Raster state, topology, layout and vertex buffers
// are left to the caller. False means no draw may be issued.
bool D3D11Device::PrepareDraw(const DrawCommand &command, d3d11::Program &program, d3d11::TargetSet &set) {
    if (!ResolveTargets(command.targets, set)) return false;
    // Targets go first because binding a texture checks it against the current render targets and
    // substitutes the default texture on a clash. Binding textures earlier would check them
    // against the previous draw's targets.
    BindTargets(set);
    const Viewport &v = command.viewport;
    SetViewport({v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth});
    // With the scissor off the old rectangle stays bound.
    if (command.raster.scissor) {
        const d3d11::ScissorBox box = d3d11::DrawScissor(command.scissor);
        SetScissor({box.left, box.top, box.right, box.bottom});
    }
    SetBlend(command.blend);
    SetDepth(command.depth.test, command.depth.write, command.depth.compare);
    SetShaders(program.vertexShader.Get(), program.pixelShader.Get());
    // Needs the resolved set, as the vector depends on whether the target is the back buffer and
    // on its height. It is kept in a member so that BindBaseVertex can repeat the uniform upload.
    d3d11::DriverVector(set.backbuffer, set.height, currentDriver_);
    currentDraw_ = &command;
    currentProgram_ = &program;
    if (!BindUniforms(program, command, currentDriver_)) return false;
    BindTextures(program, command.textures, command.textureCount);
    return true;
}

// Counters are raised before any early return, so a dropped draw counts too. Six vertices in two
// instances add 12 vertices and, for triangles, 4 triangles.
void D3D11Device::Draw(const DrawCommand &command) {
    ++counters_.draws;
    counters_.vertices += uint64_t(command.instances) * command.count;
    if (command.topology == Topology::Triangles) counters_.triangles += uint64_t(command.instances) * (command.count / 3);
    if (command.count == 0 || command.instances == 0) return;
    d3d11::Program *program = programs_.Find(command.program);
    if (program == nullptr) return;
    // Cull value 3 drops both faces. Direct3D 11 has no such cull mode, so the draw is skipped
    // here; lines and points have no faces and go on.
    if (command.raster.cull == 3 && command.topology == Topology::Triangles) return;

    d3d11::LayoutKey key;
    key.serial = program->serial;
    const VertexLayout *layout = command.layout;
    if (layout != nullptr) {
        // Attributes past the sixteenth are ignored, which keeps the key's arrays and the slots
        // set below within bounds.
        key.count = std::min<uint32_t>(layout->attributeCount, 16);
        for (uint32_t i = 0; i < key.count; ++i) {
            const VertexAttribute &a = layout->attributes[i];
            key.locations[i] = a.location;
            key.formats[i] = a.format;
            // An attribute whose buffer index is out of range gets divisor 0, that is, it advances
            // per vertex.
            key.divisors[i] = a.buffer < layout->bufferCount && a.buffer < kMaxVertexBuffers ? layout->buffers[a.buffer].divisor : 0;
        }
    }
    const d3d11::InputLayout &input = FindInputLayout(*program, key);
    if (!input.valid) return;

    CurrentDraw current{currentDraw_, currentProgram_};
    d3d11::TargetSet set;
    if (!PrepareDraw(command, *program, set)) return;
    SetRaster(command.raster, set.backbuffer, command.topology);
    SetInputLayout(input.layout.Get());
    // Each attribute gets a slot of its own, even when several share a buffer. That lets its
    // offset be folded into the slot: buffer offset 64 plus attribute offset 12 binds at 76. A
    // buffer id that isn't found leaves the slot null, and Direct3D reads zeros from it.
    for (uint32_t i = 0; i < key.count; ++i) {
        const VertexAttribute &a = layout->attributes[i];
        d3d11::VertexSlot slot;
        if (a.buffer < kMaxVertexBuffers) {
            if (const d3d11::Buffer *buffer = buffers_.Find(command.vertexBuffers[a.buffer])) slot.buffer = buffer->buffer.Get();
            slot.offset = command.vertexOffsets[a.buffer];
        }
        // A stride of 0 or a missing buffer description falls back to the stride of the
        // attribute's format.
        const bool ownStride = a.buffer < layout->bufferCount && a.buffer < kMaxVertexBuffers &&
                               layout->buffers[a.buffer].stride != 0;
        slot.stride = ownStride ? layout->buffers[a.buffer].stride : d3d11::NaturalStride(a.format);
        slot.offset += a.offset;
        SetVertexSlot(int(i), slot);
    }
    if (!BindGenerics(input, command)) return;
    SetTopology(PrimitiveTopology(command.topology));

    // Index buffer id 0 means a draw without indices.
    if (command.indexBuffer == 0) {
        if (!BindBaseVertex(*program, command.firstVertex)) return;
        if (command.instances >= 2) context_->DrawInstanced(command.count, command.instances, command.firstVertex, 0);
        else context_->Draw(command.count, command.firstVertex);
        return;
    }
    const d3d11::Buffer *index = buffers_.Find(command.indexBuffer);
    if (index == nullptr) return;
    // The indices already number the vertices from the start of the streams and the draw adds no
    // base, so the shader gets 0.
    if (!BindBaseVertex(*program, 0)) return;
    SetIndexBuffer(index->buffer.Get(), command.indexType == 1 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT);
    if (command.instances >= 2) context_->DrawIndexedInstanced(command.count, command.instances, command.firstIndex, 0, 0);
    else context_->DrawIndexed(command.count, command.firstIndex, 0);
}

// Copies the batch's vertex arrays into the shared stream buffer once, sets the common state once,
// then issues the planned draws with only texture, raster, topology and base-vertex changes
// between them.
void D3D11Device::DrawBatch(const BatchCommand &batch) {
    if (batch.vertexCount == 0 || batch.calls == nullptr) return;
    d3d11::Program *program = programs_.Find(batch.program);
    if (program == nullptr) {
        counters_.draws += batch.callCount;
        return;
    }
    // Normals are neither copied nor bound for a program that doesn't read location 2, which also
    // keeps them out of the layout key.
    const bool normals = batch.normals != nullptr && program->readsLocation2;
    d3d11::LayoutKey key;
    key.serial = program->serial;
    struct Stream {
        const void *data;
        uint8_t location, format;
        uint32_t stride;
    };
    Stream streams[4];
    uint32_t streamCount = 0;
    if (batch.positions != nullptr) streams[streamCount++] = {batch.positions, 0, 2, 12};
    if (batch.texcoords != nullptr) streams[streamCount++] = {batch.texcoords, 1, 1, 8};
    if (normals) streams[streamCount++] = {batch.normals, 2, 2, 12};
    if (batch.colors != nullptr) streams[streamCount++] = {batch.colors, 3, 4, 4};
    key.count = streamCount;
    for (uint32_t i = 0; i < streamCount; ++i) {
        key.locations[i] = streams[i].location;
        key.formats[i] = streams[i].format;
    }
    const d3d11::InputLayout &input = FindInputLayout(*program, key);
    const bool cullBoth = batch.raster.cull == 3;
    const d3d11::BatchPlan plan = d3d11::PlanBatch(batch.calls, batch.callCount, batch.vertexCount, cullBoth);
    // QuadIndices runs before the index buffer is bound further down, so that the binding picks up
    // a buffer large enough for this plan.
    if (!input.valid || !QuadIndices(plan.quads)) return;

    const d3d11::StreamPlacement placement = d3d11::PlaceStreams(batch.vertexCount, batch.positions != nullptr,
                                                                 batch.texcoords != nullptr, normals,
                                                                 batch.colors != nullptr);
    if (stream_.capacity < placement.size) {
        // Doubles the capacity, or takes the needed size if that is larger: 4 MiB becomes 8 for a
        // need of 5, but 9 for a need of 9. The test against UINT32_MAX / 2 keeps the doubling
        // from wrapping.
        const uint32_t capacity = std::max(stream_.capacity > UINT32_MAX / 2 ? placement.size : stream_.capacity * 2,
                                           placement.size);
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = capacity;
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        // Created on the side, so a failure leaves the old buffer and its cursor usable.
        Com<ID3D11Buffer> grown;
        if (FAILED(device_->CreateBuffer(&desc, nullptr, &grown))) return;
        streamBuffer_ = std::move(grown);
        stream_ = d3d11::RingCursor(capacity);
    }
    const d3d11::RingCursor::Place place = stream_.Next(placement.size);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (!MapDiscard(streamBuffer_.Get(), place.restart, mapped)) {
        // As with the uniform ring: after a failed map only a discarding restart is safe.
        stream_.Abandon();
        return;
    }
    uint8_t *out = static_cast<uint8_t *>(mapped.pData) + place.offset;
    const uint32_t places[4] = {placement.positions, placement.texcoords, placement.normals, placement.colors};
    uint32_t streamPlaces[4] = {};
    for (uint32_t i = 0; i < streamCount; ++i) {
        // Places are looked up by location, not by stream number. With positions and colours only,
        // the colours are stream 1 but location 3, so they take places[3].
        streamPlaces[i] = places[streams[i].location];
        std::memcpy(out + streamPlaces[i], streams[i].data, size_t(batch.vertexCount) * streams[i].stride);
    }
    context_->Unmap(streamBuffer_.Get(), 0);
    stream_.Commit(placement.size);

    // Has to live through the whole loop below: a base-vertex upload there can restart the uniform
    // ring, and the uniforms are then written again from these pointers.
    CurrentDraw current{currentDraw_, currentProgram_};
    d3d11::TargetSet set;
    if (!PrepareDraw(batch, *program, set)) return;
    SetInputLayout(input.layout.Get());
    for (uint32_t i = 0; i < streamCount; ++i)
        SetVertexSlot(int(i), {streamBuffer_.Get(), streams[i].stride, place.offset + streamPlaces[i]});
    if (!BindGenerics(input, batch)) return;
    SetIndexBuffer(quadIndices_.Get(), DXGI_FORMAT_R32_UINT);

    const bool perCall = batch.callTextureUnits != 0 && batch.textures != nullptr && batch.textureCount > 0;
    // A copy, so that units outside the mask keep the batch's own texture and sampler while the
    // others change per call.
    if (perCall) batchBindings_.assign(batch.textures, batch.textures + batch.textureCount);

    // The plan has already counted the batch as a whole, so the loop adds nothing to the counters
    // and its BindTextures calls pass false for the same reason.
    counters_.draws += plan.counted.draws;
    counters_.textureBinds += plan.counted.textureBinds;
    counters_.vertices += plan.counted.vertices;
    counters_.triangles += plan.counted.triangles;

    bool rasterStale = true, previousLines = false;
    for (const d3d11::BatchDraw &draw : plan.draws) {
        const BatchCall &call = batch.calls[draw.call];
        if (perCall) {
            for (uint32_t k = 0; k < batch.textureCount && k < 64; ++k) {
                // Mask 0b101 replaces the texture and sampler of bindings 0 and 2 and leaves
                // binding 1 alone.
                if ((batch.callTextureUnits >> k & 1) == 0) continue;
                batchBindings_[k].texture = call.texture;
                batchBindings_[k].sampler = call.sampler;
            }
            BindTextures(*program, batchBindings_.data(), batch.textureCount, false);
        }
        // The raster state depends on the topology, so it is set for the first draw and again when
        // the plan switches between lines and triangles.
        if (rasterStale || draw.lines != previousLines)
            SetRaster(batch.raster, set.backbuffer, draw.lines ? Topology::Lines : Topology::Triangles);
        rasterStale = false;
        previousLines = draw.lines;
        SetTopology(draw.lines ? D3D11_PRIMITIVE_TOPOLOGY_LINELIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // For quads draw.first is a position in the index buffer, so the base is 0; otherwise it
        // is the first vertex and is passed on as the base.
        if (!BindBaseVertex(*program, draw.quads ? 0 : draw.first)) {
            rasterStale = true;
            continue;
        }
        if (draw.quads) context_->DrawIndexed(draw.count, draw.first, 0);
        else context_->Draw(draw.count, draw.first);
    }
}

}  // namespace infra::rhi
