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

}  // namespace infra::rhi::gl
