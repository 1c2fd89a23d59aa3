// HLSL compilation on a big-stack thread, programs and their input layouts.
#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include "infra/rhi/d3d11/hlsl_cache.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

using d3d11::Com;
using d3d11::Hex;

namespace d3d11 {
namespace {

// The inputs are borrowed and must outlive the call. code and errors are references that the
// reader of the job has to release. result starts as a failure, so a job that never ran cannot
// pass for a success.
struct CompileJob {
    pD3DCompile compile = nullptr;
    std::string_view source;
    const char *target = nullptr;
    const D3D_SHADER_MACRO *macros = nullptr;
    UINT flags = 0;
    HRESULT result = E_FAIL;
    ID3DBlob *code = nullptr;
    ID3DBlob *errors = nullptr;
};

// Has the signature CreateThread needs, but is also called directly when no thread can be started.
// The outcome travels in the job, not in the return value. No include handler is given, so the
// source must be self-contained.
DWORD WINAPI RunCompileJob(void *parameter) {
    auto *job = static_cast<CompileJob *>(parameter);
    job->result = job->compile(job->source.data(), job->source.size(), "zelmoran", job->macros, nullptr, "main",
                               job->target, job->flags, 0, &job->code, &job->errors);
    return 0;
}

}  // namespace

// Wraps the compiler in a callback and leaves it to CompileHlslWith to call it. The callback turns
// blobs into plain strings and vectors, so no COM object leaves this function.
bool CompileHlsl(pD3DCompile compile, std::string_view source, const char *target, const ShaderMacro *macros,
                 std::vector<uint8_t> &bytes, std::string &error, bool *fromCache) {
    const HlslCompiler compiler = [compile](std::string_view text, const char *name, const ShaderMacro *list,
                                            uint32_t flags) {
        CompileJob job;
        job.compile = compile;
        job.source = text;
        job.target = name;
        // Relies on ShaderMacro having the layout of D3D_SHADER_MACRO: two string pointers per
        // entry, with a null pair ending the list.
        job.macros = reinterpret_cast<const D3D_SHADER_MACRO *>(list);
        job.flags = flags;
        // The compiler recurses deeply on large shaders: give it a stack of its own.
        HANDLE thread = CreateThread(nullptr, 0x10000000, RunCompileJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread != nullptr) {
            // The wait has no time limit because job lives on this stack frame and the thread
            // writes to it until it ends.
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        } else {
            RunCompileJob(&job);
        }
        CompileOutcome outcome;
        outcome.result = static_cast<int32_t>(job.result);
        // Messages do not imply failure, as the compiler also reports warnings here. result is
        // what tells success.
        if (job.errors != nullptr) {
            outcome.hasErrors = true;
            outcome.errors.assign(static_cast<const char *>(job.errors->GetBufferPointer()), job.errors->GetBufferSize());
            // The blob carries the text's terminating zero; the message is what precedes it.
            while (!outcome.errors.empty() && outcome.errors.back() == '\0') outcome.errors.pop_back();
            job.errors->Release();
        }
        if (job.code != nullptr) {
            outcome.hasCode = true;
            const auto *p = static_cast<const uint8_t *>(job.code->GetBufferPointer());
            outcome.code.assign(p, p + job.code->GetBufferSize());
            job.code->Release();
        }
        return outcome;
    };
    return CompileHlslWith(compiler, source, target, macros, bytes, error, fromCache);
}

}  // namespace d3d11

// Counts each successful stage as cached or compiled. The local flag keeps the counts right when
// the caller passes no fromCache.
bool D3D11Device::Compile(std::string_view source, const char *target, const d3d11::ShaderMacro *macros,
                          std::vector<uint8_t> &bytes, std::string &error, bool *fromCache) {
    bool cached = false;
    const bool ok = d3d11::CompileHlsl(runtime_->compile, source, target, macros, bytes, error, &cached);
    if (ok && cached) ++stagesFromCache_;
    else if (ok) ++stagesCompiled_;
    if (fromCache != nullptr) *fromCache = cached;
    return ok;
}

// With useMemory the bytecode kept in memory is tried first. Without it that copy is bypassed and
// the cached entry for the text is forgotten, which forces a real compile whose result replaces
// the one in memory. Failures are not stored.
bool D3D11Device::CompileStage(const std::string &hlsl, bool vertex, bool useMemory, std::vector<uint8_t> &bytes,
                               std::string &error) {
    const uint64_t key = d3d11::StageKey(hlsl, vertex);
    const char *target = vertex ? "vs_5_0" : "ps_5_0";
    if (useMemory) {
        auto found = bytecode_.find(key);
        if (found != bytecode_.end()) {
            bytes = found->second;
            return true;
        }
    } else {
        d3d11::ForgetCachedHlsl(hlsl, target, nullptr);
    }
    std::string text;
    if (!Compile(hlsl, target, nullptr, bytes, text, nullptr)) {
        error = (vertex ? "vertex shader: " : "pixel shader: ") + text;
        return false;
    }
    bytecode_[key] = bytes;
    return true;
}

