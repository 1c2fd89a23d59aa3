// Shaders and programs under a native device: compiling keeps the text,
// linking cross-compiles the pair and creates the device program, locations
// come from the reflection, and uniform writes land in a CPU copy of the
// program's one uniform block that draws hand to the device.
#include "infra/rhi/emu.h"
#include "infra/rhi/native_state.h"
#include "infra/rhi/shader_cross/cross_compile.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

namespace {

// Null while no session exists, so each entry point in emu below tests the result first and turns
// into a no-op, or returns 0 or -1.
Session *LiveShaderSession() { return G().session.get(); }

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is never scanned.
bool HasPrefix(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// A one-element array still counts as an array when the reflection gives it a stride, so "name[0]"
// resolves for it and a count above 1 is clamped instead of dropped.
bool IsArray(const ShaderUniform &uniform) { return uniform.arrayStride != 0 || uniform.arraySize > 1; }

// Size 0 counts as one element, which gives a plain uniform or sampler exactly one location.
uint32_t Elements(uint32_t arraySize) { return std::max<uint32_t>(arraySize, 1); }

// Splits "name" or "name[digits]"; false for any other use of '['.
bool SplitLocationName(const std::string &full, std::string &base, bool &hasIndex, uint32_t &index) {
    const size_t open = full.find('[');
    hasIndex = false;
    index = 0;
    if (open == std::string::npos) {
        base = full;
        return true;
    }
    // Turns away "[0]", which has no base name, and names that go on after the bracket, such as
    // "lights[2].color".
    if (open == 0 || full.back() != ']') return false;
    // For "tex[12]" this is 7 - 3 - 2 = 2. It cannot wrap, because the closing bracket was just
    // found after the opening one. The cap of nine digits keeps the value at 999999999 or less,
    // which fits both uint32_t and int.
    const size_t digits = full.size() - open - 2;
    if (digits < 1 || digits > 9) return false;
    uint32_t value = 0;
    for (size_t i = open + 1; i + 1 < full.size(); i++) {
        const char c = full[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (uint32_t)(c - '0');
    }
    base = full.substr(0, open);
    hasIndex = true;
    index = value;
    return true;
}

// Writes bytes into the block only when they fit wholly and differ.
bool WriteBytes(ProgramObject &program, uint64_t position, const void *bytes, size_t size) {
    const uint64_t capacity = (uint64_t)program.uniformData.size() * 4;
    // Subtracting from the capacity, rather than adding position and size, keeps a huge position
    // or size from wrapping past the test.
    if (position > capacity || size > capacity - position) return false;
    uint8_t *target = reinterpret_cast<uint8_t *>(program.uniformData.data()) + position;
    // Unchanged bytes give the same false as a rejected write, so neither makes the caller bump
    // the generation. The comparison is bitwise: 0.0 and -0.0 count as different.
    if (std::memcmp(target, bytes, size) == 0) return false;
    std::memcpy(target, bytes, size);
    return true;
}

void MatrixToFloats(const Matrix &m, float *out) {
    // The fields are listed by name because raylib declares Matrix in the order m0, m4, m8, m12;
    // copying the struct whole would hand over the transpose.
    const float values[16] = {m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7,
                              m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15};
    std::memcpy(out, values, sizeof(values));
}

// Checks the caller's data against the reflected shape and drops a mismatch silently. What passes
// is clamped to the array's end and copied element by element into the CPU block, and the program
// gets a new generation only if some byte really changed.
void WriteUniformValue(Session &session, ProgramObject &program, const LocationSlot &slot, const void *data,
                       Scalar scalar, int components, bool matrix, int count) {
    const ShaderUniform &uniform = program.uniforms[slot.index];
    if (matrix) {
        if (uniform.columns != 4 || uniform.vecSize != 4 || uniform.isInteger) return;
    } else if (uniform.columns != 1 || uniform.vecSize != (uint32_t)components) {
        // The vector size must match exactly: three components sent to a four-component uniform
        // are dropped, not padded.
        return;
    }
    // Integer data never goes into a float uniform. The other direction is allowed and converted
    // in the loop below.
    if (scalar != Scalar::Float && !uniform.isInteger) return;
    if (count != 1 && !IsArray(uniform)) return;
    // Clamps to what is left after the addressed element: with 8 elements, a location for element
    // 6 and a count of 5, only 2 are written. Signed 64-bit arithmetic keeps the difference from
    // wrapping.
    const int64_t n = std::min<int64_t>(count, (int64_t)Elements(uniform.arraySize) - slot.element);
    if (n <= 0) return;

    bool changed = false;
    for (int64_t i = 0; i < n; i++) {
        // With offset 32, stride 16, element 2 and i = 1 this gives 32 + 16 * 3 = 80. A plain
        // uniform has element 0 and runs only i = 0, so it lands on its offset.
        const uint64_t position = (uint64_t)uniform.offset + (uint64_t)uniform.arrayStride * (slot.element + i);
        if (matrix) {
            const float *values = static_cast<const float *>(data) + 16 * i;
            // Columns go one at a time because their spacing in the block is the reflected
            // matrixStride, while the source is 16 packed floats.
            for (int c = 0; c < 4; c++) {
                changed |= WriteBytes(program, position + (uint64_t)c * uniform.matrixStride, values + 4 * c, 16);
            }
            continue;
        }
        uint32_t words[4] = {};
        if (scalar == Scalar::Float && uniform.isInteger) {
            // Booleans and integers fed floats take 1 for anything but 0.0 (NaN included).
            const float *values = static_cast<const float *>(data) + components * i;
            for (int k = 0; k < components; k++) words[k] = (values[k] == 0.0f) ? 0u : 1u;
        } else {
            // The source is packed without padding, so element 2 of a three-component array starts
            // at word 6, whatever the block's stride. Copying raw bits lets float, int and uint
            // share this path.
            std::memcpy(words, static_cast<const uint32_t *>(data) + components * i, (size_t)components * 4);
        }
        changed |= WriteBytes(program, position, words, (size_t)components * 4);
    }
    // Stamps come from one counter in the session, which linking also draws from, so two programs
    // do not end up with the same stamp after separate changes.
    if (changed) program.uniformGeneration = ++session.uniformGeneration;
}

// Sampler values are texture units, kept in samplerUnits apart from the uniform block, so setting
// them leaves uniformGeneration alone. Only single ints are accepted.
void WriteSamplerUnits(ProgramObject &program, const LocationSlot &slot, const void *data, Scalar scalar,
                       int components, bool matrix, int count) {
    if (matrix || components != 1 || scalar != Scalar::Int) return;
    const ShaderSampler &sampler = program.samplers[slot.index];
    if (sampler.arraySize < 2 && count != 1) return;
    const int64_t n = std::min<int64_t>(count, (int64_t)Elements(sampler.arraySize) - slot.element);
    if (n <= 0) return;
    const int32_t *units = static_cast<const int32_t *>(data);
    // All units are checked before the first is stored, so one bad value leaves the whole array as
    // it was.
    for (int64_t i = 0; i < n; i++) {
        if ((uint32_t)units[i] > 31) return;  // negative units read as huge
    }
    // samplerUnits is one flat list over all samplers: if the first sampler has 3 elements, the
    // second one's element 0 sits at index 3.
    const uint32_t first = program.samplerFirstUnit[slot.index] + slot.element;
    for (int64_t i = 0; i < n; i++) program.samplerUnits[first + i] = units[i];
}

// Makes `next` current; a program unloaded while it was current goes now.
void SwitchProgram(Session &session, uint32_t name, ProgramObject *next) {
    ProgramObject *previous = session.program;
    // The old name has to be saved before it is overwritten, since DestroyProgram finds its
    // program by name.
    const uint32_t previousName = session.programName;
    session.program = next;
    session.programName = next != nullptr ? name : 0;
    // Runs after the session points at the new program, so DestroyProgram does not clear the
    // current one. Enabling a pending program again while it is current does not destroy it; it
    // stays pending until a real switch.
    if (previous != nullptr && previous != next && previous->pendingDelete) DestroyProgram(session, previousName);
}

}  // namespace

// Gives each line its own log entry and skips blank ones, so "a\n\nb" logs two. The text passes
// through %s, so percent signs in compiler output are not read as formats.
void LogLines(int level, const char *prefix, const std::string &text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string line = text.substr(start, end - start);
            TraceLog(level, "%s%s", prefix, line.c_str());
        }
        start = end + 1;
    }
}

