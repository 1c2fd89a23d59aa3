// Buffers, vertex arrays and mesh draws under a native device: GL's binding
// rules kept in the session, attribute setups turned into interned device
// layouts, and every draw one device command carrying the pipeline state.
#include "infra/rhi/emu.h"
#include "infra/rhi/emu_draw.h"
#include "infra/rhi/native_state.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace infra::rhi {

namespace {

Session *LiveVertexSession() { return G().session.get(); }

// GL's type enums, stored in the attribute as the caller passed them. AcceptedType admits all of
// them, while FormatCode translates only a subset.
constexpr uint32_t kByte = 0x1400;
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kShort = 0x1402;
constexpr uint32_t kUnsignedShort = 0x1403;
constexpr uint32_t kInt = 0x1404;
constexpr uint32_t kUnsignedInt = 0x1405;
constexpr uint32_t kDouble = 0x140A;
constexpr uint32_t kHalfFloat = 0x140B;
constexpr uint32_t kFixed = 0x140C;
constexpr uint32_t kUnsignedInt2101010Rev = 0x8368;
constexpr uint32_t kInt2101010Rev = 0x8D9F;

// The device format code and byte size of an attribute; false when unsupported.
bool FormatCode(const AttributeState &a, uint8_t &code, uint32_t &size) {
    const uint32_t n = a.components;
    switch (a.type) {
    // Float codes run from 0 to 3, so three components give code 2 and 12 bytes. The outputs are
    // written even when the count is out of range, so they mean something only if the result is
    // true.
    case glenum::kFloat: code = (uint8_t)(n - 1), size = 4 * n; return n >= 1 && n <= 4;
    case kUnsignedByte:
        if (n != 4) return false;
        code = a.normalized ? 4 : 5, size = 4;
        return true;
    case kShort:
        if (n != 2 && n != 4) return false;
        // Normalized shorts use codes 6 and 7, plain ones 10 and 11, for two and four components.
        // Odd counts have no device format here.
        code = (uint8_t)(a.normalized ? (n == 2 ? 6 : 7) : (n == 2 ? 10 : 11)), size = 2 * n;
        return true;
    case kUnsignedShort:
        if (!a.normalized || (n != 2 && n != 4)) return false;
        code = n == 2 ? 8 : 9, size = 2 * n;
        return true;
    case kInt:
        if (a.normalized || n < 1 || n > 4) return false;
        // Integer codes follow on from the 16-bit ones: 12 to 15 for signed with one to four
        // components, and 16 to 19 for the unsigned case below.
        code = (uint8_t)(11 + n), size = 4 * n;
        return true;
    case kUnsignedInt:
        if (a.normalized || n < 1 || n > 4) return false;
        code = (uint8_t)(15 + n), size = 4 * n;
        return true;
    default: return false;
    }
}

// Decides what rlSetVertexAttribute will record, which is wider than what can be drawn. A double
// attribute is stored, but FormatCode rejects it and the layout leaves it out.
bool AcceptedType(int type) {
    const uint32_t t = (uint32_t)type;
    return t == kByte || t == kUnsignedByte || t == kShort || t == kUnsignedShort || t == kInt || t == kUnsignedInt ||
           t == glenum::kFloat || t == kDouble || t == kHalfFloat || t == kFixed || t == kUnsignedInt2101010Rev ||
           t == kInt2101010Rev;
}

// A name can be alive without device storage behind it; such a buffer counts as unusable for
// drawing.
bool LiveDeviceBuffer(const Session &session, uint32_t name) {
    return name != 0 && name < session.buffers.size() && session.buffers[name].alive && session.buffers[name].buffer != 0;
}

// Counts one reference for each place in a vertex array that holds the buffer, so a buffer used by
// three attributes has three. Each call needs a matching ReleaseBuffer when that place is changed
// or cleared.
void Retain(Session &session, uint32_t name) {
    if (name != 0 && name < session.buffers.size() && session.buffers[name].alive) session.buffers[name].vertexArrayRefs++;
}

void SetElementBuffer(Session &session, VertexArrayObject &array, uint32_t name) {
    if (array.elementBuffer == name) return;
    // The new buffer is retained and stored before the old one is released, so the array never
    // refers to a buffer whose reference has been given up.
    Retain(session, name);
    const uint32_t old = array.elementBuffer;
    array.elementBuffer = name;
    ReleaseBuffer(session, old);
}

// Compares only the entries in use, so leftover values in unused slots cannot make two equal
// layouts differ.
bool SameLayout(const VertexLayout &a, const VertexLayout &b) {
    if (a.attributeCount != b.attributeCount || a.bufferCount != b.bufferCount) return false;
    for (int i = 0; i < a.attributeCount; i++) {
        const VertexAttribute &x = a.attributes[i], &y = b.attributes[i];
        if (x.location != y.location || x.format != y.format || x.buffer != y.buffer || x.offset != y.offset) return false;
    }
    for (int i = 0; i < a.bufferCount; i++) {
        if (a.buffers[i].stride != b.buffers[i].stride || a.buffers[i].divisor != b.buffers[i].divisor) return false;
    }
    return true;
}

// Rebuilds the cached device layout and bindings from the GL attribute state. SubmitDraw calls it
// only when layoutDirty is set, so any change to an attribute or its buffer must set that flag.
void BuildVertexInput(Session &session, VertexArrayObject &array) {
    // Cleared up front so that an array with nothing usable is not rebuilt on every draw; its
    // layout stays null and its binding count 0.
    array.layoutDirty = false;
    array.bindingCount = 0;
    array.layout = nullptr;
    struct Binding {
        uint32_t buffer, stride, divisor, start, end;
    } bindings[kMaxVertexBuffers];
    VertexLayout layout;
    // Slots past attributeCount keep code 3, which is four floats in FormatCode's numbering.
    for (auto &attribute : layout.attributes) attribute.format = 3;
    uint32_t count = 0;
    for (int location = 0; location < kMaxVertexAttributes; location++) {
        const AttributeState &a = array.attributes[location];
        if (!a.enabled || !LiveDeviceBuffer(session, a.buffer)) continue;
        uint8_t code = 0;
        uint32_t size = 0;
        if (!FormatCode(a, code, size)) {
            static bool warned = false;
            if (!warned) {
                warned = true;
                TraceLog(LOG_WARNING, "RHI: unsupported vertex attribute format (type 0x%x, %i components%s)", a.type,
                         (int)a.components, a.normalized ? ", normalized" : "");
            }
            continue;
        }
        // In GL a stride of 0 means tightly packed, so the attribute's own size is used.
        const uint32_t stride = a.stride != 0 ? a.stride : size;
        const uint32_t start = a.offset, end = a.offset + size;
        uint32_t b = 0;
        for (; b < count; b++) {
            Binding &x = bindings[b];
            // Attributes share a binding when together they fit in one stride. Positions at 0 to
            // 12 and coordinates at 12 to 20 with stride 20 span 20 bytes and merge. Separate
            // blocks at 0 and 1200 with stride 12 would span 1212 and get two bindings.
            if (x.buffer == a.buffer && x.stride == stride && x.divisor == a.divisor &&
                std::max(x.end, end) - std::min(x.start, start) <= stride) {
                x.start = std::min(x.start, start);
                x.end = std::max(x.end, end);
                break;
            }
        }
        if (b == count) bindings[count++] = Binding{a.buffer, stride, a.divisor, start, end};
        VertexAttribute &out = layout.attributes[layout.attributeCount++];
        out.location = (uint8_t)location;
        out.format = code;
        out.buffer = (uint8_t)b;
        // Still relative to the whole buffer, because a later attribute can move the binding's
        // start down. The subtraction after the loop makes it relative to the final start.
        out.offset = a.offset;
    }
    if (layout.attributeCount == 0) return;
    for (int i = 0; i < layout.attributeCount; i++) layout.attributes[i].offset -= bindings[layout.attributes[i].buffer].start;
    layout.bufferCount = (uint8_t)count;
    for (uint32_t b = 0; b < count; b++) {
        layout.buffers[b] = VertexBufferLayout{bindings[b].stride, bindings[b].divisor};
        // The device handle is cached until the next rebuild, so detaching a buffer has to mark
        // the array dirty.
        array.bindingBuffers[b] = session.buffers[bindings[b].buffer].buffer;
        array.bindingOffsets[b] = bindings[b].start;
        array.bindingNames[b] = bindings[b].buffer;
        // The bytes one vertex really occupies, which may be less than the stride. VerticesFit
        // uses it for the last vertex.
        array.bindingSpans[b] = bindings[b].end - bindings[b].start;
    }
    array.bindingCount = (uint8_t)count;
    // Equal layouts share one interned object. Storing them through unique_ptr keeps array.layout
    // valid when the vector grows.
    for (const auto &interned : session.vertexLayouts) {
        if (SameLayout(*interned, layout)) {
            array.layout = interned.get();
            return;
        }
    }
    session.vertexLayouts.push_back(std::make_unique<VertexLayout>(layout));
    array.layout = session.vertexLayouts.back().get();
}

// Whether every per-vertex binding holds vertices up to the draw's last one.
bool VerticesFit(const Session &session, const VertexArrayObject &array, uint64_t last) {
    for (int b = 0; b < array.bindingCount; b++) {
        const VertexBufferLayout &binding = array.layout->buffers[b];
        // Per-instance bindings advance by instance, so the last vertex number says nothing about
        // them.
        if (binding.divisor != 0) continue;
        const uint32_t name = array.bindingNames[b];
        const uint64_t size = name < session.buffers.size() ? session.buffers[name].size : 0;
        // The last vertex needs its span and not a full stride. With offset 0, stride 20, span 16
        // and last = 2, the buffer must hold 40 + 16 = 56 bytes.
        if ((uint64_t)array.bindingOffsets[b] + last * binding.stride + array.bindingSpans[b] > size) return false;
    }
    return true;
}

// Shared end of all draw calls. A draw that cannot be carried out is dropped silently. count must
// be at least 1, since the last vertex is computed as first + count - 1.
void SubmitDraw(Session &session, VertexArrayObject &array, bool indexed, uint32_t first, uint32_t count,
                uint32_t instances) {
    DrawCommand command;
    FramebufferObject *target = nullptr;
    if (!FillCommonState(session, command, target)) return;
    if (array.layoutDirty) BuildVertexInput(session, array);
    command.layout = array.layout;
    for (int b = 0; b < array.bindingCount; b++) {
        command.vertexBuffers[b] = array.bindingBuffers[b];
        command.vertexOffsets[b] = array.bindingOffsets[b];
    }
    command.topology = Topology::Triangles;
    if (indexed) {
        if (!LiveDeviceBuffer(session, array.elementBuffer)) return;
        const BufferObject &elements = session.buffers[array.elementBuffer];
        // Indices past the element buffer's end would be read outside it.
        if (((uint64_t)first + count) * 2 > elements.size) return;
        command.indexBuffer = elements.buffer;
        command.indexType = 0;
        command.firstIndex = first;
    } else {
        // Vertices past a buffer's end would be read outside it, which GL leaves undefined.
        if (!VerticesFit(session, array, (uint64_t)first + count - 1)) return;
        command.firstVertex = first;
    }
    command.count = count;
    command.instances = instances;
    session.device->Draw(command);
    // The draw may have changed gray textures attached to the target, so their companions must be
    // converted again before they are next sampled.
    if (target != nullptr) MarkCompanionsStale(session, *target);
}

// The id must already be validated, because it indexes the table directly. A range that does not
// fit is dropped as a whole, and the 64-bit sum prevents overflow.
void UpdateData(Session &session, unsigned int id, const void *data, int dataSize, int offset) {
    const BufferObject &buffer = session.buffers[id];
    if (buffer.buffer == 0 || data == nullptr || dataSize <= 0 || offset < 0 ||
        (uint64_t)offset + (uint64_t)dataSize > buffer.size) {
        return;
    }
    session.device->UpdateBuffer(buffer.buffer, (uint32_t)offset, (uint32_t)dataSize, data);
}

VertexArrayObject &Bound(Session &session) { return *session.vertexArray; }

// Name and pointer must change together, and this is the helper that does it. The pointer is
// borrowed from session.vertexArrays, so it has to move away before that entry is reset.
void BindArray(Session &session, uint32_t name, VertexArrayObject *array) {
    session.vertexArrayName = name;
    session.vertexArray = array;
}

}  // namespace

