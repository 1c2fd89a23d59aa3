// What the emulated texture, framebuffer and draw operations share: pixel
// conversions, texture resolution for sampling, framebuffer refresh and the
// pipeline state every draw carries.
#pragma once

#include "infra/rhi/session.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include <array>
#include <cstdint>

namespace infra::rhi {

uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
const char *FormatName(int rlFormat);  // "UNKNOWN" outside 1..24

// Rows of width pixels in target's layout, tightly packed: data itself when it
// already is, else the session's scratch (valid until its next use).
const void *PrepareUpload(Session &session, const void *data, int rlFormat, unsigned long long rowBytes,
                          PixelFormat target, int width, int rows);

// Reconverts a stale gray companion before it is sampled.
void RefreshCompanion(Session &session, TextureObject &texture);
// The device texture and sampler a draw samples for a GL texture name:
// texture 0 for none, depth or incomplete textures, the companion when there is one.
TextureBinding ResolveTexture(Session &session, uint32_t name);
void MarkCompanionsStale(Session &session, const FramebufferObject &framebuffer);

void RefreshFramebuffer(Session &session, FramebufferObject &framebuffer);
// Targets and pipeline state of the current draw; false skips the draw.
bool FillCommonState(Session &session, DrawCommand &command, FramebufferObject *&target);

}  // namespace infra::rhi

namespace infra::rhi::emu {

void rlActiveTextureSlot(int slot);
void rlEnableTexture(unsigned int id);
void rlDisableTexture();
void rlEnableTextureCubemap(unsigned int id);
void rlDisableTextureCubemap();
void rlCubemapParameters(unsigned int id, int param, int value);
unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount);
unsigned int rlLoadTextureDepth(int width, int height, bool useRenderBuffer);
unsigned int rlLoadTextureCubemap(const void *data, int size, int format, int mipmapCount);
void rlUpdateTexture(unsigned int id, int offsetX, int offsetY, int width, int height, int format, const void *data);
void rlUnloadTexture(unsigned int id);
void rlTextureParameters(unsigned int id, int param, int value);
void rlGenTextureMipmaps(unsigned int id, int width, int height, int format, int *mipmaps);
void *rlReadTexturePixels(unsigned int id, int width, int height, int format);

void rlViewport(int x, int y, int width, int height);
void rlScissor(int x, int y, int width, int height);
void rlEnableScissorTest();
void rlDisableScissorTest();
void rlEnableColorBlend();
void rlDisableColorBlend();
void rlColorMask(bool r, bool g, bool b, bool a);
void rlEnableDepthTest();
void rlDisableDepthTest();
void rlEnableDepthMask();
void rlDisableDepthMask();
void rlEnableBackfaceCulling();
void rlDisableBackfaceCulling();
void rlSetCullFace(int mode);
void rlEnableWireMode();
void rlEnablePointMode();
void rlDisableWireMode();
void rlSetLineWidth(float width);
float rlGetLineWidth();
void rlEnableSmoothLines();
void rlDisableSmoothLines();
void rlClearColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
void rlClearScreenBuffers();

unsigned int rlLoadFramebuffer();
void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel);
bool rlFramebufferComplete(unsigned int id);
void rlUnloadFramebuffer(unsigned int id);
void rlEnableFramebuffer(unsigned int id);
void rlDisableFramebuffer();
void rlBindFramebuffer(unsigned int target, unsigned int framebuffer);
unsigned int rlGetActiveFramebuffer();
void rlActiveDrawBuffers(int count);
void rlBlitFramebuffer(int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0, int dstX1, int dstY1,
                       int bufferMask);
unsigned char *rlReadScreenPixels(int width, int height);

unsigned int rlLoadVertexBuffer(const void *buffer, int size, bool dynamic);
unsigned int rlLoadVertexBufferElement(const void *buffer, int size, bool dynamic);
void rlUpdateVertexBuffer(unsigned int id, const void *data, int dataSize, int offset);
void rlUpdateVertexBufferElements(unsigned int id, const void *data, int dataSize, int offset);
void rlEnableVertexBuffer(unsigned int id);
void rlDisableVertexBuffer();
void rlEnableVertexBufferElement(unsigned int id);
void rlDisableVertexBufferElement();
void rlUnloadVertexBuffer(unsigned int id);
unsigned int rlLoadVertexArray();
void rlUnloadVertexArray(unsigned int id);
bool rlEnableVertexArray(unsigned int id);
void rlDisableVertexArray();
void rlEnableVertexAttribute(unsigned int index);
void rlDisableVertexAttribute(unsigned int index);
void rlSetVertexAttribute(unsigned int index, int compSize, int type, bool normalized, int stride, int offset);
void rlSetVertexAttributeDivisor(unsigned int index, int divisor);
void rlSetVertexAttributeDefault(int locIndex, const void *value, int attribType, int count);
void rlDrawVertexArray(int offset, int count);
void rlDrawVertexArrayElements(int offset, int count, const void *buffer);
void rlDrawVertexArrayInstanced(int offset, int count, int instances);
void rlDrawVertexArrayElementsInstanced(int offset, int count, const void *buffer, int instances);
void rlLoadDrawQuad();
void rlLoadDrawCube();
// Draws vertex data through a temporary array and buffer; each attribute is
// (location, components, offset in floats), 0 components skipping it.
void DrawTemporaryMesh(const float *vertices, int vertexCount, int floatsPerVertex,
                       const std::array<std::array<int, 3>, 3> &attributes);

void DrawBatch(const rlRenderBatch *batch, int vertexCount, unsigned int shaderId, const int *shaderLocs,
               const unsigned int *activeTextureIds, int activeTextureCount, Matrix mvp, Matrix projection,
               Matrix modelview, Matrix transform);

}  // namespace infra::rhi::emu