// Destroys at once, even when the program is current; putting that off is the job of
// rlUnloadShaderProgram and SwitchProgram.
void DestroyProgram(Session &session, unsigned name) {
    ProgramObject *program = FindProgram(session, name);
    if (program == nullptr) return;
    session.device->DestroyProgram(program->deviceProgram);
    if (session.program == program) {
        session.program = nullptr;
        session.programName = 0;
    }
    // Must come last, as it frees the object whose handle and address were used above. The slot
    // itself stays, because names are indexes into nameSlots and erasing one would shift the later
    // names.
    session.nameSlots[name].program.reset();
}

// Writes to the program that is current now, so a program must be enabled before its uniforms are
// set. The -1 of a failed lookup is ignored quietly.
void WriteUniform(Session &session, int location, const void *data, Scalar scalar, int components, bool matrix,
                  int count) {
    ProgramObject *program = session.program;
    if (program == nullptr || location < 0 || data == nullptr || count < 1) return;
    if ((size_t)location >= program->locations.size()) return;
    const LocationSlot slot = program->locations[(size_t)location];
    if (slot.sampler) WriteSamplerUnits(*program, slot, data, scalar, components, matrix, count);
    else WriteUniformValue(session, *program, slot, data, scalar, components, matrix, count);
}

void SetMatrixUniform(Session &session, int location, const Matrix &m) {
    float values[16];
    MatrixToFloats(m, values);
    WriteUniform(session, location, values, Scalar::Float, 4, true, 1);
}

