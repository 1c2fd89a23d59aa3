// GL state queries that render code makes: answered from the emulated
// context while a native API is selected, passed to GL otherwise.
#pragma once

namespace infra::rhi::gl {

void GetIntegerv(unsigned int pname, int *data);
void GetFloatv(unsigned int pname, float *data);
bool IsEnabled(unsigned int cap);
unsigned int GetError();
void ClearColor(float r, float g, float b, float a);
const char *GetString(unsigned int name);
void PolygonMode(unsigned int face, unsigned int mode);
// The allocated bytes of a vertex or index buffer: GL_BUFFER_SIZE with the
// buffer bound as the array buffer, or the size in the native device's
// buffer table (0 for a buffer it does not hold); -1 without the query.
int BufferBytes(unsigned int buffer);
// Sets GL_TEXTURE_MAX_LEVEL of a 2D texture, so that generating its mipmaps
// stops at that level; false, with nothing set, under a native device.
bool LimitTextureLevels(unsigned int texture, int maxLevel);

}  // namespace infra::rhi::gl

namespace infra::rhi {

// glCopyTexSubImage2D(GL_TEXTURE_2D, level, ...) for render code: copies the
// lower-left width × height pixels of the bound read framebuffer into the
// texture bound on the active unit. Every caller passes zeros for the level,
// the offsets and the origin, the only form a native device honours.
void NativeCopyTexSubImage2D(int level, int xoffset, int yoffset, int x, int y, int width, int height);

}  // namespace infra::rhi
