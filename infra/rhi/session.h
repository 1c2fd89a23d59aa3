// The emulated GL context of a native back end: GL-style object tables named
// by index, the binding and pipeline state, and the render device that does
// the work. Names are appended and never reused; 0 always means none, and
// framebuffer 0 is the device's back buffer.
#pragma once

#include "infra/rhi/device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace infra::rhi {

// The GL enum values the emulation keeps in its state.
namespace glenum {
constexpr uint32_t kZero = 0;
constexpr uint32_t kOne = 1;
constexpr uint32_t kLequal = 0x0203;
constexpr uint32_t kFront = 0x0404;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kFrontAndBack = 0x0408;
constexpr uint32_t kCw = 0x0900;
constexpr uint32_t kCcw = 0x0901;
constexpr uint32_t kPoint = 0x1B00;
constexpr uint32_t kLine = 0x1B01;
constexpr uint32_t kFill = 0x1B02;
constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kNearest = 0x2600;
constexpr uint32_t kRepeat = 0x2901;
constexpr uint32_t kFuncAdd = 0x8006;
constexpr uint32_t kFragmentShader = 0x8B30;
constexpr uint32_t kVertexShader = 0x8B31;
}  // namespace glenum

struct TextureObject {
    bool alive = false;
    bool named = false;  // false once deleted while framebuffers still hold it
    uint32_t attachmentRefs = 0;
    uint32_t texture = 0;    // device id
    uint32_t companion = 0;  // device id of the gray companion
    bool companionStale = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;
    int32_t rlFormat = 0;
    PixelFormat format = PixelFormat::Rgba8;
    Swizzle swizzle = Swizzle::None;
    bool depth = false;   // never sampled, never a colour attachment
    bool opaque = false;  // stored alpha must stay 1
    uint32_t glWrapS = glenum::kRepeat;
    uint32_t glWrapT = glenum::kRepeat;
    uint32_t glMinFilter = glenum::kNearest;
    uint32_t glMagFilter = glenum::kNearest;
    float requestedAnisotropy = 1.0f;
    float glLodBias = 0.0f;
    SamplerInfo sampler;
    bool complete = true;  // has every level its min filter needs
};

// Renderbuffers exist only as depth buffers.
struct RenderbufferObject {
    bool alive = false;
    bool named = false;
    uint32_t attachmentRefs = 0;
    uint32_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct BufferObject {
    bool alive = false;
    bool named = false;
    uint32_t vertexArrayRefs = 0;  // attribute and element bindings of vertex arrays
    uint32_t buffer = 0;           // 0 when empty or creation failed
    uint32_t size = 0;
    bool index = false;
    bool dynamic = false;
};

struct AttributeState {
    bool enabled = false;
    uint8_t components = 4;
    uint32_t type = glenum::kFloat;
    bool normalized = false;
    uint32_t stride = 0;
    uint32_t offset = 0;
    uint32_t buffer = 0;
    uint32_t divisor = 0;
};

struct VertexArrayObject {
    bool alive = true;
    AttributeState attributes[kMaxVertexAttributes];
    uint32_t elementBuffer = 0;
    bool layoutDirty = true;
    // Draw cache, rebuilt when the layout is dirty.
    const VertexLayout *layout = nullptr;
    uint32_t bindingBuffers[kMaxVertexBuffers] = {};
    uint32_t bindingOffsets[kMaxVertexBuffers] = {};
    uint32_t bindingNames[kMaxVertexBuffers] = {};  // buffer names, for the bounds of a draw
    uint32_t bindingSpans[kMaxVertexBuffers] = {};  // bytes each vertex reads past its binding's base
    uint8_t bindingCount = 0;
};

struct Attachment {
    uint32_t name = 0;
    bool renderbuffer = false;  // else a texture name
    int32_t level = 0;
};

constexpr int kFramebufferAttachments = kMaxColorTargets + 1;  // colours, then depth
constexpr int kDepthAttachmentIndex = kMaxColorTargets;

struct FramebufferObject {
    bool alive = true;
    Attachment attachments[kFramebufferAttachments];
    int32_t drawBufferCount = 1;
    bool dirty = true;
    uint64_t generation = 0;
    // Recomputed when dirty or when the session's textureGeneration moved.
    RenderTargets targets;
    uint32_t status = 1;  // 0 complete, 1 missing attachment, 2 incomplete attachment
    bool hasDepth = false;
    bool noAlpha = false;
    uint32_t companionTextures[kMaxColorTargets] = {};
    uint32_t companionCount = 0;
};

struct ShaderObject {
    uint32_t type = 0;  // GL vertex or fragment shader
    std::string source;
};

struct LocationSlot {
    bool sampler = false;
    uint32_t index = 0;    // into uniforms or samplers
    uint32_t element = 0;  // array element
};

struct ProgramObject {
    uint32_t name = 0;
    bool pendingDelete = false;  // unloaded while current
    uint32_t deviceProgram = 0;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderAttribute> attributes;
    std::vector<int32_t> uniformLocation;  // first location, -1 for none
    std::vector<int32_t> samplerLocation;
    std::vector<uint32_t> samplerFirstUnit;  // first element in the per-element lists
    std::vector<LocationSlot> locations;
    std::vector<int32_t> samplerUnits;  // per sampler element
    std::vector<uint8_t> samplerCube;   // per sampler element
    std::vector<TextureBinding> bindings;
    std::vector<uint32_t> uniformData;  // the CPU copy of the uniform block
    uint32_t uniformSize = 0;
    uint64_t uniformGeneration = 0;
};

// Shaders and programs share one numbering.
struct NameSlot {
    std::unique_ptr<ShaderObject> shader;
    std::unique_ptr<ProgramObject> program;
};

struct TextureUnit {
    uint32_t texture2D = 0;
    uint32_t cubeMap = 0;
};

constexpr int kTextureUnits = 32;

struct Session {
    std::unique_ptr<Device> device;  // declared first, so destroyed after every table
    DeviceCaps caps;
    std::vector<TextureObject> textures;
    std::vector<RenderbufferObject> renderbuffers;
    std::vector<BufferObject> buffers;
    std::vector<std::unique_ptr<VertexArrayObject>> vertexArrays;
    std::vector<std::unique_ptr<FramebufferObject>> framebuffers;
    std::vector<NameSlot> nameSlots;
    std::vector<std::unique_ptr<VertexLayout>> vertexLayouts;
    TextureUnit units[kTextureUnits];
    uint32_t activeUnit = 0;
    uint32_t programName = 0;
    ProgramObject *program = nullptr;
    uint32_t vertexArrayName = 0;
    VertexArrayObject *vertexArray = nullptr;  // the default array when the name is 0
    uint32_t arrayBuffer = 0;
    uint32_t drawFramebuffer = 0;
    uint32_t readFramebuffer = 0;