namespace emu {

unsigned int rlLoadVertexBuffer(const void *buffer, int size, bool dynamic) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return 0;
    const uint32_t name = CreateBufferName(*session, buffer, size, false, dynamic);
    session->arrayBuffer = name;
    return name;
}

unsigned int rlLoadVertexBufferElement(const void *buffer, int size, bool dynamic) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return 0;
    const uint32_t name = CreateBufferName(*session, buffer, size, true, dynamic);
    // In GL the element buffer binding belongs to the vertex array, so loading one attaches it to
    // whichever array is bound now and takes a reference.
    SetElementBuffer(*session, Bound(*session), name);
    return name;
}

void rlUpdateVertexBuffer(unsigned int id, const void *data, int dataSize, int offset) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return;
    if (id == 0) {
        session->arrayBuffer = 0;
        return;
    }
    if (!ValidBuffer(*session, id)) return;
    // The buffer stays bound after the update, so it is also the one a following
    // rlSetVertexAttribute attaches.
    session->arrayBuffer = id;
    UpdateData(*session, id, data, dataSize, offset);
}

void rlUpdateVertexBufferElements(unsigned int id, const void *data, int dataSize, int offset) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return;
    if (id == 0) {
        SetElementBuffer(*session, Bound(*session), 0);
        return;
    }
    if (!ValidBuffer(*session, id)) return;
    SetElementBuffer(*session, Bound(*session), id);
    UpdateData(*session, id, data, dataSize, offset);
}

