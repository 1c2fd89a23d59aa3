// The native back-end table: every rlgl entry point hands its call to its
// slot unchanged under a table, a window opens and presents through it
// without any OpenGL call, and removing the table returns to OpenGL.
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <type_traits>
#include <vector>

namespace zm_test {
namespace {

// Slots 0 to 82 stand for public rlgl functions and 83 to 93 belong to the device alone, 94 in
// total. Together with the offset checks below, the size proves that the record has no member that
// ZM_SLOTS leaves out. A new slot therefore has to change this number and the list together.
static_assert(sizeof(rlNativeBackend) == 94 * sizeof(void *), "one pointer per slot");

// One call as a recording slot saw it. The arguments are kept as text, so calls with quite
// different signatures fit in one list and compare with plain string equality.
struct SlotCall {
    int slot = -1;
    std::string args;
};

// Shared log of slot calls, in call order. Nothing empties it on its own: a test clears it just
// before the step it measures, or else it also counts what earlier steps, such as opening the
// window, left behind.
std::vector<SlotCall> gCalls;
// Gives pointer arguments and pointer results a stable address. The recorders print addresses and
// never read through them, so a row may pass a size such as 640 along with this 128-byte buffer.
unsigned char gBytes[128] = {};
int gMipmaps = 0;
const void *const kBytes = gBytes;
const char *const kName = "vertexPosition";
const Matrix kMatrix = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

std::string Text(int v) { return std::to_string(v); }
// The suffixes keep types apart: 42 as an int is "42", as an unsigned int "42u" and as an unsigned
// char "b42". A result that comes back in another type than the slot declares then fails the
// comparison, even where the number is equal.
std::string Text(unsigned int v) { return std::to_string(v) + "u"; }
std::string Text(unsigned long long v) { return std::to_string(v) + "ull"; }
std::string Text(unsigned char v) { return "b" + std::to_string((int)v); }
std::string Text(bool v) { return v ? "true" : "false"; }
// std::to_string prints six decimals, so 2.5 becomes "2.500000f" and two floats that differ only
// beyond the sixth decimal count as equal.
std::string Text(float v) { return std::to_string(v) + "f"; }
// Takes const char pointers too, so a name is recorded by its address and not by its characters.
// An entry point that passed on a copy of the string would fail the comparison.
std::string Text(const void *v) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%p", v);
    return buffer;
}
// Writes the sixteen floats in the order they lie in memory. kMatrix holds sixteen different
// values, so a transposed or shifted matrix gives different text.
std::string Text(const Matrix &m) {
    const float *f = &m.m0;
    std::string out = "[";
    for (int i = 0; i < 16; i++) out += std::to_string(f[i]) + " ";
    return out + "]";
}

template <typename... A>
std::string Join(const A &...a) {
    // A comma follows each value, the last one included, so Join(7, 2) is "7,2," and no arguments
    // give an empty string. Joined texts can thus be appended: Join(1, 0) + Join(5, 6) equals
    // Join(1, 0, 5, 6), which the blend mode test relies on.
    std::string out;
    ((out += Text(a) + ","), ...);
    return out;
}

// What a recording slot answers: distinct per slot, so a result that reaches
// the caller is known to come from that slot.
template <typename R>
R CannedResult(int slot) {
    // Slot 33 answers 33.25 as a float, and slot 39 answers 1039 as an unsigned int. A bool can
    // only tell even slots from odd ones and pointers repeat after 64 slots, so for those types it
    // is the slot number in gCalls that identifies the caller. Taking the slot modulo 64 keeps the
    // pointer inside gBytes.
    if constexpr (std::is_same_v<R, bool>) return slot % 2 == 0;
    else if constexpr (std::is_same_v<R, float>) return (float)slot + 0.25f;
    else if constexpr (std::is_same_v<R, int>) return -100 - slot;
    else if constexpr (std::is_same_v<R, unsigned int>) return 1000u + (unsigned int)slot;
    else if constexpr (std::is_pointer_v<R>) return (R)&gBytes[slot % 64];
    else return R{};
}

// Left without a definition, so a table member that is not a plain function pointer fails to
// compile instead of being recorded wrongly.
template <int Slot, typename F>
struct Recorder;
// Splits a slot's function pointer type into its result and parameters and builds a function of
// exactly that signature. The slot number has to be a template argument, because a plain function
// pointer has no room to carry it at run time.
template <int Slot, typename R, typename... A>
struct Recorder<Slot, R (*)(A...)> {
    static R Call(A... args) {
        // Records before answering, so void slots, which return nothing, leave the same trace as
        // the others.
        gCalls.push_back(SlotCall{ Slot, Join(args...) });
        if constexpr (!std::is_void_v<R>) return CannedResult<R>(Slot);
    }
    // The arguments as the slot would see them, converted to its parameter types.
    static std::string Expected(A... args) { return Join(args...); }
    // The word "void" has to match what InvokeEntry returns for a void function, or the rows
    // without a result could not be compared.
    static std::string ExpectedResult() {
        if constexpr (std::is_void_v<R>) return "void";
        else return Text(CannedResult<R>(Slot));
    }
};

// The one list behind the slot constants, the layout checks and the recording table. The numbers
// are positions in rlNativeBackend, so a slot inserted in the middle moves the number of those
// after it, here and in the EntryCases rows.
#define ZM_SLOTS(X)                                                                                                          \
    X(0, rlViewport) X(1, rlActiveTextureSlot) X(2, rlEnableTexture) X(3, rlDisableTexture) X(4, rlEnableTextureCubemap)     \
    X(5, rlDisableTextureCubemap) X(6, rlTextureParameters) X(7, rlCubemapParameters) X(8, rlEnableShader)                   \
    X(9, rlDisableShader) X(10, rlEnableFramebuffer) X(11, rlGetActiveFramebuffer) X(12, rlDisableFramebuffer)              \
    X(13, rlBlitFramebuffer) X(14, rlBindFramebuffer) X(15, rlActiveDrawBuffers) X(16, rlEnableColorBlend)                  \
    X(17, rlDisableColorBlend) X(18, rlEnableDepthTest) X(19, rlDisableDepthTest) X(20, rlEnableDepthMask)                  \
    X(21, rlDisableDepthMask) X(22, rlEnableBackfaceCulling) X(23, rlDisableBackfaceCulling) X(24, rlColorMask)             \
    X(25, rlSetCullFace) X(26, rlEnableScissorTest) X(27, rlDisableScissorTest) X(28, rlScissor) X(29, rlEnableWireMode)    \
    X(30, rlEnablePointMode) X(31, rlDisableWireMode) X(32, rlSetLineWidth) X(33, rlGetLineWidth)                          \
    X(34, rlEnableSmoothLines) X(35, rlDisableSmoothLines) X(36, rlClearColor) X(37, rlClearScreenBuffers)                  \
    X(38, rlCheckErrors) X(39, rlLoadTexture) X(40, rlLoadTextureDepth) X(41, rlLoadTextureCubemap)                         \
    X(42, rlUpdateTexture) X(43, rlUnloadTexture) X(44, rlGenTextureMipmaps) X(45, rlReadTexturePixels)                     \
    X(46, rlReadScreenPixels) X(47, rlLoadFramebuffer) X(48, rlFramebufferAttach) X(49, rlFramebufferComplete)              \
    X(50, rlUnloadFramebuffer) X(51, rlLoadVertexBuffer) X(52, rlLoadVertexBufferElement) X(53, rlEnableVertexBuffer)       \
    X(54, rlDisableVertexBuffer) X(55, rlEnableVertexBufferElement) X(56, rlDisableVertexBufferElement)                     \
    X(57, rlUpdateVertexBuffer) X(58, rlUpdateVertexBufferElements) X(59, rlEnableVertexArray) X(60, rlDisableVertexArray)  \
    X(61, rlEnableVertexAttribute) X(62, rlDisableVertexAttribute) X(63, rlDrawVertexArray)                                 \
    X(64, rlDrawVertexArrayElements) X(65, rlDrawVertexArrayInstanced) X(66, rlDrawVertexArrayElementsInstanced)            \
    X(67, rlLoadVertexArray) X(68, rlSetVertexAttribute) X(69, rlSetVertexAttributeDivisor) X(70, rlUnloadVertexArray)      \
    X(71, rlUnloadVertexBuffer) X(72, rlCompileShader) X(73, rlLoadShaderProgram) X(74, rlUnloadShaderProgram)              \
    X(75, rlGetLocationUniform) X(76, rlGetLocationAttrib) X(77, rlSetUniform) X(78, rlSetVertexAttributeDefault)           \
    X(79, rlSetUniformMatrix) X(80, rlSetUniformMatrices) X(81, rlLoadDrawQuad) X(82, rlLoadDrawCube) X(83, Init)           \
    X(84, Close) X(85, DrawBatch) X(86, BlendFunc) X(87, DeleteShader) X(88, SwapInterval) X(89, Present)                   \
    X(90, TimersSupported) X(91, BeginTimer) X(92, EndTimer) X(93, PollTimer)

// Pasting a k in front of the name gives constants such as krlViewport = 0, kInit = 83 and
// kPresent = 89, so tests can name a slot without clashing with the rlgl function itself.
enum Slot {
#define ZM_SLOT_ENUM(i, name) k##name = i,
    ZM_SLOTS(ZM_SLOT_ENUM)
#undef ZM_SLOT_ENUM
};

// Back ends fill the record by name, but its layout is a contract too: each
// slot sits at its own index.
#define ZM_SLOT_PLACE(i, name) static_assert(offsetof(rlNativeBackend, name) == (i) * sizeof(void *), #name);
// Two slots with the same signature could trade places in the record without any type error.
// Comparing each offset with its index makes that a compile error which names the slot.
ZM_SLOTS(ZM_SLOT_PLACE)
#undef ZM_SLOT_PLACE

rlNativeBackend RecordingTable() {
    // Starts from a zeroed record and then fills the 94 listed slots, so no slot stays null and a
    // call that a test does not expect is recorded instead of crashing.
    rlNativeBackend table = {};
#define ZM_SLOT_FILL(i, name) table.name = Recorder<i, decltype(table.name)>::Call;
    ZM_SLOTS(ZM_SLOT_FILL)
#undef ZM_SLOT_FILL
    return table;
}

int CountCalls(int slot) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const SlotCall &c : gCalls) n += c.slot == slot;
    return n;
}

