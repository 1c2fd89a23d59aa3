/*
 * Keeps the emulated GL objects in tables indexed by name and decides when the device object
 * behind a name may go. Textures and renderbuffers are counted by framebuffer attachments, buffers
 * by vertex arrays; an entry dies once it has neither a name nor a reference. SetAttachment moves
 * attachment references, and deletion and detaching both run through it. The blend state is
 * derived, so DeriveBlendState has to run again after a change to blendEnabled, deviceBlend or
 * colorMask.
 */
#include "infra/rhi/session.h"

#include "raylib_core/raylib.h"

namespace infra::rhi {

Session::Session() {
    // Entry 0 of every name table exists from the start, so name 0 never names an object.
    textures.emplace_back();
    renderbuffers.emplace_back();
    buffers.emplace_back();
    nameSlots.emplace_back();
    // This entry is a null pointer, since framebuffer 0 has no object of its own.
    framebuffers.emplace_back();
    // Unlike the other entries 0, this is a usable object: the default array bound under name 0.
    // The raw pointer taken from it survives growth of the table, because the table moves only the
    // unique_ptr.
    vertexArrays.push_back(std::make_unique<VertexArrayObject>());
    vertexArray = vertexArrays[0].get();
    // An attribute without an array reads (0, 0, 0, 1); the other three components are already
    // zero.
    for (auto &value : attributeDefaults) value[3] = 1.0f;
    batchDraws.reserve(256);
}

std::unique_ptr<Session> CreateSession(std::unique_ptr<Device> device, int width, int height) {
    auto session = std::make_unique<Session>();
    // Must come before the move, which leaves the local pointer null.
    session->caps = device->Caps();
    session->device = std::move(device);
    const int32_t box[4] = {0, 0, width, height};
    for (int i = 0; i < 4; i++) {
        session->viewport[i] = box[i];
        session->scissorBox[i] = box[i];
    }
    // Blending starts off, so this yields the default blend block with the full colour mask of 15.
    DeriveBlendState(*session);
    return session;
}

bool ValidTexture(const Session &session, uint32_t name) {
    // A texture deleted while still attached stays alive but loses its name, so it is refused here
    // although its device texture still exists.
    return name != 0 && name < session.textures.size() && session.textures[name].alive && session.textures[name].named;
}

bool ValidRenderbuffer(const Session &session, uint32_t name) {
    return name != 0 && name < session.renderbuffers.size() && session.renderbuffers[name].alive &&
           session.renderbuffers[name].named;
}

bool ValidBuffer(const Session &session, uint32_t name) {
    return name != 0 && name < session.buffers.size() && session.buffers[name].alive && session.buffers[name].named;
}

VertexArrayObject *FindVertexArray(Session &session, uint32_t name) {
    // Name 0 passes, unlike in the other lookups, and gives the default array.
    if (name >= session.vertexArrays.size()) return nullptr;
    VertexArrayObject *array = session.vertexArrays[name].get();
    return (array != nullptr && array->alive) ? array : nullptr;
}

FramebufferObject *FindFramebuffer(Session &session, uint32_t name) {
    // Null covers both the back buffer (name 0) and an unknown name; a caller that must tell them
    // apart has to look at the name.
    if (name == 0 || name >= session.framebuffers.size()) return nullptr;
    return session.framebuffers[name].get();
}

ShaderObject *FindShader(Session &session, uint32_t name) {
    if (name == 0 || name >= session.nameSlots.size()) return nullptr;
    // Null as well when the slot holds a program, because both kinds share the numbering.
    return session.nameSlots[name].shader.get();
}

ProgramObject *FindProgram(Session &session, uint32_t name) {
    if (name == 0 || name >= session.nameSlots.size()) return nullptr;
    return session.nameSlots[name].program.get();
}

// Checks neither the name flag nor the reference count: the caller must know that nothing holds
// the texture any more. The entry is reset in place, so the names after it keep their index.
void DestroyTextureObject(Session &session, uint32_t name) {
    if (name == 0 || name >= session.textures.size()) return;
    TextureObject &entry = session.textures[name];
    if (entry.texture != 0) session.device->DestroyTexture(entry.texture);
    if (entry.companion != 0) session.device->DestroyTexture(entry.companion);
    entry = TextureObject{};
    // Makes framebuffers recompute targets that may still carry the destroyed device id.
    session.textureGeneration++;
}

namespace {

void DestroyRenderbufferObject(Session &session, uint32_t name) {
    // No range check here; the only caller passes a name that AdjustAttachmentRefs has already
    // checked.
    RenderbufferObject &entry = session.renderbuffers[name];
    if (entry.texture != 0) session.device->DestroyTexture(entry.texture);
    entry = RenderbufferObject{};
    session.textureGeneration++;
}

// Adds delta to the attachment count of an alive object; returns whether the
// object is now unreferenced and unnamed, so it must go.
bool AdjustAttachmentRefs(Session &session, const Attachment &attachment, int delta) {
    if (attachment.name == 0) return false;
    if (attachment.renderbuffer) {
        if (attachment.name >= session.renderbuffers.size()) return false;
        RenderbufferObject &entry = session.renderbuffers[attachment.name];
        if (!entry.alive) return false;
        if (delta > 0) {
            entry.attachmentRefs++;
            return false;
        }
        // The count is unsigned, so a decrease at 0 would wrap to a huge value and keep the object
        // forever.
        if (entry.attachmentRefs > 0) entry.attachmentRefs--;
        return entry.attachmentRefs == 0 && !entry.named;
    }
    if (attachment.name >= session.textures.size()) return false;
    TextureObject &entry = session.textures[attachment.name];
    if (!entry.alive) return false;
    if (delta > 0) {
        entry.attachmentRefs++;
        return false;
    }
    if (entry.attachmentRefs > 0) entry.attachmentRefs--;
    // Example: a deleted texture held by two attachments goes from 2 to 1 and answers false, then
    // from 1 to 0 and answers true.
    return entry.attachmentRefs == 0 && !entry.named;
}

}  // namespace

void DeleteTextureName(Session &session, uint32_t name) {
    if (!ValidTexture(session, name)) return;
    for (TextureUnit &unit : session.units) {
        if (unit.texture2D == name) unit.texture2D = 0;
        if (unit.cubeMap == name) unit.cubeMap = 0;
    }
    // Detaching happens while the name flag is still set, so SetAttachment cannot destroy the
    // entry on the way and the decision is left to the check below.
    DetachFromBoundFramebuffers(session, name, false);
    TextureObject &entry = session.textures[name];
    entry.named = false;
    // A framebuffer that is not bound keeps its reference; the texture then lives on unnamed until
    // SetAttachment replaces that slot.
    if (entry.attachmentRefs == 0) DestroyTextureObject(session, name);
}

void SetAttachment(Session &session, FramebufferObject &framebuffer, Attachment &slot, const Attachment &value) {
    // The level is left out on purpose of counting: moving from level 0 to level 2 of one texture
    // changes no reference, yet the new level is still stored.
    const bool same = slot.name == value.name && slot.renderbuffer == value.renderbuffer;
    // A copy, because the slot is overwritten before the old reference is dropped.
    const Attachment previous = slot;
    // The new reference is taken before the old one goes, so re-storing an
    // object never drops it to zero on the way.
    if (!same) AdjustAttachmentRefs(session, value, +1);
    slot = value;
    if (!same && AdjustAttachmentRefs(session, previous, -1)) {
        if (previous.renderbuffer) DestroyRenderbufferObject(session, previous.name);
        else DestroyTextureObject(session, previous.name);
    }
    // Set even for the same object, since its level may have changed.
    framebuffer.dirty = true;
}

void DetachFromBoundFramebuffers(Session &session, uint32_t name, bool renderbuffer) {
    const uint32_t bound[2] = {session.drawFramebuffer, session.readFramebuffer};
    for (int b = 0; b < 2; b++) {
        // One framebuffer bound for both drawing and reading needs a single pass.
        if (b == 1 && bound[1] == bound[0]) break;
        FramebufferObject *framebuffer = FindFramebuffer(session, bound[b]);
        if (framebuffer == nullptr) continue;
        for (Attachment &slot : framebuffer->attachments) {
            // An empty attachment has name 0, which is never counted, so this only drops the old
            // reference.
            if (slot.name == name && slot.renderbuffer == renderbuffer) SetAttachment(session, *framebuffer, slot, Attachment{});
        }
    }
}

void ReleaseBuffer(Session &session, uint32_t name) {
    if (name == 0 || name >= session.buffers.size()) return;
    BufferObject &entry = session.buffers[name];
    // Tests alive rather than ValidBuffer, because a deleted buffer that vertex arrays still use
    // must remain releasable.
    if (!entry.alive || entry.vertexArrayRefs == 0) return;
    entry.vertexArrayRefs--;
    if (entry.vertexArrayRefs == 0 && !entry.named) {
        if (entry.buffer != 0) session.device->DestroyBuffer(entry.buffer);
        entry = BufferObject{};
    }
}

void DeriveBlendState(Session &session) {
    BlendState &blend = session.blend;
    const uint8_t *device = session.deviceBlend;
    if (!session.blendEnabled) {
        // Factors set while blending is off stay in deviceBlend and take effect once it is
        // enabled.
        blend = BlendState{};
    } else {
        blend.enabled = true;
        blend.colorOp = device[4];
        blend.alphaOp = device[5];
        // Min and max ignore the factors; the devices want them neutral.
        const bool colorMinMax = blend.colorOp == kBlendMin || blend.colorOp == kBlendMax;
        const bool alphaMinMax = blend.alphaOp == kBlendMin || blend.alphaOp == kBlendMax;
        // Colour and alpha are judged apart: with Max for colour and Add for alpha, colour gets
        // One and Zero while alpha keeps device[2] and device[3].
        blend.srcColor = colorMinMax ? BlendFactor::One : BlendFactor(device[0]);
        blend.dstColor = colorMinMax ? BlendFactor::Zero : BlendFactor(device[1]);
        blend.srcAlpha = alphaMinMax ? BlendFactor::One : BlendFactor(device[2]);
        blend.dstAlpha = alphaMinMax ? BlendFactor::Zero : BlendFactor(device[3]);
    }
    // Comes after both branches, as the mask also applies with blending off and the reset above
    // would have overwritten it.
    blend.writeMask = session.colorMask;
}

namespace emu {

uint32_t CreateBufferName(Session &session, const void *data, int size, bool index, bool dynamic) {
    uint32_t id = 0;
    // A size of 0 or less never reaches the device and logs nothing, but still yields a name.
    if (size >= 1) {
        id = session.device->CreateBuffer((uint32_t)size, index, dynamic, data);
        if (id == 0) TraceLog(LOG_WARNING, "RHI: buffer of %i bytes could not be created", size);
    }
    BufferObject entry;
    entry.alive = true;
    entry.named = true;
    entry.buffer = id;
    // A refused buffer of 64 bytes is recorded with size 0, so the entry never claims storage it
    // lacks.
    entry.size = id != 0 ? (uint32_t)size : 0;
    entry.index = index;
    entry.dynamic = dynamic;
    session.buffers.push_back(entry);
    // Entry 0 is taken by the constructor, so the first buffer of a session gets name 1.
    return (uint32_t)(session.buffers.size() - 1);
}

}  // namespace emu

}  // namespace infra::rhi
