// Emulated buffers, vertex arrays and mesh draws: bindings merged from the
// attribute setup, layouts interned, element offsets, draws checked against
// their buffers, and the temporary meshes.
#include "tests/rhi/rhi_fixture.h"

#include "infra/rhi/emu_draw.h"

namespace zm_test {
namespace {

// These three are OpenGL's own enum values, which rlgl passes through for shader stages and
// component types, so no GL header is needed here.
constexpr int kVertexStage = 0x8B31;
constexpr int kFragmentStage = 0x8B30;
constexpr int kFloat = 0x1406;

// A draw needs a program in use and a bound vertex array. SetUp provides the first, and each test
// builds the second with Array and then Attribute.
class RhiVertexTest : public RhiTest {
protected:
    // The scripted window and the table get the same size, which the viewport test relies on. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        RhiTest::SetUp();
        ScriptedWindow().renderWidth = 1280;
        ScriptedWindow().renderHeight = 720;
        ASSERT_TRUE(Table().Init(1280, 720));
        const unsigned int vs = rlCompileShader("default", kVertexStage);
        const unsigned int fs = rlCompileShader("void main(){}", kFragmentStage);
        rlEnableShader(rlLoadShaderProgram(vs, fs));
        ASSERT_NE(S().program, nullptr);
    }
    // A bound vertex array over one buffer of `bytes` bytes.
    unsigned int Array(int bytes) {
        // The array is enabled before the buffer is loaded, and both stay bound on return, so the
        // Attribute calls that follow land in this array and read this buffer.
        const unsigned int array = rlLoadVertexArray();
        rlEnableVertexArray(array);
        std::vector<uint8_t> data((size_t)bytes);
        buffer_ = rlLoadVertexBuffer(data.data(), bytes, false);
        return array;
    }
    // The attribute takes its data from the vertex buffer bound at the time of the call, so load
    // or enable the buffer first. Stride and offset are in bytes, and a stride of 0 means tightly
    // packed.
    static void Attribute(unsigned int index, int components, int stride, int offset) {
        rlSetVertexAttribute(index, components, kFloat, false, stride, offset);
        rlEnableVertexAttribute(index);
    }
    // Needs at least one recorded draw. The reference points into the list, so copy the command if
    // it must outlive the next draw.
    static const infra::rhi::DrawCommand &LastDraw() { return Fake().draws.back(); }
    unsigned int buffer_ = 0;
};

TEST_F(RhiVertexTest, InterleavedAttributesShareOneBinding) {
    // Three vertices of 20 bytes: three floats (12 bytes) followed by two floats (8 bytes), which
    // is why the second attribute starts at 12.
    Array(20 * 3);
    Attribute(0, 3, 20, 0);
    Attribute(1, 2, 20, 12);
    rlDrawVertexArray(0, 3);
    ASSERT_EQ(Fake().draws.size(), 1u);
    const infra::rhi::VertexLayout &layout = *LastDraw().layout;
    EXPECT_EQ(layout.bufferCount, 1);
    EXPECT_EQ(layout.buffers[0].stride, 20u);
    ASSERT_EQ(layout.attributeCount, 2);
    EXPECT_EQ(layout.attributes[0].offset, 0u);
    EXPECT_EQ(layout.attributes[1].offset, 12u);
    EXPECT_EQ(layout.attributes[1].format, 1);
    EXPECT_EQ(LastDraw().count, 3u);

    // The same attributes in two tightly packed buffers: two bindings.
    rlLoadVertexArray();
    // The name is taken from the table's size instead of the return value, which holds because the
    // new array is the last entry.
    rlEnableVertexArray((unsigned)S().vertexArrays.size() - 1);
    std::vector<uint8_t> data(36);
    rlLoadVertexBuffer(data.data(), 36, false);
    Attribute(0, 3, 0, 0);
    // The same bytes serve again: three vertices need 3 * 12 = 36 bytes for the first attribute
    // and 3 * 8 = 24 for the second.
    rlLoadVertexBuffer(data.data(), 24, false);
    Attribute(1, 2, 0, 0);
    rlDrawVertexArray(0, 3);
    const infra::rhi::VertexLayout &separate = *LastDraw().layout;
    ASSERT_EQ(separate.bufferCount, 2);
    // Stride 0 has been resolved to the element size: 3 floats make 12 bytes, 2 floats make 8.
    EXPECT_EQ(separate.buffers[0].stride, 12u);
    EXPECT_EQ(separate.buffers[1].stride, 8u);
    EXPECT_NE(LastDraw().vertexBuffers[0], LastDraw().vertexBuffers[1]);
}

TEST_F(RhiVertexTest, EqualLayoutsAreInternedAndALoneOffsetMovesTheBase) {
    Array(64);
    Attribute(0, 3, 0, 12);
    rlDrawVertexArray(0, 1);
    // Copied, because the second draw below changes what LastDraw() returns.
    const infra::rhi::DrawCommand first = LastDraw();
    EXPECT_EQ(first.layout->buffers[0].stride, 12u);
    EXPECT_EQ(first.layout->attributes[0].offset, 0u);
    // The 12 bytes move from the attribute into the buffer's base offset. That leaves a layout
    // equal to the one made with offset 0, so both arrays can share it.
    EXPECT_EQ(first.vertexOffsets[0], 12u);
    Array(64);
    Attribute(0, 3, 0, 0);
    rlDrawVertexArray(0, 1);
    // Compares pointers, not contents: interning must hand out the same object.
    EXPECT_EQ(LastDraw().layout, first.layout);
    EXPECT_EQ(S().vertexLayouts.size(), 1u);
}

TEST_F(RhiVertexTest, ElementDrawsStartWhereRaylibPointsAndStayInsideTheirBuffer) {
    Array(12 * 4);
    Attribute(0, 3, 0, 0);
    std::vector<uint16_t> indices(24);
    rlLoadVertexBufferElement(indices.data(), 48, false);
    // The pointer is a byte offset into the index buffer: 12 bytes are 6 indices of 16 bits, and
    // the start of 6 adds to them, giving first index 12.
    rlDrawVertexArrayElements(6, 3, reinterpret_cast<void *>(12));
    ASSERT_EQ(Fake().draws.size(), 1u);
    EXPECT_EQ(LastDraw().firstIndex, 12u);
    EXPECT_EQ(LastDraw().count, 3u);
    EXPECT_NE(LastDraw().indexBuffer, 0u);
    // 24 indices fit; 25 would read past the buffer, as would a vertex past the 4th.
    rlDrawVertexArrayElements(0, 24, nullptr);
    rlDrawVertexArrayElements(0, 25, nullptr);
    rlDrawVertexArray(0, 4);
    // Starting at 1, four vertices reach the 5th of a buffer that holds 4.
    rlDrawVertexArray(1, 4);
    // Five draws were asked for. The two that overrun are dropped whole, not shortened.
    EXPECT_EQ(Fake().draws.size(), 3u);
}

TEST_F(RhiVertexTest, BackBufferViewportsAreMirrored) {
    Array(12);
    Attribute(0, 3, 0, 0);
    rlViewport(0, 0, 1280, 720);
    rlDrawVertexArray(0, 1);
    EXPECT_EQ(LastDraw().viewport.y, 0.0f);
    // GL counts y from the bottom, the device from the top: 720 - (0 + 360) = 360. The full-height
    // viewport above gives 720 - 720 = 0, so it can't show the flip by itself.
    rlViewport(0, 0, 640, 360);
    rlDrawVertexArray(0, 1);
    EXPECT_EQ(LastDraw().viewport.y, 360.0f);
    EXPECT_EQ(LastDraw().viewport.height, 360.0f);
}

TEST_F(RhiVertexTest, UnsupportedFormatsAreLeftOutAtDrawTime) {
    Array(64);
    rlSetVertexAttribute(0, 3, 0x1401, true, 0, 0);  // three unsigned bytes
    rlEnableVertexAttribute(0);
    Attribute(1, 2, 0, 0);
    rlDrawVertexArray(0, 1);
    ASSERT_EQ(Fake().draws.size(), 1u);
    ASSERT_EQ(LastDraw().layout->attributeCount, 1);
    // The surviving attribute moves to slot 0 of the layout but keeps its shader location 1.
    EXPECT_EQ(LastDraw().layout->attributes[0].location, 1);
}

TEST_F(RhiVertexTest, UnloadingABufferDetachesItFromTheBoundArrayOnly) {
    const unsigned int first = Array(12 * 3);
    Attribute(0, 3, 0, 0);
    const unsigned int shared = buffer_;
    const unsigned int second = rlLoadVertexArray();
    rlEnableVertexArray(second);
    rlEnableVertexBuffer(shared);
    Attribute(0, 3, 0, 0);
    rlUnloadVertexBuffer(shared);  // bound: the second array
    rlDrawVertexArray(0, 3);
    // The draw is still recorded, but no attribute has a buffer left to form a layout.
    EXPECT_EQ(Fake().draws.back().layout, nullptr);
    rlEnableVertexArray(first);
    rlDrawVertexArray(0, 3);
    ASSERT_NE(Fake().draws.back().layout, nullptr);
    // The first array still holds a reference, so the device buffer outlives the unloading of its
    // name.
    EXPECT_NE(Fake().draws.back().vertexBuffers[0], 0u);
    rlUnloadVertexArray(first);
    EXPECT_EQ(S().buffers[shared].buffer, 0u);  // the last reference went with the array
}

TEST_F(RhiVertexTest, TemporaryMeshesDrawAndCleanUp) {
    Logs().clear();
    rlLoadDrawQuad();
    rlLoadDrawCube();
    ASSERT_EQ(Fake().draws.size(), 2u);
    // Two triangles for the quad, and six faces of two triangles for the cube. The strides are 5
    // floats (position, texture coordinates) and 8 floats (a normal as well).
    EXPECT_EQ(Fake().draws[0].count, 6u);
    EXPECT_EQ(Fake().draws[0].layout->buffers[0].stride, 20u);
    EXPECT_EQ(Fake().draws[1].count, 36u);
    EXPECT_EQ(Fake().draws[1].layout->attributeCount, 3);
    EXPECT_EQ(Fake().draws[1].layout->buffers[0].stride, 32u);
    size_t unloads = 0;
    for (const std::string &line : Logs()) unloads += line.find("Unloaded vertex array data") != std::string::npos;
    EXPECT_EQ(unloads, 2u);
    // No array stays bound after the helpers, so later calls can't touch an unloaded one.
    EXPECT_EQ(S().vertexArrayName, 0u);
    EXPECT_EQ(Dev().LiveObjects(), 1u);  // only the program
}

TEST_F(RhiVertexTest, GenericAttributeDefaults) {
    const float value[2] = {0.5f, 0.25f};
    rlSetVertexAttributeDefault(3, value, 1, 2);
    EXPECT_EQ(S().attributeDefaults[3][0], 0.5f);
    // Components that the caller leaves out are filled as in GL: z with 0 and w with 1.
    EXPECT_EQ(S().attributeDefaults[3][2], 0.0f);
    EXPECT_EQ(S().attributeDefaults[3][3], 1.0f);
    // Type 1 takes two components, so a count of 3 is refused and the values set above must
    // survive.
    rlSetVertexAttributeDefault(3, value, 1, 3);  // count does not match: nothing
    EXPECT_EQ(S().attributeDefaults[3][1], 0.25f);
    Logs().clear();
    rlSetVertexAttributeDefault(3, value, 9, 1);
    EXPECT_EQ(LogCount("SHADER: Failed to set attrib default value, data type not recognized"), 1u);
}

}  // namespace
}  // namespace zm_test