// Keeps call order, so comparing the result with a whole vector checks the number of calls, their
// arguments and their sequence at once.
std::vector<std::string> ArgsOf(int slot) {
    std::vector<std::string> out;
    for (const SlotCall &c : gCalls) {
        if (c.slot == slot) out.push_back(c.args);
    }
    return out;
}

template <typename R, typename... A, typename... B>
std::string InvokeEntry(R (*entry)(A...), B... args) {
    // Entry parameters and given arguments are deduced as two separate packs. A literal such as 42
    // may therefore arrive as an int and convert to unsigned int at the call, as it would for an
    // ordinary caller; a single pack would fail to deduce.
    if constexpr (std::is_void_v<R>) {
        entry(args...);
        return "void";
    } else {
        return Text(entry(args...));
    }
}

// One row of the entry point test. The call is stored as a function and not made while the list is
// built, so the test can clear gCalls right before it. A plain function pointer cannot hold
// captures, which is why the rows use only literals and namespace-scope objects.
struct EntryCase {
    int slot = -1;
    const char *name = "";
    std::string (*invoke)() = nullptr;
    std::string expectedArgs;
    std::string expectedResult;
};

// The call goes through the public function, while the expected texts come from the types of the
// table member. For rlEnableTexture with 42 that is "42u," for the arguments and "void" for the
// result. __VA_OPT__ drops the comma after the function name when a row has no arguments.
#define ROW(i, name, ...)                                                                                            \
    EntryCase{ i, #name, [] { return InvokeEntry(&::name __VA_OPT__(, ) __VA_ARGS__); },                            \
               Recorder<i, decltype(rlNativeBackend{}.name)>::Expected(__VA_ARGS__),                                 \
               Recorder<i, decltype(rlNativeBackend{}.name)>::ExpectedResult() }