uint32_t D3D11Device::CreateProgram(const CrossCompiledProgram &source, std::string &error) {
    error.clear();
    if (!device_) return error = "no device", 0;
    d3d11::Program program;
    std::vector<uint8_t> pixelBytes;
    HRESULT hr = S_OK;
    // The first round may use cached bytecode. If the driver rejects either shader, the second
    // round compiles both from source. A compile error ends the call at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool first = attempt == 0;
        if (!CompileStage(source.vertexHlsl, true, first, program.vertexBytecode, error) ||
            !CompileStage(source.fragmentHlsl, false, first, pixelBytes, error))
            return 0;
        hr = device_->CreateVertexShader(program.vertexBytecode.data(), program.vertexBytecode.size(), nullptr,
                                         &program.vertexShader);
        if (SUCCEEDED(hr))
            hr = device_->CreatePixelShader(pixelBytes.data(), pixelBytes.size(), nullptr, &program.pixelShader);
        if (SUCCEEDED(hr)) break;
        // The vertex shader may exist although the pixel shader failed, so both are dropped before
        // the next round.
        program.vertexShader.Reset();
        program.pixelShader.Reset();
    }
    if (FAILED(hr)) return error = "CreateVertexShader/CreatePixelShader failed (" + Hex(hr) + ")", 0;

    program.inputs = d3d11::VertexInputs(program.vertexBytecode, source.attributes);
    program.readsLocation2 = std::any_of(program.inputs.begin(), program.inputs.end(),
                                         [](const d3d11::ShaderInput &in) { return in.semanticIndex == 2; });
    if (!d3d11::BuildProgramLayout(source, program.layout, error)) return 0;
    program.needsBaseVertex = source.usesBaseVertex;
    // Layout keys use this rising number, so a new program cannot match a layout built for an
    // earlier one.
    program.serial = ++programSerial_;

    d3d11::LayoutKey key;
    key.serial = program.serial;
    // Builds the layout for a default key now, so that unusable inputs fail here and not at the
    // first draw. On failure the entry is erased, and the memo with it because it points to that
    // entry.
    if (!FindInputLayout(program, key).valid) {
        layouts_.erase(key);
        memoValid_ = false;
        memo_ = nullptr;
        return error = "the vertex shader inputs do not form an input layout", 0;
    }
    return programs_.Insert(std::move(program));
}

void D3D11Device::DestroyProgram(uint32_t id) {
    d3d11::Program *program = programs_.Find(id);
    if (program == nullptr) return;
    // Every layout of the program goes, whatever the rest of its key. The memo is cleared too, as
    // it may point to one of them.
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->first.serial == program->serial) it = layouts_.erase(it);
        else ++it;
    }
    memoValid_ = false;
    memo_ = nullptr;
    programs_.Free(id);
}

// Looks in the memo of the last result, then in layouts_, and builds only when both miss. Failed
// layouts are stored as well, so they are neither rebuilt nor logged again. The reference points
// into layouts_, so code that erases entries must also clear the memo.
const d3d11::InputLayout &D3D11Device::FindInputLayout(const d3d11::Program &program, const d3d11::LayoutKey &key) {
    if (memoValid_ && memo_ != nullptr && memoKey_ == key) return *memo_;
    auto found = layouts_.find(key);
    if (found == layouts_.end()) {
        d3d11::InputLayout built;
        const std::vector<d3d11::InputElement> elements = d3d11::InputElements(program.inputs, key, built.usesGenerics);
        if (elements.empty()) {
            // A shader without vertex inputs needs no layout object: the entry is valid and its
            // layout stays null.
            built.valid = true;
        } else {
            std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
            for (const d3d11::InputElement &e : elements) {
                D3D11_INPUT_ELEMENT_DESC d{};
                d.SemanticName = "TEXCOORD";
                d.SemanticIndex = e.semanticIndex;
                d.Format = static_cast<DXGI_FORMAT>(e.format);
                d.InputSlot = e.slot;
                d.AlignedByteOffset = e.offset;
                d.InputSlotClass = e.perInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
                // Direct3D 11 requires a step rate of 0 for per-vertex data.
                d.InstanceDataStepRate = e.perInstance ? e.stepRate : 0;
                descs.push_back(d);
            }
            // The elements are checked against the input signature in the vertex bytecode, which
            // is why the program keeps those bytes after its shader exists.
            const HRESULT hr = device_->CreateInputLayout(descs.data(), UINT(descs.size()), program.vertexBytecode.data(),
                                                          program.vertexBytecode.size(), &built.layout);
            built.valid = SUCCEEDED(hr);
            if (!built.valid) d3d11::DebugLine("Zelmoran Direct3D 11: CreateInputLayout failed (" + Hex(hr) + ")");
        }
        found = layouts_.emplace(key, std::move(built)).first;
    }
    memoKey_ = key;
    memo_ = &found->second;
    memoValid_ = true;
    return found->second;
}

}  // namespace infra::rhi