void rlEnableVertexBuffer(unsigned int id) {
    Session *session = LiveVertexSession();
    if (session != nullptr && (id == 0 || ValidBuffer(*session, id))) session->arrayBuffer = id;
}

void rlDisableVertexBuffer() {
    if (Session *session = LiveVertexSession()) session->arrayBuffer = 0;
}

void rlEnableVertexBufferElement(unsigned int id) {
    Session *session = LiveVertexSession();
    if (session != nullptr && (id == 0 || ValidBuffer(*session, id))) SetElementBuffer(*session, Bound(*session), id);
}

void rlDisableVertexBufferElement() {
    if (Session *session = LiveVertexSession()) SetElementBuffer(*session, Bound(*session), 0);
}

// Follows GL's deletion rule: the buffer is detached from the current bindings and the bound
// vertex array only. Other arrays keep their references, and the device storage outlives the name
// until those are gone.
void rlUnloadVertexBuffer(unsigned int id) {
    Session *session = LiveVertexSession();
    if (session == nullptr || !ValidBuffer(*session, id)) return;
    if (session->arrayBuffer == id) session->arrayBuffer = 0;
    VertexArrayObject &array = Bound(*session);
    if (array.elementBuffer == id) SetElementBuffer(*session, array, 0);
    for (AttributeState &attribute : array.attributes) {
        if (attribute.buffer != id) continue;
        attribute.buffer = 0;
        // Each attribute took its own reference, so the release happens once per matching
        // attribute.
        ReleaseBuffer(*session, id);
        array.layoutDirty = true;
    }
    BufferObject &entry = session->buffers[id];
    entry.named = false;
    // With references left, only the name is given up and the entry stays for the arrays that
    // still use it.
    if (entry.vertexArrayRefs == 0) {
        if (entry.buffer != 0) session->device->DestroyBuffer(entry.buffer);
        entry = BufferObject{};
    }
}