std::vector<EntryCase> EntryCases() {
    // Rows must stay in slot order, because the test compares a row's index with its slot. Values
    // such as 7, -3, 640, 480 differ within a row, so swapped arguments or a lost sign change the
    // recorded text.
    return {
        ROW(0, rlViewport, 7, -3, 640, 480),
        ROW(1, rlActiveTextureSlot, 7),
        ROW(2, rlEnableTexture, 42),
        ROW(3, rlDisableTexture),
        ROW(4, rlEnableTextureCubemap, 44),
        ROW(5, rlDisableTextureCubemap),
        ROW(6, rlTextureParameters, 46, -3, 640),
        ROW(7, rlCubemapParameters, 47, -3, 640),
        ROW(8, rlEnableShader, 48),
        ROW(9, rlDisableShader),
        ROW(10, rlEnableFramebuffer, 50),
        ROW(11, rlGetActiveFramebuffer),
        ROW(12, rlDisableFramebuffer),
        ROW(13, rlBlitFramebuffer, 7, -3, 640, 480, 12, 1, 9, 33, -1),
        ROW(14, rlBindFramebuffer, 54, 55),
        ROW(15, rlActiveDrawBuffers, 12),
        ROW(16, rlEnableColorBlend),
        ROW(17, rlDisableColorBlend),
        ROW(18, rlEnableDepthTest),
        ROW(19, rlDisableDepthTest),
        ROW(20, rlEnableDepthMask),
        ROW(21, rlDisableDepthMask),
        ROW(22, rlEnableBackfaceCulling),
        ROW(23, rlDisableBackfaceCulling),
        ROW(24, rlColorMask, true, false, true, false),
        ROW(25, rlSetCullFace, 7),
        ROW(26, rlEnableScissorTest),
        ROW(27, rlDisableScissorTest),
        ROW(28, rlScissor, 7, -3, 640, 480),
        ROW(29, rlEnableWireMode),
        ROW(30, rlEnablePointMode),
        ROW(31, rlDisableWireMode),
        ROW(32, rlSetLineWidth, 2.5f),
        ROW(33, rlGetLineWidth),
        ROW(34, rlEnableSmoothLines),
        ROW(35, rlDisableSmoothLines),
        ROW(36, rlClearColor, 255, 128, 0, 255),
        ROW(37, rlClearScreenBuffers),
        ROW(38, rlCheckErrors),
        ROW(39, rlLoadTexture, kBytes, -3, 640, 480, 12),
        ROW(40, rlLoadTextureDepth, 7, -3, true),
        ROW(41, rlLoadTextureCubemap, kBytes, -3, 640, 480),
        ROW(42, rlUpdateTexture, 82, -3, 640, 480, 12, 1, kBytes),
        ROW(43, rlUnloadTexture, 83),
        ROW(44, rlGenTextureMipmaps, 84, -3, 640, 480, &gMipmaps),
        ROW(45, rlReadTexturePixels, 85, -3, 640, 480),
        ROW(46, rlReadScreenPixels, 7, -3),
        ROW(47, rlLoadFramebuffer),
        ROW(48, rlFramebufferAttach, 88, 89, 640, 480, 12),
        ROW(49, rlFramebufferComplete, 89),
        ROW(50, rlUnloadFramebuffer, 90),
        ROW(51, rlLoadVertexBuffer, kBytes, -3, true),
        ROW(52, rlLoadVertexBufferElement, kBytes, -3, true),
        ROW(53, rlEnableVertexBuffer, 93),
        ROW(54, rlDisableVertexBuffer),
        ROW(55, rlEnableVertexBufferElement, 95),
        ROW(56, rlDisableVertexBufferElement),
        ROW(57, rlUpdateVertexBuffer, 97, kBytes, 640, 480),
        ROW(58, rlUpdateVertexBufferElements, 98, kBytes, 640, 480),
        ROW(59, rlEnableVertexArray, 99),
        ROW(60, rlDisableVertexArray),
        ROW(61, rlEnableVertexAttribute, 101),
        ROW(62, rlDisableVertexAttribute, 102),
        ROW(63, rlDrawVertexArray, 7, -3),
        ROW(64, rlDrawVertexArrayElements, 7, -3, kBytes),
        ROW(65, rlDrawVertexArrayInstanced, 7, -3, 640),
        ROW(66, rlDrawVertexArrayElementsInstanced, 7, -3, kBytes, 480),
        ROW(67, rlLoadVertexArray),
        ROW(68, rlSetVertexAttribute, 108, -3, 640, false, 12, 1),
        ROW(69, rlSetVertexAttributeDivisor, 109, -3),
        ROW(70, rlUnloadVertexArray, 110),
        ROW(71, rlUnloadVertexBuffer, 111),
        ROW(72, rlCompileShader, kName, -3),
        ROW(73, rlLoadShaderProgram, 113, 114),
        ROW(74, rlUnloadShaderProgram, 114),
        ROW(75, rlGetLocationUniform, 115, kName),
        ROW(76, rlGetLocationAttrib, 116, kName),
        ROW(77, rlSetUniform, 7, kBytes, 640, 480),
        ROW(78, rlSetVertexAttributeDefault, 7, kBytes, 640, 480),
        ROW(79, rlSetUniformMatrix, 7, kMatrix),
        ROW(80, rlSetUniformMatrices, 7, &kMatrix, 640),
        ROW(81, rlLoadDrawQuad),
        ROW(82, rlLoadDrawCube),
    };
}

// Replaces every GL function pointer by one that counts its calls, so a test
// sees any OpenGL call the library makes under a table.
int gGlTrapHits = 0;
// The answer matters only while glad loads: it asks for the version string and gives up without
// one. Reporting 3.3 makes it fetch the functions up to that version, and so trap them.
const unsigned char *GlTrap() {
    gGlTrapHits++;
    return (const unsigned char *)"3.3.0";
}
// Returns the same function whatever name is asked for, so no GL call can reach a driver and none
// needs a current context.
GLADapiproc TrapLoader(const char *) { return (GLADapiproc)GlTrap; }
void InstallGlTraps() {
    gladLoadGL(TrapLoader);
    // Loading itself calls trapped functions to learn the version, so the counter starts from zero
    // only after it.
    gGlTrapHits = 0;
}

int gLogLines = 0;
// Counts lines without formatting them, for the test that expects silence.
void CountLog(int, const char *, va_list) { gLogLines++; }

// Undoes the global hooks when a test ends, also when an ASSERT returns early. Without it a later
// test would still run on this test's table or log callback. The tests declare it first, so it is
// destroyed after their other locals.
struct TableGuard {
    ~TableGuard() {
        rlSetNativeBackend(nullptr);
        SetTraceLogCallback(nullptr);
        ZelmoranSetPresentHook(nullptr);
    }
};

TEST(NativeTable, EveryEntryPointHandsItsCallToItsSlotUnchanged) {
    TableGuard guard;
    InstallGlTraps();
    rlNativeBackend table = RecordingTable();
    rlSetNativeBackend(&table);
    // Lets messages of the lowest level through as well, so that a count of zero lines means that
    // nothing at all was logged.
    SetTraceLogLevel(LOG_ALL);
    SetTraceLogCallback(CountLog);
    gLogLines = 0;
    unsigned long long before[5] = {}, after[5] = {};
    ZelmoranReadRenderCounters(before, 5);

    std::vector<EntryCase> cases = EntryCases();
    // 83 rows cover slots 0 to 82. The remaining slots have no row; the window tests below reach
    // some of them.
    ASSERT_EQ(cases.size(), 83u);
    for (size_t i = 0; i < cases.size(); i++) {
        const EntryCase &c = cases[i];
        EXPECT_EQ(c.slot, (int)i) << "table order";
        // With the log emptied before the call, a size of one shows that the entry point neither
        // dropped its call nor made a second one. The size check is an ASSERT because the next
        // lines read gCalls[0].
        gCalls.clear();
        std::string result = c.invoke();
        ASSERT_EQ(gCalls.size(), 1u) << c.name;
        EXPECT_EQ(gCalls[0].slot, c.slot) << c.name;
        EXPECT_EQ(gCalls[0].args, c.expectedArgs) << c.name;
        EXPECT_EQ(result, c.expectedResult) << c.name;
    }
    ZelmoranReadRenderCounters(after, 5);
    // A call handed to the table must leave the five render counters as they were.
    for (int i = 0; i < 5; i++) EXPECT_EQ(after[i], before[i]) << "counter " << i;
    EXPECT_EQ(gGlTrapHits, 0);
    // rlActiveDrawBuffers(12) would warn on OpenGL; under a table nothing is logged.
    EXPECT_EQ(gLogLines, 0);
    SetTraceLogLevel(LOG_WARNING);
}

