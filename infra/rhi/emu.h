// The emulated rlgl operations behind the native table's slots. Each runs on
// the live session and answers its zero value (-1 for location queries)
// without one.
#pragma once

#include "infra/rhi/session.h"
#include "raylib_core/raylib.h"

#include <cstdint>
#include <string>

namespace infra::rhi::emu {

bool Init(int width, int height);
void Close();
void BlendFunc(int srcRGB, int dstRGB, int srcAlpha, int dstAlpha, int equationRGB, int equationAlpha);
void SwapInterval(int interval);
void Present();
bool TimersSupported();
bool BeginTimer(unsigned long long id);
void EndTimer();
bool PollTimer(unsigned long long *id, unsigned long long *nanoseconds);

void rlEnableShader(unsigned int id);
void rlDisableShader();
unsigned int rlCompileShader(const char *source, int type);
unsigned int rlLoadShaderProgram(unsigned int vertexShader, unsigned int fragmentShader);
void rlUnloadShaderProgram(unsigned int program);
int rlGetLocationUniform(unsigned int program, const char *name);
int rlGetLocationAttrib(unsigned int program, const char *name);
void rlSetUniform(int location, const void *data, int uniformType, int count);
void rlSetUniformMatrix(int location, Matrix m);
void rlSetUniformMatrices(int location, const Matrix *matrices, int count);
void DeleteShader(unsigned int shader);

}  // namespace infra::rhi::emu

namespace infra::rhi {

// Data kind of a uniform write.
enum class Scalar { Float = 0, Int = 1, Uint = 2 };

// Every uniform write ends here: shape, kind and count checked, bools as 0/1,
// only changed bytes copied.
void WriteUniform(Session &session, int location, const void *data, Scalar scalar, int components, bool matrix,
                  int count);
void SetMatrixUniform(Session &session, int location, const Matrix &m);
void DestroyProgram(Session &session, unsigned name);
// Logs every non-empty line of text as prefix + line.
void LogLines(int level, const char *prefix, const std::string &text);

}  // namespace infra::rhi