unsigned int rlLoadVertexArray() {
    Session *session = LiveVertexSession();
    if (session == nullptr) return 0;
    session->vertexArrays.push_back(std::make_unique<VertexArrayObject>());
    // The name is the index in session->vertexArrays, where entry 0 is the default array. The new
    // array is not bound.
    return (unsigned int)(session->vertexArrays.size() - 1);
}

void rlUnloadVertexArray(unsigned int id) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return;
    // Rebinding the default array happens for any id, bound or not. It must come before the reset
    // below, or session->vertexArray could point at a destroyed object.
    BindArray(*session, 0, session->vertexArrays[0].get());
    if (id == 0) return;
    VertexArrayObject *array = FindVertexArray(*session, id);
    if (array == nullptr) return;
    SetElementBuffer(*session, *array, 0);
    for (AttributeState &attribute : array->attributes) {
        if (attribute.buffer == 0) continue;
        const uint32_t buffer = attribute.buffer;
        attribute.buffer = 0;
        ReleaseBuffer(*session, buffer);
        array->layoutDirty = true;
    }
    // The slot is emptied but not erased, so the names of later arrays still match their index.
    session->vertexArrays[id].reset();
    TraceLog(LOG_INFO, "VAO: [ID %i] Unloaded vertex array data from VRAM (GPU)", id);
}