TEST(NativeTable, InstallCopiesTheRecordAndNullReturnsToOpenGl) {
    TableGuard guard;
    InstallGlTraps();
    rlNativeBackend table = RecordingTable();
    rlSetNativeBackend(&table);
    const rlNativeBackend *installed = rlGetNativeBackend();
    ASSERT_NE(installed, nullptr);
    // A different address is the first sign of a copy. The call below is the second: if the
    // library still read the caller's record, it would go through the slot that has just been set
    // to null.
    EXPECT_NE(installed, &table);
    // A change to the caller's record after the install has no effect.
    table.rlViewport = nullptr;
    gCalls.clear();
    rlViewport(1, 2, 3, 4);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].slot, krlViewport);

    rlSetNativeBackend(nullptr);
    EXPECT_EQ(rlGetNativeBackend(), nullptr);
    // The traps are still in place, so once the table is gone both calls end in GlTrap and need no
    // window. Each of them makes a single GL call, hence the two hits.
    gCalls.clear();
    rlViewport(1, 2, 3, 4);
    rlClearColor(1, 2, 3, 4);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(gGlTrapHits, 2);  // both went to OpenGL
}

// The count has to be exactly five. A refused read returns 0 and leaves the array alone, which the
// sevens make visible; a null array is refused as well, even with the right count.
TEST(NativeTable, ReadingCountersNeedsExactlyFiveValues) {
    unsigned long long values[5] = { 7, 7, 7, 7, 7 };
    EXPECT_EQ(ZelmoranReadRenderCounters(values, 4), 0);
    for (unsigned long long v : values) EXPECT_EQ(v, 7u);
    EXPECT_EQ(ZelmoranReadRenderCounters(nullptr, 5), 0);
    EXPECT_EQ(ZelmoranReadRenderCounters(values, 5), 1);
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

// A fake device over the recording table: answers like a GL 3.3 driver
// where raylib depends on the answer (ids, locations, completeness).
unsigned int gNextId = 1;
// What the fake Init answers. FailedStart sets it to false to drive the path where the device does
// not start.
bool gInitResult = true;
// While true, linking answers program id 0, which rlgl takes as a failed link.
bool gLinkFails = false;
std::vector<int> gBatchVertexCounts;
std::vector<unsigned int> gBatchFlags;
// Copies made during the flush. A flush without vertices leaves them alone, so they can be older
// than the last DrawBatch call; a test that needs fresh data clears them first.
std::vector<float> gBatchPositions;  // x, y, z of every vertex of the last flush with vertices
std::vector<float> gBatchTexcoords;
int gHookResult = 0;
int gHookCalls = 0;

// Textures, shader stages, programs and framebuffers share one counter that starts at 1, so no two
// objects of a test have the same id and none gets 0, the id that means no object.
unsigned int FakeNewId() { return gNextId++; }
// Knows no normals: vertexNormal gives -1, as a driver answers for an attribute that a shader does
// not use. The start-up test depends on this when it expects a batch without a normal stream.
int FakeAttribLocation(const char *name) {
    std::string n = name;
    if (n == "vertexPosition") return 0;
    if (n == "vertexTexCoord") return 1;
    if (n == "vertexColor") return 3;
    return -1;
}

// Starts from the recording table and replaces the slots whose answer or data the window tests
// depend on. A canned attribute location, for example, would be negative and read as missing. Each
// replacement still adds its call to gCalls, and none captures anything, since only such lambdas
// convert to function pointers.
rlNativeBackend FakeDevice() {
    rlNativeBackend t = RecordingTable();
    t.Init = [](int width, int height) {
        gCalls.push_back(SlotCall{ kInit, Join(width, height) });
        return gInitResult;
    };
    t.rlLoadTexture = [](const void *, int, int, int, int) {
        gCalls.push_back(SlotCall{ krlLoadTexture, "" });
        return FakeNewId();
    };
    t.rlCompileShader = [](const char *, int type) {
        gCalls.push_back(SlotCall{ krlCompileShader, Join(type) });
        return FakeNewId();
    };
    t.rlLoadShaderProgram = [](unsigned int v, unsigned int f) {
        gCalls.push_back(SlotCall{ krlLoadShaderProgram, Join(v, f) });
        return gLinkFails ? 0u : FakeNewId();
    };
    t.rlGetLocationAttrib = [](unsigned int, const char *name) {
        gCalls.push_back(SlotCall{ krlGetLocationAttrib, name });
        return FakeAttribLocation(name);
    };
    t.rlGetLocationUniform = [](unsigned int, const char *name) {
        gCalls.push_back(SlotCall{ krlGetLocationUniform, name });
        return std::string(name) == "mvp" ? 0 : std::string(name) == "colDiffuse" ? 1 : std::string(name) == "texture0" ? 2 : -1;
    };
    t.rlLoadFramebuffer = [] {
        gCalls.push_back(SlotCall{ krlLoadFramebuffer, "" });
        return FakeNewId();
    };
    t.rlFramebufferComplete = [](unsigned int) {
        gCalls.push_back(SlotCall{ krlFramebufferComplete, "" });
        return true;
    };
    t.rlSetUniform = [](int loc, const void *value, int type, int count) {
        // Reads one int through value whatever the type argument says, so value must point to at
        // least that much. For a sampler the recorded number is the texture unit.
        gCalls.push_back(SlotCall{ krlSetUniform, Join(loc, *(const int *)value, type, count) });
    };
    t.DrawBatch = [](const rlRenderBatch *batch, int vertexCount, unsigned int, const int *, const unsigned int *, int count, Matrix mvp,
                     Matrix projection, Matrix modelview, Matrix) {
        gCalls.push_back(SlotCall{ kDrawBatch, Join(vertexCount, count) });
        gBatchVertexCounts.push_back(vertexCount);
        const rlVertexBuffer &vb = batch->vertexBuffer[batch->currentBuffer];
        // These ids come from the buffer the batch is currently filling, which is the one being
        // flushed.
        gBatchFlags = { vb.vaoId, vb.vboId[0], vb.vboId[1], vb.vboId[2], vb.vboId[3], vb.vboId[4] };
        if (vertexCount > 0) {
            // The arrays belong to the batch and are filled again after the flush, so the data has
            // to be copied here: three floats per position and two per texture coordinate.
            gBatchPositions.assign(vb.vertices, vb.vertices + 3 * vertexCount);
            gBatchTexcoords.assign(vb.texcoords, vb.texcoords + 2 * vertexCount);
        }
        // The batch's first matrix is modelview times projection.
        Matrix expected = MatrixMultiply(modelview, projection);
        // Runs inside the device callback, so each flush of a window test checks its matrices.
        // Comparing text allows for differences beyond the sixth decimal.
        EXPECT_EQ(Text(mvp), Text(expected));
    };
    return t;
}

// A result other than zero tells the library that the hook has taken the frame, so the device must
// not present it.
int Hook() {
    gHookCalls++;
    return gHookResult;
}

std::vector<std::string> gLog;
void KeepLog(int, const char *text, va_list args) {
    char line[512];
    // The callback receives a format and its arguments, not finished text. Lines longer than the
    // buffer are cut off and still end in a terminator.
    vsnprintf(line, sizeof(line), text, args);
    gLog.push_back(line);
}
// Looks for a part of a line, so a test need not know the ids or sizes that a message also
// contains.
bool Logged(const std::string &piece) {
    for (const std::string &line : gLog) {
        if (line.find(piece) != std::string::npos) return true;
    }
    return false;
}

class NativeWindowTest : public ::testing::Test {
protected:
    // The order matters: the traps and the fake table have to be in place before InitWindow,
    // because the device starts during that call. Logging is opened up only around it, so gLog
    // holds the start-up messages, and gCalls is left as it is for the test that examines the
    // start.
    void SetUp() override {
        gCalls.clear();
        gBatchVertexCounts.clear();
        gNextId = 1;
        gInitResult = true;
        gLinkFails = false;
        gHookResult = 0;
        gHookCalls = 0;
        InstallGlTraps();
        table_ = FakeDevice();
        rlSetNativeBackend(&table_);
        gLog.clear();
        SetTraceLogLevel(LOG_INFO);
        SetTraceLogCallback(KeepLog);
        InitWindow(320, 240, "native");
        SetTraceLogLevel(LOG_WARNING);
        ASSERT_TRUE(IsWindowReady());
        PinLoadedLibraries();
    }
    void TearDown() override {
        // Some tests close the window themselves, so this asks first. The table stays installed
        // until after the close, because the objects are released through it.
        if (IsWindowReady()) CloseWindow();
        SetTraceLogCallback(nullptr);
        rlSetNativeBackend(nullptr);
        ZelmoranSetPresentHook(nullptr);
    }
    rlNativeBackend table_ = {};
};

TEST_F(NativeWindowTest, StartUpCreatesTheDefaultsThroughTheTable) {
    // The window sets its swap interval first; the device starts with rlgl.
    ASSERT_GE(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].slot, kSwapInterval);
    EXPECT_EQ(gCalls[1].slot, kInit);
    EXPECT_EQ(gCalls[1].args, Join(320, 240));
    // Raylib's starting blend state, then the first clear in opaque black.
    std::vector<std::string> blends = ArgsOf(kBlendFunc);
    ASSERT_EQ(blends.size(), 1u);
    // Two factors for colour and two for alpha come first, source before destination, and the two
    // blend equations follow.
    EXPECT_EQ(blends[0], Join(0x0302, 0x0303, 0x0302, 0x0303, 0x8006, 0x8006));
    std::vector<std::string> clears = ArgsOf(krlClearColor);
    ASSERT_FALSE(clears.empty());
    // The casts matter: the slot takes unsigned chars, which are recorded as "b0,b0,b0,b255,",
    // while plain ints would give "0,0,0,255,".
    EXPECT_EQ(clears[0], Join((unsigned char)0, (unsigned char)0, (unsigned char)0, (unsigned char)255));
    EXPECT_EQ(ArgsOf(kSwapInterval), std::vector<std::string>{ Join(0) });
    EXPECT_EQ(gGlTrapHits, 0);
    // The window has no GL context at all, and rlgl says it runs on the table.
    GLFWwindow *window = (GLFWwindow *)GetWindowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_CLIENT_API), GLFW_NO_API);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    for (const char *line : { "RLGL: native backend, OpenGL 3.3 capabilities reported", "Default texture loaded successfully",
                              "RLGL: Render batch vertex buffers loaded successfully in RAM (CPU)",
                              "RLGL: Default native state initialized successfully" }) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_FALSE(Logged("VRAM"));
    EXPECT_FALSE(Logged("Default OpenGL state"));

    // A batch made now, with the default shader lacking normals, reads no normal stream.
    rlRenderBatch batch = rlLoadRenderBatch(1, 16);
    ASSERT_NE(batch.vertexBuffer, nullptr);
    // No vertex array object is made under a table, and the vboId entries serve as marks for the
    // streams in use: positions, texture coordinates and colours are 1, while normals are 0
    // because the fake device has no location for them.
    EXPECT_EQ(batch.vertexBuffer[0].vaoId, 0u);
    EXPECT_EQ(batch.vertexBuffer[0].vboId[0], 1u);
    EXPECT_EQ(batch.vertexBuffer[0].vboId[1], 1u);
    EXPECT_EQ(batch.vertexBuffer[0].vboId[2], 0u);
    EXPECT_EQ(batch.vertexBuffer[0].vboId[3], 1u);
    // A quad has six indices and four vertices. The last index of quad 3 is entry 23, and it names
    // that quad's last corner, vertex 15.
    EXPECT_EQ(batch.vertexBuffer[0].indices[6 * 3 + 5], 4u * 3 + 3);
    rlUnloadRenderBatch(batch);

    // Both default sources mean the default program: nothing is compiled.
    gCalls.clear();
    // With neither source given, no program is built, so the returned id must be that of the
    // default one.
    EXPECT_EQ(rlLoadShaderCode(nullptr, nullptr), rlGetShaderIdDefault());
    EXPECT_EQ(CountCalls(krlCompileShader), 0);

    // A custom program releases its compiled stages once linked.
    gCalls.clear();
    unsigned int program = rlLoadShaderCode("vs", "fs");
    EXPECT_NE(program, rlGetShaderIdDefault());
    EXPECT_EQ(CountCalls(krlCompileShader), 2);
    EXPECT_EQ(CountCalls(kDeleteShader), 2);
    // So does one that fails to link, which then falls back to the default program.
    gLinkFails = true;
    gCalls.clear();
    // Only the vertex stage is compiled here, because the null source stands for the default
    // fragment shader. Just that one stage may be deleted: the default shader is still needed and
    // is released when the window closes.
    EXPECT_EQ(rlLoadShaderCode("vs", nullptr), rlGetShaderIdDefault());
    EXPECT_EQ(CountCalls(krlCompileShader), 1);
    EXPECT_EQ(CountCalls(kDeleteShader), 1);
    gLinkFails = false;

    gCalls.clear();
    gLog.clear();
    SetTraceLogLevel(LOG_INFO);
    CloseWindow();
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_FALSE(gCalls.empty());
    // Close must be the very last call, since unloading the default texture, shaders and program
    // still needs a running device.
    EXPECT_EQ(gCalls.back().slot, kClose);
    EXPECT_TRUE(Logged("Default texture unloaded successfully"));
    EXPECT_EQ(CountCalls(kDeleteShader), 2);  // the default vertex and fragment shaders
    EXPECT_EQ(gGlTrapHits, 0);
}