    bool blendEnabled = false;
    uint32_t blendSrcRgb = glenum::kOne;
    uint32_t blendDstRgb = glenum::kZero;
    uint32_t blendSrcAlpha = glenum::kOne;
    uint32_t blendDstAlpha = glenum::kZero;
    uint32_t blendEquationRgb = glenum::kFuncAdd;
    uint32_t blendEquationAlpha = glenum::kFuncAdd;
    // Device translations: four factors, then the colour and alpha operations.
    uint8_t deviceBlend[6] = {1, 0, 1, 0, kBlendAdd, kBlendAdd};
    BlendState blend;
    uint8_t colorMask = 15;

    bool depthTest = false;
    bool depthMask = true;
    uint32_t depthFunc = glenum::kLequal;

    bool cullEnabled = false;
    uint32_t cullFace = glenum::kBack;
    uint32_t frontFace = glenum::kCcw;
    uint32_t polygonMode = glenum::kFill;
    bool scissorTest = false;
    RasterState raster;

    int32_t viewport[4] = {};
    int32_t scissorBox[4] = {};
    float clearColor[4] = {};
    float lineWidth = 1.0f;
    bool smoothLines = false;
    bool programPointSize = false;
    int32_t packAlignment = 4;
    int32_t unpackAlignment = 4;
    float attributeDefaults[kMaxVertexAttributes][4] = {};
    uint64_t uniformGeneration = 0;
    uint64_t textureGeneration = 1;
    bool swapchainChecked = false;
    std::vector<BatchCall> batchDraws;
    std::vector<uint8_t> scratch;
    std::vector<float> matrixScratch;

    Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

// The session in GL's default state around a device, with viewport and
// scissor box (0, 0, width, height).
std::unique_ptr<Session> CreateSession(std::unique_ptr<Device> device, int width, int height);

// Name validity per kind: not 0, inside the table, alive (and named where the
// kind can outlive its name).
bool ValidTexture(const Session &session, uint32_t name);
bool ValidRenderbuffer(const Session &session, uint32_t name);
bool ValidBuffer(const Session &session, uint32_t name);
VertexArrayObject *FindVertexArray(Session &session, uint32_t name);
FramebufferObject *FindFramebuffer(Session &session, uint32_t name);
ShaderObject *FindShader(Session &session, uint32_t name);
ProgramObject *FindProgram(Session &session, uint32_t name);

// Releases the entry's device textures, resets it and raises textureGeneration.
void DestroyTextureObject(Session &session, uint32_t name);
// GL texture deletion: unbound from every unit, detached from the bound
// framebuffers, and destroyed once no framebuffer holds it.
void DeleteTextureName(Session &session, uint32_t name);
// Stores an attachment with reference counting; an unnamed object whose last
// reference goes is destroyed.
void SetAttachment(Session &session, FramebufferObject &framebuffer, Attachment &slot, const Attachment &value);
// Empties every attachment naming the object in the bound draw and read framebuffers.
void DetachFromBoundFramebuffers(Session &session, uint32_t name, bool renderbuffer);
// Drops one vertex-array reference; an unnamed buffer whose last one goes is destroyed.
void ReleaseBuffer(Session &session, uint32_t name);

// Recomputes the device blend state from the GL switches and the stored
// translations: factors One, Zero under Min and Max, the colour mask always.
void DeriveBlendState(Session &session);

namespace emu {
// A new buffer name, even when the device refused the buffer (it then draws nothing).
uint32_t CreateBufferName(Session &session, const void *data, int size, bool index, bool dynamic);
}  // namespace emu

}  // namespace infra::rhi