// Returns true in every case, even without a session. An unknown id leaves the current array
// bound.
bool rlEnableVertexArray(unsigned int id) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return true;
    if (id == 0) BindArray(*session, 0, session->vertexArrays[0].get());
    else if (VertexArrayObject *array = FindVertexArray(*session, id)) BindArray(*session, id, array);
    return true;
}

void rlDisableVertexArray() {
    if (Session *session = LiveVertexSession()) BindArray(*session, 0, session->vertexArrays[0].get());
}

void rlEnableVertexAttribute(unsigned int index) {
    Session *session = LiveVertexSession();
    if (session == nullptr || index >= (unsigned)kMaxVertexAttributes) return;
    AttributeState &a = Bound(*session).attributes[index];
    // Enabling an attribute that is already enabled does not mark the layout dirty, which spares a
    // rebuild when setup code runs every frame.
    if (!a.enabled) a.enabled = true, Bound(*session).layoutDirty = true;
}

void rlDisableVertexAttribute(unsigned int index) {
    Session *session = LiveVertexSession();
    if (session == nullptr || index >= (unsigned)kMaxVertexAttributes) return;
    AttributeState &a = Bound(*session).attributes[index];
    if (a.enabled) a.enabled = false, Bound(*session).layoutDirty = true;
}

// Records the attribute format together with the array buffer bound at this moment, as GL does.
// The buffer must therefore be bound before the call, and rebinding it later does not affect the
// attribute.
void rlSetVertexAttribute(unsigned int index, int compSize, int type, bool normalized, int stride, int offset) {
    Session *session = LiveVertexSession();
    if (session == nullptr || index >= (unsigned)kMaxVertexAttributes || compSize < 1 || compSize > 4 || stride < 0 ||
        offset < 0 || !AcceptedType(type)) {
        return;
    }
    if (offset != 0 && session->arrayBuffer == 0) return;  // client-side arrays do not exist
    VertexArrayObject &array = Bound(*session);
    AttributeState &a = array.attributes[index];
    // The copy lets a repeated call with identical values pass without forcing a layout rebuild.
    const AttributeState before = a;
    a.components = (uint8_t)compSize;
    a.type = (uint32_t)type;
    a.normalized = normalized;
    a.stride = (uint32_t)stride;
    a.offset = (uint32_t)offset;
    if (before.components != a.components || before.type != a.type || before.normalized != a.normalized ||
        before.stride != a.stride || before.offset != a.offset) {
        array.layoutDirty = true;
    }
    if (a.buffer != session->arrayBuffer) {
        // Retain ignores name 0, so detaching by having no buffer bound goes through the same
        // steps. Retaining first keeps the count right before the old reference is dropped.
        Retain(*session, session->arrayBuffer);
        const uint32_t old = a.buffer;
        a.buffer = session->arrayBuffer;
        ReleaseBuffer(*session, old);
        array.layoutDirty = true;
    }
}