TEST_F(NativeWindowTest, AFrameDrawsThroughTheBatchAndPresentsOnce) {
    Image image = GenImageColor(8, 8, RED);
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    ASSERT_NE(texture.id, 0u);
    unsigned long long before[5] = {}, after[5] = {};
    ZelmoranReadRenderCounters(before, 5);

    // The second round shows that the first frame left the batch and the device in a state from
    // which another frame can be drawn.
    for (int frame = 0; frame < 2; frame++) {
        gCalls.clear();
        gBatchVertexCounts.clear();
        BeginDrawing();
        ClearBackground(DARKGRAY);
        DrawRectangle(10, 10, 50, 20, GREEN);
        DrawCircle(100, 100, 15, BLUE);
        DrawRectangleRounded(Rectangle{ 150, 20, 80, 30 }, 0.5f, 0, ORANGE);
        DrawText("Native", 10, 150, 20, WHITE);
        DrawTexture(texture, 200, 150, WHITE);
        EndDrawing();
        ASSERT_FALSE(gBatchVertexCounts.empty());
        EXPECT_GT(gBatchVertexCounts.back(), 0);
        EXPECT_EQ(CountCalls(kPresent), 1);
        // Present comes after the flush of the pending vertices. Were it earlier, the shapes of
        // this frame would be missing from the screen.
        EXPECT_EQ(gCalls.back().slot, kPresent);
    }
    ZelmoranReadRenderCounters(after, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(after[i], before[i]) << "counter " << i;
    EXPECT_EQ(gGlTrapHits, 0);

    // An empty flush still reaches the device and moves to the next buffer.
    gCalls.clear();
    rlDrawRenderBatchActive();
    // The recorded pair is the vertex count 0 and the count argument 4. A back end must therefore
    // accept a batch with nothing to draw.
    EXPECT_EQ(ArgsOf(kDrawBatch), std::vector<std::string>{ Join(0, 4) });
    UnloadTexture(texture);
}

TEST_F(NativeWindowTest, PresentHookTakesTheFrameOnlyWhenItSaysSo) {
    ZelmoranSetPresentHook(Hook);
    struct Case {
        int hookResult;
        int presents;
    };
    // Result 1 means the hook presented the frame, so the device gets no Present call; result 0
    // leaves the frame to the device. The hook runs once in both cases.
    for (Case c : { Case{ 1, 0 }, Case{ 0, 1 } }) {
        gHookResult = c.hookResult;
        gHookCalls = 0;
        gCalls.clear();
        BeginDrawing();
        EndDrawing();
        EXPECT_EQ(gHookCalls, 1);
        EXPECT_EQ(CountCalls(kPresent), c.presents) << "hook result " << c.hookResult;
    }
    // Swapping directly ignores the hook.
    gHookCalls = 0;
    gCalls.clear();
    SwapScreenBuffer();
    EXPECT_EQ(gHookCalls, 0);
    EXPECT_EQ(CountCalls(kPresent), 1);
}

TEST_F(NativeWindowTest, VsyncChangesReachTheDeviceOnce) {
    gCalls.clear();
    SetWindowState(FLAG_VSYNC_HINT);
    SetWindowState(FLAG_VSYNC_HINT);
    // The second request changes nothing and must not reach the device. Comparing the whole list
    // catches a repeated call as well as a wrong interval.
    EXPECT_EQ(ArgsOf(kSwapInterval), std::vector<std::string>{ Join(1) });
    ClearWindowState(FLAG_VSYNC_HINT);
    ClearWindowState(FLAG_VSYNC_HINT);
    EXPECT_EQ(ArgsOf(kSwapInterval), (std::vector<std::string>{ Join(1), Join(0) }));
}

TEST_F(NativeWindowTest, BlendModesBecomeOneBlendFunctionEach) {
    // One change of blend mode with the device calls it should cause. Steps share rlgl's state, so
    // each expectation depends on the steps before it, and adding or moving one can change what
    // the next should see.
    struct Step {
        const char *what;
        int mode;
        int factors;  // 0 none; above 0 rlSetBlendFactors with this source factor first; below 0 separate factors
        std::vector<std::string> blends;
        int flushes;
    };
    // The equation pair that ends most of the expected calls. It can be appended to the text of
    // the four factors because joined values end in a comma.
    const std::string add = Join(0x8006, 0x8006);
    // Opening the window has already set alpha blending, so asking for it again does nothing.
    // Custom mode is repeated only after new factors arrive. An unknown mode still flushes and
    // counts as the current mode, without a blend call, so going back to alpha has to set it
    // again.
    std::vector<Step> steps = {
        { "already alpha", RL_BLEND_ALPHA, 0, {}, 0 },
        { "additive", RL_BLEND_ADDITIVE, 0, { Join(0x0302, 1, 0x0302, 1) + add }, 1 },
        { "multiplied", RL_BLEND_MULTIPLIED, 0, { Join(0x0306, 0x0303, 0x0306, 0x0303) + add }, 1 },
        { "add colors", RL_BLEND_ADD_COLORS, 0, { Join(1, 1, 1, 1) + add }, 1 },
        { "subtract", RL_BLEND_SUBTRACT_COLORS, 0, { Join(1, 1, 1, 1, 0x800A, 0x800A) }, 1 },
        { "premultiplied", RL_BLEND_ALPHA_PREMULTIPLY, 0, { Join(1, 0x0303, 1, 0x0303) + add }, 1 },
        { "custom", RL_BLEND_CUSTOM, 0x0306, { Join(0x0306, 0, 0x0306, 0) + add }, 1 },
        { "custom again, same factors", RL_BLEND_CUSTOM, 0, {}, 0 },
        { "custom after new factors", RL_BLEND_CUSTOM, 1, { Join(1, 0, 1, 0) + add }, 1 },
        { "custom separate", RL_BLEND_CUSTOM_SEPARATE, -1, { Join(0x0302, 1, 0, 1, 0x8006, 0x800B) }, 1 },
        { "unknown mode", 9, 0, {}, 1 },
        { "back to alpha", RL_BLEND_ALPHA, 0, { Join(0x0302, 0x0303, 0x0302, 0x0303) + add }, 1 },
    };
    for (const Step &step : steps) {
        // Factors are set before the log is cleared, so the counts below cover rlSetBlendMode
        // alone. rlSetBlendFactors takes one pair that serves both colour and alpha, which is why
        // 0x0306 and 0 show up twice in the expected call.
        if (step.factors > 0) rlSetBlendFactors(step.factors, 0, 0x8006);
        if (step.factors < 0) rlSetBlendFactorsSeparate(0x0302, 1, 0, 1, 0x8006, 0x800B);
        gCalls.clear();
        rlSetBlendMode(step.mode);
        EXPECT_EQ(ArgsOf(kBlendFunc), step.blends) << step.what;
        EXPECT_EQ(CountCalls(kDrawBatch), step.flushes) << step.what;
    }
}

TEST_F(NativeWindowTest, UniformSamplersPickATextureUnitThroughSetUniform) {
    gCalls.clear();
    // Units are handed out from 1 upwards, since unit 0 is left to the batch's own texture.
    // Texture 77 takes unit 1 and keeps it for the second uniform, and 78 gets the next free one.
    rlSetUniformSampler(5, 77);
    rlSetUniformSampler(6, 77);  // already on unit 1
    rlSetUniformSampler(7, 78);
    EXPECT_EQ(ArgsOf(krlSetUniform), (std::vector<std::string>{ Join(5, 1, RL_SHADER_UNIFORM_INT, 1), Join(6, 1, RL_SHADER_UNIFORM_INT, 1),
                                                                 Join(7, 2, RL_SHADER_UNIFORM_INT, 1) }));
}

TEST_F(NativeWindowTest, InterleavedTexCoordVerticesEqualTheirPairedCalls) {
    // Three vertices of four floats, texture coordinate first and position second: the first has
    // coordinate (0, 0.5) at position (10, 20).
    const float data[] = { 0.0f, 0.5f, 10.0f, 20.0f, 1.0f, 0.5f, 30.0f, 20.0f, 1.0f, 1.0f, 30.0f, 40.0f };
    auto flush = [](auto draw) {
        // Flushing first sends off whatever is pending, so the second flush holds only what draw
        // adds. The vectors are returned by value, because the next run overwrites the shared
        // copies.
        rlDrawRenderBatchActive();
        rlBegin(RL_TRIANGLES);
        rlColor4ub(255, 255, 255, 255);
        draw();
        rlEnd();
        rlDrawRenderBatchActive();
        return std::make_pair(gBatchPositions, gBatchTexcoords);
    };
    auto interleaved = flush([&] { rlTexCoordVertex2fv(data, 3); });
    auto paired = flush([&] {
        for (int i = 0; i < 3; i++) {
            rlTexCoord2f(data[4 * i], data[4 * i + 1]);
            rlVertex2f(data[4 * i + 2], data[4 * i + 3]);
        }
    });
    // Three positions of three floats. Equal results alone could both be empty or wrong, so the
    // size and two known values are checked too: x of the second vertex is 30 and the last texture
    // coordinate is 1.
    ASSERT_EQ(interleaved.first.size(), 9u);
    EXPECT_EQ(interleaved.first, paired.first);
    EXPECT_EQ(interleaved.second, paired.second);
    EXPECT_FLOAT_EQ(interleaved.first[3], 30.0f);
    EXPECT_FLOAT_EQ(interleaved.second[5], 1.0f);
}

// Quads as (x, y) corners, from the rule written out on its own: corners from
// 180, 270, 0 and 90 degrees two segments per quad plus one for an odd
// count, then the upper, right, bottom, left and middle rectangles.
std::vector<float> ExpectedRoundedQuads(double x, double y, double w, double h, double r, int segments) {
    std::vector<float> out;
    auto put = [&out](double px, double py) {
        out.push_back((float)px);
        out.push_back((float)py);
    };
    // Corner centres clockwise from the upper left, in step with the start angles. With y pointing
    // down, 180 degrees is the left edge and 270 the top. For the tested 100 x 40 rectangle at
    // (20, 30) with radius 10 they are (30, 40), (110, 40), (110, 60) and (30, 60).
    const double cx[4] = { x + r, x + w - r, x + w - r, x + r };
    const double cy[4] = { y + r, y + r, y + h - r, y + h - r };
    const double start[4] = { 180, 270, 0, 90 };
    const double step = 90.0 / segments;
    auto rim = [&](int k, double degrees) { put(cx[k] + cos(degrees * M_PI / 180.0) * r, cy[k] + sin(degrees * M_PI / 180.0) * r); };
    for (int k = 0; k < 4; k++) {
        int i = 0;
        // Works through the rim in pairs of segments. Five segments give two full quads, for i = 0
        // and i = 2, and leave one segment over for the branch below.
        for (; i + 2 <= segments; i += 2) {
            put(cx[k], cy[k]);
            rim(k, start[k] + (i + 2) * step);
            rim(k, start[k] + (i + 1) * step);
            rim(k, start[k] + i * step);
        }
        if (i < segments) {
            // The centre stands at both ends, so this quad collapses to a triangle that covers the
            // single segment left over.
            put(cx[k], cy[k]);
            rim(k, start[k] + (i + 1) * step);
            rim(k, start[k] + i * step);
            put(cx[k], cy[k]);
        }
    }
    // Each rectangle lists its upper left, lower left, lower right and upper right corner, in that
    // order.
    const double rects[5][8] = {
        { x + r, y, x + r, y + r, x + w - r, y + r, x + w - r, y },
        { x + w - r, y + r, x + w - r, y + h - r, x + w, y + h - r, x + w, y + r },
        { x + r, y + h - r, x + r, y + h, x + w - r, y + h, x + w - r, y + h - r },
        { x, y + r, x, y + h - r, x + r, y + h - r, x + r, y + r },
        { x + r, y + r, x + r, y + h - r, x + w - r, y + h - r, x + w - r, y + r },
    };
    for (const auto &q : rects) for (int i = 0; i < 8; i += 2) put(q[i], q[i + 1]);
    return out;
}

// A sector as quads: two steps per quad from the centre, walking back from the
// far rim point, and for an odd count a last quad closed at the centre.
std::vector<float> ExpectedSectorQuads(double cx, double cy, double r, double start, double end, int segments) {
    std::vector<float> out;
    auto put = [&out](double px, double py) {
        out.push_back((float)px);
        out.push_back((float)py);
    };
    auto rim = [&](double degrees) { put(cx + cos(degrees * M_PI / 180.0) * r, cy + sin(degrees * M_PI / 180.0) * r); };
    // From 30 to 300 degrees in 7 segments a step is about 38.6 degrees, which makes three full
    // quads and a closing one. The end must not lie before the start, so the caller sorts the
    // angles.
    const double step = (end - start) / segments;
    int i = 0;
    for (; i + 2 <= segments; i += 2) {
        put(cx, cy);
        rim(start + (i + 2) * step);
        rim(start + (i + 1) * step);
        rim(start + i * step);
    }
    if (i < segments) {
        put(cx, cy);
        rim(start + (i + 1) * step);
        rim(start + i * step);
        put(cx, cy);
    }
    return out;
}

TEST_F(NativeWindowTest, RoundedRectanglesAreCutIntoQuadsAsTheHudBatchExpects) {
    // The radius is half the shorter side times the roundness: 40 / 2 * 0.5 = 10. The quad count
    // is 4 corners times half the segments, rounded up, plus 5 rectangles: 5 segments give 4 * 3 +
    // 5 = 17. A request of 0 lets raylib choose the number of segments.
    struct Case {
        int segments;
        int usedSegments;
        int quads;
    };
    // 100 x 40 at roundness 0.5: radius 10, which needs 2 segments per corner.
    for (Case c : { Case{ 0, 2, 9 }, Case{ 5, 5, 17 }, Case{ 8, 8, 21 }, Case{ 32, 32, 69 } }) {
        rlDrawRenderBatchActive();
        // A flush without vertices does not touch the copy, so without this clear a shape that
        // drew nothing would be checked against the data of the previous case.
        gBatchPositions.clear();
        DrawRectangleRounded(Rectangle{ 20, 30, 100, 40 }, 0.5f, c.segments, RED);
        rlDrawRenderBatchActive();
        // Recorded positions have three floats per vertex and the expected list two, so the two
        // sizes differ and the loop below strides each list on its own. Stopping here on a
        // mismatch keeps that loop within bounds.
        ASSERT_EQ(gBatchPositions.size(), (size_t)c.quads * 4 * 3) << "segments " << c.segments;
        std::vector<float> expected = ExpectedRoundedQuads(20, 30, 100, 40, 10, c.usedSegments);
        ASSERT_EQ(expected.size(), (size_t)c.quads * 4 * 2);
        for (int v = 0; v < c.quads * 4; v++) {
            EXPECT_NEAR(gBatchPositions[3 * v], expected[2 * v], 1e-3) << "segments " << c.segments << " vertex " << v;
            EXPECT_NEAR(gBatchPositions[3 * v + 1], expected[2 * v + 1], 1e-3) << "segments " << c.segments << " vertex " << v;
        }
    }
    // A circle sector follows the same corner rule.
    struct Sector {
        // usedSegments is the number actually drawn. One segment is too few for the 270 degrees of
        // the last case, so raylib replaces it with 7, while 3 segments over 90 degrees are kept
        // as asked.
        float start, end;
        int segments, usedSegments;
    };
    // A radius of 10 over 90 degrees needs 2 segments; reversed angles are ordered first.
    for (Sector c : { Sector{ 0, 90, 3, 3 }, Sector{ 0, 90, 0, 2 }, Sector{ 90, 0, 3, 3 }, Sector{ 30, 300, 1, 7 } }) {
        rlDrawRenderBatchActive();
        gBatchPositions.clear();
        DrawCircleSector(Vector2{ 50, 50 }, 10.0f, c.start, c.end, c.segments, RED);
        rlDrawRenderBatchActive();
        std::vector<float> expected = ExpectedSectorQuads(50, 50, 10, std::min(c.start, c.end), std::max(c.start, c.end), c.usedSegments);
        ASSERT_EQ(gBatchPositions.size(), expected.size() / 2 * 3) << "sector from " << c.start << " segments " << c.segments;
        for (size_t v = 0; v < expected.size() / 2; v++) {
            EXPECT_NEAR(gBatchPositions[3 * v], expected[2 * v], 1e-3) << "sector from " << c.start << " vertex " << v;
            EXPECT_NEAR(gBatchPositions[3 * v + 1], expected[2 * v + 1], 1e-3) << "sector from " << c.start << " vertex " << v;
        }
    }
    // An outline: per corner segment one quad of the ring between the radius
    // and the radius plus the thickness, then the four bands between the corners.
    const double x = 20, y = 30, w = 100, h = 40, r = 10, t = 2;
    rlDrawRenderBatchActive();
    gBatchPositions.clear();
    DrawRectangleRoundedLinesEx(Rectangle{ 20, 30, 100, 40 }, 0.5f, 0, 2.0f, RED);
    rlDrawRenderBatchActive();
    // Four corners of two segments and four bands make 12 quads, or 144 floats.
    ASSERT_EQ(gBatchPositions.size(), (size_t)(4 * 2 + 4) * 4 * 3);
    const double cx[4] = { x + r, x + w - r, x + w - r, x + r };
    const double cy[4] = { y + r, y + r, y + h - r, y + h - r };
    const double start[4] = { 180, 270, 0, 90 };
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 2; i++) {
            // The corner quads come first, two per corner, so segment 1 of corner 2 is quad 5.
            int quad = 2 * k + i;
            // The four corners of the ring piece, in any order.
            std::vector<std::pair<double, double>> want;
            // The two angles that bound the segment, 45 degrees apart because 90 degrees are split
            // in two, each combined with the inner and the outer radius.
            for (double a : { start[k] + 45.0 * i, start[k] + 45.0 * (i + 1) }) {
                for (double radius : { r, r + t }) want.push_back({ cx[k] + cos(a * M_PI / 180.0) * radius, cy[k] + sin(a * M_PI / 180.0) * radius });
            }
            for (int v = 0; v < 4; v++) {
                float px = gBatchPositions[3 * (4 * quad + v)], py = gBatchPositions[3 * (4 * quad + v) + 1];
                bool found = false;
                for (auto [wx, wy] : want) found = found || (std::fabs(px - wx) < 1e-3 && std::fabs(py - wy) < 1e-3);
                EXPECT_TRUE(found) << "corner " << k << " segment " << i << " vertex " << v << " at " << px << "," << py;
            }
        }
    }
    // The upper band runs from y - t to y between the corner centres.
    const int band = 4 * 8;
    // Only the extremes are compared, so the corner order within the band does not matter. For
    // this rectangle they are 30 and 110 across, and 28 and 30 down.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int v = 0; v < 4; v++) {
        minX = std::min(minX, gBatchPositions[3 * (band + v)]);
        maxX = std::max(maxX, gBatchPositions[3 * (band + v)]);
        minY = std::min(minY, gBatchPositions[3 * (band + v) + 1]);
        maxY = std::max(maxY, gBatchPositions[3 * (band + v) + 1]);
    }
    EXPECT_FLOAT_EQ(minX, (float)(x + r));
    EXPECT_FLOAT_EQ(maxX, (float)(x + w - r));
    EXPECT_FLOAT_EQ(minY, (float)(y - t));
    EXPECT_FLOAT_EQ(maxY, (float)y);
}

