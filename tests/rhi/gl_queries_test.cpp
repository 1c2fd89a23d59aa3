// GL queries answered from the emulated context under a native device.
#include "tests/rhi/rhi_fixture.h"

#include "infra/rhi/gl_queries.h"

#include <string>

namespace zm_test {
namespace {

// Sets state through rl calls or the backend table, then asks the query functions for it and
// checks that the answers match what was recorded. The fixture opens a 64 by 64 session before a
// test body runs, so early queries see starting values and later ones see the test's own changes.
// State carries over within a test, so the order of its steps matters.
constexpr unsigned kDrawBuffer0 = 0x8825, kDrawBuffer1 = 0x8826, kBack = 0x0405, kNone = 0;
constexpr unsigned kDepthRange = 0x0B70, kViewport = 0x0BA2, kBlend = 0x0BE2, kStencilTest = 0x0B90;
constexpr unsigned kColorAttachment0 = 0x8CE0, kShadingLanguage = 0x8B8C, kVendor = 0x1F00;
constexpr unsigned kColorClearValue = 0x0C22, kLine = 0x1B01, kFrontAndBack = 0x0408;

class RhiQueryTest : public RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        // A fatal failure here makes googletest skip the test body, so no query runs without a
        // session.
        ASSERT_TRUE(Table().Init(64, 64));
    }
};

TEST_F(RhiQueryTest, DrawBuffersFollowTheBoundTarget) {
    namespace gl = infra::rhi::gl;
    // Starts at a value no check expects, so a query that writes nothing fails.
    int value = -1;
    gl::GetIntegerv(kDrawBuffer0, &value);
    EXPECT_EQ(value, (int)kBack);
    gl::GetIntegerv(kDrawBuffer1, &value);
    EXPECT_EQ(value, (int)kNone);
    const unsigned int fbo = rlLoadFramebuffer();
    rlEnableFramebuffer(fbo);
    gl::GetIntegerv(kDrawBuffer0, &value);
    // The answer depends on the binding alone: the new framebuffer has nothing attached yet.
    EXPECT_EQ(value, (int)kColorAttachment0);
    gl::GetIntegerv(kDrawBuffer1, &value);
    EXPECT_EQ(value, (int)kNone);
}

TEST_F(RhiQueryTest, AnswersComeFromTheRecordedState) {
    namespace gl = infra::rhi::gl;
    float range[2] = {-1, -1};
    gl::GetFloatv(kDepthRange, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
    rlViewport(1, 2, 30, 40);
    int box[4] = {};
    gl::GetIntegerv(kViewport, box);
    // The box is stored as x, y, width, height, so index 3 gives 40 here and index 2 gives 30
    // below.
    EXPECT_EQ(box[3], 40);
    float viewport[4] = {};
    gl::GetFloatv(kViewport, viewport);
    EXPECT_EQ(viewport[2], 30.0f);
    rlClearColor(255, 0, 0, 255);
    int clear[4] = {};
    gl::GetIntegerv(kColorClearValue, clear);
    // Integer colour queries stretch 0 to 1 over the positive int range: 255 is stored as 1.0 and
    // answers 2147483647.
    EXPECT_EQ(clear[0], 2147483647);
    EXPECT_EQ(clear[1], 0);
    // An unknown name must leave the caller's array alone; the sevens would reveal a zero fill.
    int untouched[4] = {7, 7, 7, 7};
    gl::GetIntegerv(0xDEAD, untouched);
    EXPECT_EQ(untouched[0], 7);
    gl::GetIntegerv(kViewport, nullptr);

    EXPECT_FALSE(gl::IsEnabled(kBlend));
    rlEnableColorBlend();
    EXPECT_TRUE(gl::IsEnabled(kBlend));
    EXPECT_FALSE(gl::IsEnabled(kStencilTest));
    EXPECT_FALSE(gl::IsEnabled(0xDEAD));
    EXPECT_EQ(gl::GetError(), 0u);
    EXPECT_EQ(std::string(gl::GetString(kShadingLanguage)), "3.30");
    EXPECT_EQ(std::string(gl::GetString(kVendor)), "Mesa");
    EXPECT_EQ(gl::GetString(0xDEAD), nullptr);
    gl::PolygonMode(kFrontAndBack, kLine);
    EXPECT_EQ(S().raster.fillMode, 1);
    EXPECT_FALSE(S().programPointSize);
}

// The older single names ask for the colour factors, as the separate ones do.
TEST_F(RhiQueryTest, BlendFactorsAnswerUnderBothNames) {
    namespace gl = infra::rhi::gl;
    constexpr int kSrcAlpha = 0x0302, kOneMinusSrcAlpha = 0x0303, kDstColor = 0x0306, kOne = 1, kAdd = 0x8006;
    // Four different factors, so an answer taken from the wrong slot cannot match by chance.
    Table().BlendFunc(kSrcAlpha, kOneMinusSrcAlpha, kDstColor, kOne, kAdd, kAdd);
    const struct {
        unsigned pname;
        int expected;
    } cases[] = {
        {0x0BE1, kSrcAlpha},          // GL_BLEND_SRC
        {0x80C9, kSrcAlpha},          // GL_BLEND_SRC_RGB
        {0x0BE0, kOneMinusSrcAlpha},  // GL_BLEND_DST
        {0x80C8, kOneMinusSrcAlpha},  // GL_BLEND_DST_RGB
        {0x80CB, kDstColor},          // GL_BLEND_SRC_ALPHA
        {0x80CA, kOne},               // GL_BLEND_DST_ALPHA
    };
    for (const auto &c : cases) {
        int value = -1;
        gl::GetIntegerv(c.pname, &value);
        EXPECT_EQ(value, c.expected) << std::hex << c.pname;
    }
}

}  // namespace
}  // namespace zm_test