void rlSetVertexAttributeDivisor(unsigned int index, int divisor) {
    Session *session = LiveVertexSession();
    if (session == nullptr || index >= (unsigned)kMaxVertexAttributes || divisor < 0) return;
    AttributeState &a = Bound(*session).attributes[index];
    if (a.divisor != (uint32_t)divisor) a.divisor = (uint32_t)divisor, Bound(*session).layoutDirty = true;
}

void rlSetVertexAttributeDefault(int locIndex, const void *value, int attribType, int count) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return;
    if (attribType < 0 || attribType > 3) {
        TraceLog(LOG_WARNING, "SHADER: Failed to set attrib default value, data type not recognized");
        return;
    }
    // Types 0 to 3 stand for one to four floats, so the count has to be the type plus one.
    if (count != attribType + 1 || value == nullptr || locIndex < 0 || locIndex >= kMaxVertexAttributes) return;
    float *target = session->attributeDefaults[locIndex];
    const float reset[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Components not supplied fall back to GL's defaults. Setting two values (5, 6) stores (5, 6,
    // 0, 1), whatever was there before.
    std::memcpy(target, reset, sizeof(reset));
    std::memcpy(target, value, (size_t)count * sizeof(float));
}

void rlDrawVertexArray(int offset, int count) {
    Session *session = LiveVertexSession();
    if (session != nullptr && count > 0 && offset >= 0) SubmitDraw(*session, Bound(*session), false, (uint32_t)offset, (uint32_t)count, 1);
}

void rlDrawVertexArrayElements(int offset, int count, const void *buffer) {
    Session *session = LiveVertexSession();
    if (session == nullptr || count <= 0) return;
    // As in GL, the pointer is a byte offset into the element buffer and is never dereferenced. A
    // buffer value of 12 with offset 3 gives 12 + 6 = 18 bytes, so drawing starts at index 9.
    uint64_t bytes = (uint64_t)reinterpret_cast<uintptr_t>(buffer);
    if (offset > 0) bytes += 2 * (uint64_t)offset;
    // The first index is passed on as 32 bits, so a larger value is refused instead of being cut
    // off by the cast.
    if (bytes / 2 > UINT32_MAX) return;
    SubmitDraw(*session, Bound(*session), true, (uint32_t)(bytes / 2), (uint32_t)count, 1);
}

// The first parameter has no effect: an instanced draw without indices starts at vertex 0.
void rlDrawVertexArrayInstanced(int, int count, int instances) {
    Session *session = LiveVertexSession();
    if (session != nullptr && count > 0 && instances > 0) {
        SubmitDraw(*session, Bound(*session), false, 0, (uint32_t)count, (uint32_t)instances);
    }
}

void rlDrawVertexArrayElementsInstanced(int offset, int count, const void *buffer, int instances) {
    Session *session = LiveVertexSession();
    if (session == nullptr || count <= 0 || instances <= 0) return;
    uint64_t bytes = (uint64_t)reinterpret_cast<uintptr_t>(buffer);
    if (offset > 0) bytes += 2 * (uint64_t)offset;
    if (bytes / 2 > UINT32_MAX) return;
    SubmitDraw(*session, Bound(*session), true, (uint32_t)(bytes / 2), (uint32_t)count, (uint32_t)instances);
}