void FailedStart() {
    // A death test matches its pattern against the child's standard error, so the log is sent
    // there, one message per line.
    SetTraceLogCallback([](int, const char *text, va_list args) {
        vfprintf(stderr, text, args);
        fputc('\n', stderr);
    });
    rlNativeBackend table = FakeDevice();
    // InitWindow is expected to end the process with status 1. Should it return instead, the
    // function returns too and EXPECT_EXIT reports a failure.
    gInitResult = false;
    rlSetNativeBackend(&table);
    InitWindow(320, 240, "native");
}

// The vsync flag outlives the window, so this start runs in a child process.
void StartWithVsyncThenToggleFullscreen() {
    rlNativeBackend table = FakeDevice();
    rlSetNativeBackend(&table);
    gCalls.clear();
    // The flag has to be set before InitWindow, which applies it while the window opens.
    SetConfigFlags(FLAG_VSYNC_HINT);
    InitWindow(320, 240, "native");
    // Collects the intervals as readable text for the parent to match. The recorded "0," and "1,"
    // at the start, and "1," after the toggle, give "start 0, 1, toggle 1,." once the final dot is
    // added.
    std::string seen = "start";
    for (const std::string &args : ArgsOf(kSwapInterval)) seen += " " + args;
    gCalls.clear();
    ToggleFullscreen();
    seen += " toggle";
    for (const std::string &args : ArgsOf(kSwapInterval)) seen += " " + args;
    fprintf(stderr, "%s.\n", seen.c_str());
    // Leaves at once, without exit handlers or static destructors, which could touch the window
    // the child still has open. Status 2 tells a lost window apart from the expected 0.
    _exit(IsWindowReady() ? 0 : 2);
}

using NativeDeathTest = NativeWindowTest;

TEST_F(NativeDeathTest, AStartWithVsyncAsksTheDeviceForItAfterTurningItOff) {
    // The fixture has already opened a window, so it is closed first and the child starts without
    // one. TearDown then finds no window and skips its own close.
    CloseWindow();
    EXPECT_EXIT(StartWithVsyncThenToggleFullscreen(), ::testing::ExitedWithCode(0), "start 0, 1, toggle 1,\\.");
}

TEST_F(NativeDeathTest, AFailedDeviceStartEndsTheProcess) {
    CloseWindow();
    // Both the exit status and the message have to match, so a child that ended for another reason
    // does not pass.
    EXPECT_EXIT(FailedStart(), ::testing::ExitedWithCode(1), "RLGL: native graphics backend initialization failed");
}

}  // namespace
}  // namespace zm_test

// The next file of a unity batch must not see this file's tables.
#undef ROW
#undef ZM_SLOTS