namespace emu {

void rlEnableShader(unsigned int id) {
    Session *session = LiveShaderSession();
    if (session == nullptr) return;
    if (id == 0) {
        SwitchProgram(*session, 0, nullptr);
        return;
    }
    ProgramObject *program = FindProgram(*session, id);
    // An id with no program behind it leaves the current program in place; only 0 unbinds.
    if (program != nullptr) SwitchProgram(*session, id, program);
}

void rlDisableShader() {
    Session *session = LiveShaderSession();
    if (session != nullptr) SwitchProgram(*session, 0, nullptr);
}

// No compiler runs here. Errors in the source come out only in rlLoadShaderProgram, which needs
// both stages.
unsigned int rlCompileShader(const char *source, int type) {
    Session *session = LiveShaderSession();
    if (session == nullptr || source == nullptr) return 0;
    if (type != (int)glenum::kVertexShader && type != (int)glenum::kFragmentShader) {
        TraceLog(LOG_WARNING, "SHADER: Compute shaders are not supported by the native graphics backend");
        return 0;
    }
    auto shader = std::make_unique<ShaderObject>();
    shader->type = (uint32_t)type;
    shader->source = source;
    // Shaders and programs draw names from the same list. Growing it may move the slots but not
    // the heap objects they hold, so session.program stays valid.
    session->nameSlots.emplace_back();
    const unsigned int name = (unsigned int)(session->nameSlots.size() - 1);
    session->nameSlots.back().shader = std::move(shader);
    TraceLog(LOG_INFO,
             type == (int)glenum::kVertexShader ? "SHADER: [ID %i] Vertex shader compiled successfully"
                                                : "SHADER: [ID %i] Fragment shader compiled successfully",
             name);
    return name;
}

unsigned int rlLoadShaderProgram(unsigned int vertexShader, unsigned int fragmentShader) {
    Session *session = LiveShaderSession();
    if (session == nullptr) return 0;
    const ShaderObject *vertex = nullptr;
    const ShaderObject *fragment = nullptr;
    // Stages are sorted by their stored type, so the two arguments may come in either order. Two
    // shaders of the same type leave the other pointer null and the link fails.
    if (const ShaderObject *first = FindShader(*session, vertexShader)) {
        (first->type == glenum::kVertexShader ? vertex : fragment) = first;
    }
    if (const ShaderObject *second = FindShader(*session, fragmentShader)) {
        (second->type == glenum::kVertexShader ? vertex : fragment) = second;
    }
    if (vertex == nullptr || fragment == nullptr) {
        TraceLog(LOG_WARNING, "SHADER: Failed to link shader program (a vertex and a fragment shader are needed)");
        return 0;
    }

    const char *label = GraphicsApiLabel(SelectedGraphicsApi());
    CrossCompiledProgram compiled;
    ProgramCompiler compiler = ActiveProgramCompiler();
    // CrossCompileProgram is the fallback when no other compiler is active.
    if (compiler == nullptr) compiler = CrossCompileProgram;
    if (!compiler(vertex->source, fragment->source, session->caps.target, compiled, session->caps.options)) {
        TraceLog(LOG_WARNING, "SHADER: Failed to link shader program (%s cross-compilation)", label);
        LogLines(LOG_WARNING, "SHADER: Link error: ", compiled.log);
        return 0;
    }
    std::string error;
    const uint32_t deviceProgram = session->device->CreateProgram(compiled, error);
    if (deviceProgram == 0) {
        TraceLog(LOG_WARNING, "SHADER: Failed to link shader program (%s)", label);
        LogLines(LOG_WARNING, "SHADER: Link error: ", error);
        return 0;
    }

    // The name is taken only after both the cross-compile and the device have succeeded, so a
    // failed link uses up no slot.
    session->nameSlots.emplace_back();
    const unsigned int name = (unsigned int)(session->nameSlots.size() - 1);
    auto program = std::make_unique<ProgramObject>();
    program->name = name;
    program->deviceProgram = deviceProgram;
    program->uniforms = std::move(compiled.uniforms);
    program->samplers = std::move(compiled.samplers);
    program->attributes = std::move(compiled.attributes);
    program->uniformSize = compiled.uniformBlockSize;
    // Rounds up to whole 32-bit words: 70 bytes need (70 + 3) / 4 = 18. Uniforms read as zero
    // until they are written.
    program->uniformData.assign((compiled.uniformBlockSize + 3) / 4, 0u);

    // The compiler's own members and GL built-ins take no location.
    for (const ShaderUniform &uniform : program->uniforms) {
        if (HasPrefix(uniform.name, "zm_") || HasPrefix(uniform.name, "gl_")) {
            // The placeholder keeps uniformLocation parallel to uniforms, which the index below
            // and rlGetLocationUniform depend on.
            program->uniformLocation.push_back(-1);
            continue;
        }
        program->uniformLocation.push_back((int32_t)program->locations.size());
        const uint32_t index = (uint32_t)program->uniformLocation.size() - 1;
        // Each element gets its own consecutive location, so a lookup can just add the index. A
        // plain uniform followed by an array of 3 takes 0 and 1 to 3, and the first sampler then
        // starts at 4.
        for (uint32_t k = 0; k < Elements(uniform.arraySize); k++) program->locations.push_back({false, index, k});
    }
    uint32_t samplerElements = 0;
    for (uint32_t s = 0; s < program->samplers.size(); s++) {
        const ShaderSampler &sampler = program->samplers[s];
        program->samplerLocation.push_back((int32_t)program->locations.size());
        // Records where this sampler's elements begin in the flat per-element lists samplerUnits,
        // samplerCube and bindings.
        program->samplerFirstUnit.push_back(samplerElements);
        for (uint32_t k = 0; k < Elements(sampler.arraySize); k++) {
            program->locations.push_back({true, s, k});
            program->samplerCube.push_back(sampler.kind == kTextureKindCube ? 1 : 0);
            samplerElements++;
        }
    }
    program->samplerUnits.assign(samplerElements, 0);
    program->bindings.assign(samplerElements, TextureBinding{});
    program->uniformGeneration = ++session->uniformGeneration;

    session->nameSlots[name].program = std::move(program);
    TraceLog(LOG_INFO, "SHADER: [ID %i] Program shader loaded successfully", name);
    return name;
}

void rlUnloadShaderProgram(unsigned int id) {
    Session *session = LiveShaderSession();
    if (session == nullptr) return;
    ProgramObject *program = FindProgram(*session, id);
    if (program == nullptr) return;
    // The current program stays usable and findable under its name until SwitchProgram moves away
    // from it.
    if (session->program == program) program->pendingDelete = true;
    else DestroyProgram(*session, id);
    TraceLog(LOG_INFO, "SHADER: [ID %i] Unloaded shader program data from VRAM (GPU)", id);
}

int rlGetLocationUniform(unsigned int id, const char *name) {
    Session *session = LiveShaderSession();
    if (session == nullptr) return -1;
    const ProgramObject *program = FindProgram(*session, id);
    if (program == nullptr || name == nullptr || name[0] == '\0') return -1;
    std::string base;
    bool hasIndex = false;
    uint32_t index = 0;
    if (!SplitLocationName(name, base, hasIndex, index)) return -1;

    for (size_t u = 0; u < program->uniforms.size(); u++) {
        const ShaderUniform &uniform = program->uniforms[u];
        if (program->uniformLocation[u] == -1 || uniform.name != base) continue;
        // An inactive uniform has locations reserved, but the lookup reports it as not found.
        if (!uniform.active) return -1;
        if (IsArray(uniform)) {
            if (hasIndex && index >= Elements(uniform.arraySize)) return -1;
            // A bare array name leaves index at 0 and so means its first element.
            return program->uniformLocation[u] + (int)index;
        }
        // An index on a uniform that is not an array, even "[0]", finds nothing.
        return hasIndex ? -1 : program->uniformLocation[u];
    }
    for (size_t s = 0; s < program->samplers.size(); s++) {
        const ShaderSampler &sampler = program->samplers[s];
        if (sampler.name != base) continue;
        if (!sampler.used || (hasIndex && index >= Elements(sampler.arraySize))) return -1;
        return program->samplerLocation[s] + (int)index;
    }
    return -1;
}

int rlGetLocationAttrib(unsigned int id, const char *name) {
    Session *session = LiveShaderSession();
    if (session == nullptr) return -1;
    const ProgramObject *program = FindProgram(*session, id);
    if (program == nullptr || name == nullptr) return -1;
    for (const ShaderAttribute &attribute : program->attributes) {
        if (attribute.name == name) return (int)attribute.location;
    }
    return -1;
}

void rlSetUniform(int location, const void *data, int uniformType, int count) {
    Session *session = LiveShaderSession();
    if (session == nullptr) return;
    if (uniformType < 0 || uniformType > 12) {
        TraceLog(LOG_WARNING, "SHADER: Failed to set uniform value, data type not recognized");
        return;
    }
    if (uniformType == 12) {  // sampler2D: a texture unit
        WriteUniform(*session, location, data, Scalar::Int, 1, false, count);
        return;
    }
    // Types run in groups of four, one to four components each: type 6 is Int with 6 % 4 + 1 = 3
    // components.
    const Scalar scalar = uniformType < 4 ? Scalar::Float : (uniformType < 8 ? Scalar::Int : Scalar::Uint);
    WriteUniform(*session, location, data, scalar, uniformType % 4 + 1, false, count);
}

void rlSetUniformMatrix(int location, Matrix m) {
    Session *session = LiveShaderSession();
    if (session != nullptr) SetMatrixUniform(*session, location, m);
}

void rlSetUniformMatrices(int location, const Matrix *matrices, int count) {
    Session *session = LiveShaderSession();
    if (session == nullptr || matrices == nullptr || count < 1) return;
    // The session keeps this buffer, so later calls can reuse its storage. Three matrices take 48
    // floats.
    session->matrixScratch.resize((size_t)count * 16);
    for (int i = 0; i < count; i++) MatrixToFloats(matrices[i], session->matrixScratch.data() + (size_t)i * 16);
    WriteUniform(*session, location, session->matrixScratch.data(), Scalar::Float, 4, true, count);
}

void DeleteShader(unsigned int shader) {
    Session *session = LiveShaderSession();
    if (session == nullptr || FindShader(*session, shader) == nullptr) return;
    // Linked programs hold no reference to their shaders, so a shader can be deleted as soon as
    // linking is done.
    session->nameSlots[shader].shader.reset();
}

}  // namespace emu

}  // namespace infra::rhi