// Uploads the vertices into a throwaway array and buffer, draws them once and frees both. Each
// attribute entry is location, component count and offset in floats, and a count of 0 marks an
// unused entry. Afterwards the default vertex array is bound and no array buffer is.
void DrawTemporaryMesh(const float *vertices, int vertexCount, int floatsPerVertex,
                       const std::array<std::array<int, 3>, 3> &attributes) {
    Session *session = LiveVertexSession();
    if (session == nullptr) return;
    const unsigned int array = rlLoadVertexArray();
    rlEnableVertexArray(array);
    const uint32_t buffer = CreateBufferName(*session, vertices, vertexCount * floatsPerVertex * 4, false, false);
    // Must precede the attribute setup, because rlSetVertexAttribute attaches whatever array
    // buffer is bound.
    session->arrayBuffer = buffer;
    for (const auto &attribute : attributes) {
        if (attribute[1] == 0) continue;
        rlEnableVertexAttribute((unsigned)attribute[0]);
        rlSetVertexAttribute((unsigned)attribute[0], attribute[1], (int)glenum::kFloat, false, floatsPerVertex * 4,
                             attribute[2] * 4);
    }
    SubmitDraw(*session, Bound(*session), false, 0, (uint32_t)vertexCount, 1);
    // With the default array bound first, unloading the buffer does not detach it from the
    // temporary array. That array's references are released by rlUnloadVertexArray on the last
    // line.
    BindArray(*session, 0, session->vertexArrays[0].get());
    rlUnloadVertexBuffer(buffer);
    rlUnloadVertexArray(array);
}

void rlLoadDrawQuad() {
    const float corners[4][5] = {{-1, 1, 0, 0, 1}, {-1, -1, 0, 0, 0}, {1, 1, 0, 1, 1}, {1, -1, 0, 1, 0}};
    // Corners 0-1-2 and 2-1-3 share the diagonal and both wind counterclockwise. The strip-ordered
    // corners are expanded to six vertices because SubmitDraw draws plain triangles only.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    float vertices[6 * 5];
    for (int i = 0; i < 6; i++) std::memcpy(vertices + 5 * i, corners[order[i]], sizeof(corners[0]));
    // Position is three floats at location 0 and texture coordinates two floats at location 1,
    // starting at float 3 of 5. The third entry is unused.
    DrawTemporaryMesh(vertices, 6, 5, {{{0, 3, 0}, {1, 2, 3}, {0, 0, 0}}});
}

void rlLoadDrawCube() {
    struct Face {
        float normal[3];
        float positions[6][3];
        float uv[6][2];
    };
    // Every face lists its own six vertices, because a corner shared by three faces needs a
    // different normal in each.
    static const Face faces[6] = {
        {{0, 0, -1}, {{-1, -1, -1}, {1, 1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, -1, -1}, {-1, 1, -1}},
         {{0, 0}, {1, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}},
         {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}},
        {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
         {{1, 0}, {1, 1}, {0, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {{1, 0, 0}, {{1, 1, 1}, {1, -1, -1}, {1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {1, -1, 1}},
         {{1, 0}, {0, 1}, {1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}},
         {{0, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}, {0, 1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {1, 1, 1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, -1}, {-1, 1, 1}},
         {{0, 1}, {1, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
    };
    float vertices[36 * 8];
    for (int f = 0; f < 6; f++) {
        for (int v = 0; v < 6; v++) {
            // Each vertex takes 8 floats: position, normal, then coordinates. Face 2, vertex 3 is
            // vertex 15 overall and starts at float 120.
            float *out = vertices + 8 * (6 * f + v);
            std::memcpy(out, faces[f].positions[v], 12);
            std::memcpy(out + 3, faces[f].normal, 12);
            std::memcpy(out + 6, faces[f].uv[v], 8);
        }
    }
    // The order in memory differs from the locations: the normal at float 3 goes to location 2,
    // and the coordinates at float 6 to location 1.
    DrawTemporaryMesh(vertices, 36, 8, {{{0, 3, 0}, {2, 3, 3}, {1, 2, 6}}});
}

}  // namespace emu

}  // namespace infra::rhi
