// Pipeline state, framebuffers, clears, blits, screen reads and raylib's
// batch as the device receives them, on a 1280 x 720 back buffer.
#include "tests/rhi/rhi_fixture.h"

#include "infra/rhi/emu_draw.h"
#include "infra/rhi/gl_queries.h"

#include <algorithm>
#include <cstdlib>

namespace zm_test {
namespace {

// Issues rl calls and raylib batches against a fake device and checks the commands that arrive
// there. The fixture opens a session, links one program and prepares a batch with a single vertex
// buffer; tests queue calls with Call and submit them with Flush. State set beforehand is recorded
// in the session and gathered when a draw, clear, blit or copy is issued. GL counts rows from the
// bottom and the back buffer from the top, so many expected y values are 720 minus y minus height.
constexpr int kVertex = 0x8B31;
constexpr int kFragment = 0x8B30;

class RhiPipelineTest : public RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        // The window size is scripted before Init because the back buffer takes its size from it
        // then, and the mirrored rectangles below depend on a height of 720.
        ScriptedWindow().renderWidth = 1280;
        ScriptedWindow().renderHeight = 720;
        ASSERT_TRUE(Table().Init(1280, 720));
        const unsigned int vs = rlCompileShader("default", kVertex);
        const unsigned int fs = rlCompileShader("void main(){}", kFragment);
        program_ = rlLoadShaderProgram(vs, fs);
        ASSERT_NE(program_, 0u);
        // -1 marks a uniform the shader lacks; the three entries after it are the ones this
        // program is given.
        for (int &loc : locs_) loc = -1;
        locs_[6] = 0;   // mvp
        locs_[12] = 1;  // colDiffuse
        locs_[15] = 2;  // texture0
        // A non-zero id marks a stream as in use. The numbers need not name real buffers.
        for (int i = 0; i < 4; i++) buffer_.vboId[i] = 1;
        // Counted in quads of four vertices, so the buffer holds 4000 vertices.
        buffer_.elementCount = 1000;
        // The arrays are tiny because the tests compare their addresses and not their contents.
        buffer_.vertices = positions_;
        buffer_.texcoords = texcoords_;
        buffer_.normals = normals_;
        buffer_.colors = colors_;
        batch_.bufferCount = 1;
        batch_.vertexBuffer = &buffer_;
        batch_.draws = draws_;
    }
    // Queues one call of raylib's batch.
    void Call(unsigned int texture, int vertices = 4, int mode = 0x0007) {
        // Neither this helper nor Flush resets the counter, so calls stay queued for a later Flush
        // until a test sets it to 0. The array has room for 300 calls and there is no bounds
        // check.
        draws_[batch_.drawCounter++] = rlDrawCall{mode, vertices, 0, texture};
    }
    // Shader 0 here means the fixture's own program. A test that wants to submit without a program
    // has to call DrawBatch itself.
    void Flush(int vertexCount = 12, unsigned int shader = 0) {
        const unsigned int extra[4] = {};
        const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Table().DrawBatch(&batch_, vertexCount, shader == 0 ? program_ : shader, locs_, extra, 4, identity, identity,
                          identity, identity);
    }
    unsigned int Texture(int format = RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        return rlLoadTexture(nullptr, 8, 8, format, 1);
    }

    unsigned int program_ = 0;
    int locs_[32] = {};
    float positions_[3] = {}, texcoords_[2] = {}, normals_[3] = {};
    unsigned char colors_[4] = {};
    rlDrawCall draws_[300] = {};
    rlVertexBuffer buffer_ = {};
    rlRenderBatch batch_ = {};
};

// Three calls with alternating textures must arrive as one command that carries a texture and a
// sampler for each call, instead of one draw per texture change.
TEST_F(RhiPipelineTest, SpritesBecomeOneBatchCommand) {
    const unsigned int a = Texture(), b = Texture();
    rlTextureParameters(a, 0x2800, 0x2601);  // linear magnification on A only
    Call(a);
    Call(b);
    Call(a);
    Flush();
    ASSERT_EQ(Fake().batches.size(), 1u);
    const FakeDeviceControl::Batch &batch = Fake().batches[0];
    ASSERT_EQ(batch.calls.size(), 3u);
    EXPECT_EQ(batch.calls[0].texture, S().textures[a].texture);
    EXPECT_EQ(batch.calls[1].texture, S().textures[b].texture);
    EXPECT_EQ(batch.calls[2].texture, S().textures[a].texture);
    EXPECT_EQ(batch.calls[0].mode, 0x0007u);
    // The sampler travels with its call, so the linear filter set on one texture does not leak to
    // the other.
    EXPECT_EQ(batch.calls[0].sampler.magFilter, 1);
    EXPECT_EQ(batch.calls[1].sampler.magFilter, 0);
    // texture0 on unit 0 takes each call's texture and starts with A's.
    EXPECT_EQ(batch.command.callTextureUnits, 1u);
    ASSERT_EQ(batch.textures.size(), 1u);
    EXPECT_EQ(batch.textures[0].texture, S().textures[a].texture);
    EXPECT_TRUE(batch.command.targets.backbuffer);
    // Three calls of four vertices each.
    EXPECT_EQ(batch.command.vertexCount, 12u);
    EXPECT_EQ(batch.command.positions, positions_);
    EXPECT_EQ(batch.command.colors, colors_);
    // Afterwards: no program, the default vertex array, unit 0 empty.
    EXPECT_EQ(S().program, nullptr);
    EXPECT_EQ(S().vertexArrayName, 0u);
    EXPECT_EQ(S().units[0].texture2D, 0u);
}

TEST_F(RhiPipelineTest, BatchStreamsCountsAndUnusableTextures) {
    const unsigned int gone = Texture();
    // The call still names the texture after its removal. It must stay in the batch with device
    // texture 0, since dropping it would shift the vertices of the calls after it.
    rlUnloadTexture(gone);
    Call(gone);
    Call(Texture(), 6, 0x0004);
    // Leaves positions as the one stream in use, so the others must reach the device as null.
    buffer_.vboId[1] = buffer_.vboId[2] = buffer_.vboId[3] = 0;
    Flush(5000);
    ASSERT_EQ(Fake().batches.size(), 1u);
    const FakeDeviceControl::Batch &batch = Fake().batches[0];
    // 5000 vertices are cut to what the buffer holds: 1000 elements of four vertices.
    EXPECT_EQ(batch.command.vertexCount, 4000u);
    EXPECT_EQ(batch.command.positions, positions_);
    EXPECT_EQ(batch.command.texcoords, nullptr);
    EXPECT_EQ(batch.command.colors, nullptr);
    EXPECT_EQ(batch.calls[0].texture, 0u);
    // A call without a usable texture gets a plain sampler, with anisotropy at 1 and not 0.
    EXPECT_EQ(batch.calls[0].sampler.maxAnisotropy, 1);
    EXPECT_NE(batch.calls[1].texture, 0u);

    // No buffer ids at all: every stream goes.
    buffer_.vboId[0] = 0;
    Flush(4);
    ASSERT_EQ(Fake().batches.size(), 2u);
    EXPECT_EQ(Fake().batches[1].command.texcoords, texcoords_);
    EXPECT_EQ(Fake().batches[1].command.normals, normals_);
}

TEST_F(RhiPipelineTest, BatchWithoutAProgramOrCallsDrawsNothing) {
    Call(Texture());
    // Bound beforehand to show that a batch which draws nothing still leaves no program bound.
    rlEnableShader(program_);
    Table().DrawBatch(&batch_, 4, 0, locs_, nullptr, 0, Matrix{}, Matrix{}, Matrix{}, Matrix{});
    EXPECT_TRUE(Fake().batches.empty());
    EXPECT_EQ(S().program, nullptr);
    Table().DrawBatch(nullptr, 4, program_, locs_, nullptr, 0, Matrix{}, Matrix{}, Matrix{}, Matrix{});
    EXPECT_TRUE(Fake().batches.empty());
    // Calls past 256 are not submitted.
    batch_.drawCounter = 0;
    // 300 calls just fill the fixture's array and go 44 past the limit.
    for (int i = 0; i < 300; i++) Call(0);
    Flush(1200);
    ASSERT_EQ(Fake().batches.size(), 1u);
    EXPECT_EQ(Fake().batches[0].calls.size(), 256u);
}

TEST_F(RhiPipelineTest, BackBufferRectanglesAreMirrored) {
    Call(0);
    rlViewport(0, 0, 640, 360);
    rlScissor(10, 20, 100, 50);
    rlEnableScissorTest();
    Flush(4);
    ASSERT_EQ(Fake().batches.size(), 1u);
    const infra::rhi::BatchCommand &command = Fake().batches[0].command;
    // 720 - 0 - 360 = 360: the lower half in GL terms starts halfway down the back buffer.
    EXPECT_EQ(command.viewport.y, 360.0f);
    EXPECT_EQ(command.viewport.height, 360.0f);
    // 720 - 20 - 50 = 650. The clear below must arrive at the same row.
    EXPECT_EQ(command.scissor.y, 650);
    EXPECT_TRUE(command.raster.scissor);

    rlClearColor(255, 0, 0, 255);
    rlClearScreenBuffers();
    ASSERT_EQ(Fake().clears.size(), 1u);
    const infra::rhi::ClearCommand &clear = Fake().clears[0];
    EXPECT_TRUE(clear.targets.backbuffer && clear.scissorEnabled);
    EXPECT_EQ(clear.scissor.x, 10);
    EXPECT_EQ(clear.scissor.y, 650);
    EXPECT_EQ(clear.scissor.width, 100);
    EXPECT_EQ(clear.color[0], 1.0f);
    // An empty box clears nothing.
    rlScissor(10, 20, 0, 50);
    rlClearScreenBuffers();
    EXPECT_EQ(Fake().clears.size(), 1u);
}

// The depth mask takes depth out of the clear while colour remains. Once the colour mask is empty
// as well, nothing is left to clear and no command is sent.
TEST_F(RhiPipelineTest, ClearsFollowTheMasks) {
    rlDisableDepthMask();
    rlClearScreenBuffers();
    ASSERT_EQ(Fake().clears.size(), 1u);
    EXPECT_TRUE(Fake().clears[0].clearColor);
    EXPECT_FALSE(Fake().clears[0].clearDepth);
    rlColorMask(false, false, false, false);
    rlClearScreenBuffers();
    EXPECT_EQ(Fake().clears.size(), 1u);
}

TEST_F(RhiPipelineTest, DepthAndRasterStateReachTheDraw) {
    rlEnableDepthTest();
    rlDisableDepthMask();
    rlSetCullFace(0);
    // Choosing a face leaves cull at 0; the draw below carries 1 once culling has been enabled.
    EXPECT_EQ(S().raster.cull, 0);
    rlEnableBackfaceCulling();
    rlEnableWireMode();
    Call(0);
    Flush(4);
    ASSERT_EQ(Fake().batches.size(), 1u);
    const infra::rhi::BatchCommand &command = Fake().batches[0].command;
    EXPECT_TRUE(command.depth.test);
    EXPECT_FALSE(command.depth.write);
    // The device's number for the starting depth function, which this test leaves unchanged.
    EXPECT_EQ(command.depth.compare, 3);
    EXPECT_EQ(command.raster.cull, 1);
    EXPECT_EQ(command.raster.fillMode, 1);
    rlDisableDepthTest();
    rlEnableDepthMask();
    Flush(4);
    EXPECT_FALSE(Fake().batches[1].command.depth.write);  // no depth writes while the test is off
}

TEST_F(RhiPipelineTest, FramebufferCompleteness) {
    const unsigned int depth = rlLoadTextureDepth(8, 8, false);
    const unsigned int color = Texture();
    struct Case {
        const char *what;
        unsigned int texture;
        int attachType;
        int level;
        bool complete;
        const char *line;
    } cases[] = {
        {"empty", 0, 0, 0, false, "Framebuffer has a missing attachment"},
        {"depth as colour", depth, 0, 0, false, "Framebuffer has incomplete attachment"},
        {"colour as depth", color, 100, 0, false, "Framebuffer has incomplete attachment"},
        {"colour", color, 0, 0, true, nullptr},
        {"colour past its levels", color, 0, 1, false, "Framebuffer has incomplete attachment"},
    };
    for (const Case &c : cases) {
        // A new framebuffer for each row, so an attachment from one row cannot complete or spoil
        // the next.
        const unsigned int fbo = rlLoadFramebuffer();
        if (c.texture != 0) rlFramebufferAttach(fbo, c.texture, c.attachType, 100, c.level);
        Logs().clear();
        EXPECT_EQ(rlFramebufferComplete(fbo), c.complete) << c.what;
        if (c.line != nullptr) {
            // A failed check logs one line naming the framebuffer and the reason, while a complete
            // one must stay silent.
            EXPECT_EQ(LogCount("FBO: [ID " + std::to_string(fbo) + "] " + c.line), 1u) << c.what;
        } else {
            EXPECT_TRUE(Logs().empty()) << c.what;
        }
    }
    // Name 0 is the back buffer, which is complete without attachments.
    EXPECT_TRUE(rlFramebufferComplete(0));
}

TEST_F(RhiPipelineTest, RenderTexturesTakeDrawsAndLoseTheirDepthOnUnload) {
    // A format without alpha, so the alpha bit has to be taken out of the write mask: 15 becomes 7
    // for clears and draws alike.
    const unsigned int color = Texture(RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8);
    // True asks for a renderbuffer, so this name is looked up in the session's renderbuffers and
    // not in its textures.
    const unsigned int depth = rlLoadTextureDepth(8, 8, true);
    const unsigned int fbo = rlLoadFramebuffer();
    rlFramebufferAttach(fbo, color, 0, 100, 0);
    rlFramebufferAttach(fbo, depth, 100, 200, 0);
    ASSERT_TRUE(rlFramebufferComplete(fbo));
    rlEnableFramebuffer(fbo);
    rlViewport(0, 0, 8, 8);
    Fake().clears.clear();
    rlClearScreenBuffers();
    ASSERT_EQ(Fake().clears.size(), 1u);
    EXPECT_EQ(Fake().clears[0].colorMask, 7);  // stored alpha stays 1
    EXPECT_TRUE(Fake().clears[0].clearDepth);
    Call(0);
    Flush(4);
    ASSERT_EQ(Fake().batches.size(), 1u);
    const infra::rhi::BatchCommand &command = Fake().batches[0].command;
    EXPECT_FALSE(command.targets.backbuffer);
    EXPECT_EQ(command.targets.colors[0], S().textures[color].texture);
    EXPECT_EQ(command.targets.depth, S().renderbuffers[depth].texture);
    EXPECT_EQ(command.viewport.y, 0.0f);  // framebuffers are not mirrored
    EXPECT_EQ(command.blend.writeMask & 8, 0);

    rlDisableFramebuffer();
    // Read before the unload, because the entry that holds the device's number is released with
    // the framebuffer.
    const uint32_t depthDevice = S().renderbuffers[depth].texture;
    rlUnloadFramebuffer(fbo);
    // Unloading a framebuffer takes its depth attachment along but leaves the colour texture,
    // which the caller must unload separately.
    EXPECT_FALSE(infra::rhi::ValidRenderbuffer(S(), depth));
    EXPECT_TRUE(infra::rhi::ValidTexture(S(), color));
    EXPECT_NE(std::find(Fake().journal.begin(), Fake().journal.end(), "1:DestroyTexture " + std::to_string(depthDevice)),
              Fake().journal.end());
}

TEST_F(RhiPipelineTest, BlitsAreColourOnlyAndNeverMirrored) {
    const unsigned int color = Texture();
    const unsigned int fbo = rlLoadFramebuffer();
    rlFramebufferAttach(fbo, color, 0, 100, 0);
    rlBindFramebuffer(0x8CA8, fbo);  // read from the render texture, draw to the back buffer
    rlBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, 0x0100);  // depth only: nothing
    EXPECT_TRUE(Fake().blits.empty());
    Logs().clear();
    // The destination's y runs from 100 to 0, which asks for a flip. The blit goes ahead
    // unflipped, with the corners put in order.
    rlBlitFramebuffer(0, 0, 100, 100, 0, 100, 100, 0, 0x4000);
    rlBlitFramebuffer(0, 0, 100, 100, 0, 100, 100, 0, 0x4000);
    // Two flipped blits may add one warning at most, so a game that does this each frame does not
    // flood the log.
    EXPECT_LE(LogCount("RHI: mirrored framebuffer blits are not supported (blitting unmirrored)"), 1u);
    ASSERT_EQ(Fake().blits.size(), 2u);
    const FakeDeviceControl::Copy &blit = Fake().blits[0];
    EXPECT_EQ(blit.source.colors[0], S().textures[color].texture);
    EXPECT_EQ(blit.sourceRect.y, 0);
    EXPECT_TRUE(blit.destination.backbuffer);
    EXPECT_EQ(blit.destinationRect.y, 620);  // 720 - 0 - 100
    EXPECT_EQ(blit.destinationRect.height, 100);
}

TEST_F(RhiPipelineTest, CopiesTheLowerLeftCornerIntoTheBoundTexture) {
    using infra::rhi::NativeCopyTexSubImage2D;
    const unsigned int destination = Texture();
    rlActiveTextureSlot(0);
    rlEnableTexture(destination);
    const uint32_t device = S().textures[destination].texture;

    // From the back buffer the lower-left rows sit at the bottom of the top-down swap chain.
    NativeCopyTexSubImage2D(0, 0, 0, 0, 0, 8, 4);
    ASSERT_EQ(Fake().textureCopies.size(), 1u);
    EXPECT_TRUE(Fake().textureCopies[0].source.backbuffer);
    // 720 - 0 - 4 = 716, the first of the last four rows.
    EXPECT_EQ(Fake().textureCopies[0].sourceRect.y, 716);
    EXPECT_EQ(Fake().textureCopies[0].sourceRect.width, 8);
    EXPECT_EQ(Fake().textureCopies[0].sourceRect.height, 4);
    EXPECT_EQ(Fake().textureCopies[0].texture, device);
    EXPECT_EQ(Fake().textureCopies[0].level, 0);

    // From a framebuffer, unmirrored.
    const unsigned int color = Texture();
    const unsigned int fbo = rlLoadFramebuffer();
    rlFramebufferAttach(fbo, color, 0, 100, 0);
    rlBindFramebuffer(0x8CA8, fbo);
    // The copy writes to the texture bound on the active unit, so the destination is bound again
    // after the framebuffer work.
    rlActiveTextureSlot(0);
    rlEnableTexture(destination);
    NativeCopyTexSubImage2D(0, 0, 0, 0, 0, 8, 8);
    ASSERT_EQ(Fake().textureCopies.size(), 2u);
    EXPECT_EQ(Fake().textureCopies[1].source.colors[0], S().textures[color].texture);
    EXPECT_EQ(Fake().textureCopies[1].sourceRect.y, 0);

    // Nothing for an empty size, a copy larger than the texture, or no bound texture.
    NativeCopyTexSubImage2D(0, 0, 0, 0, 0, 0, 4);
    NativeCopyTexSubImage2D(0, 0, 0, 0, 0, 9, 4);
    NativeCopyTexSubImage2D(0, 0, 0, 0, 0, 8, 9);
    rlDisableTexture();
    NativeCopyTexSubImage2D(0, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(Fake().textureCopies.size(), 2u);
}

TEST_F(RhiPipelineTest, ScreenReadsAreTopDownWithOpaqueAlpha) {
    Fake().readsSucceed = true;
    // Fills the read with sevens, so a 255 in the alpha byte must have been written after the
    // device returned.
    Fake().readByte = 7;
    unsigned char *pixels = rlReadScreenPixels(100, 50);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(Fake().targetReads.size(), 1u);
    const infra::rhi::Rect &rect = Fake().targetReads[0];
    EXPECT_EQ(rect.x, 0);
    // 720 - 50 = 670: the request covers the lower-left corner, and its rows already arrive
    // top-down.
    EXPECT_EQ(rect.y, 670);
    EXPECT_EQ(rect.width, 100);
    EXPECT_EQ(rect.height, 50);
    EXPECT_EQ(pixels[0], 7);
    EXPECT_EQ(pixels[3], 255);
    // The pixels come from the C heap and belong to the caller, so they are released with free and
    // not delete.
    std::free(pixels);
    // A byte count past the int range gives no buffer rather than a short one.
    EXPECT_EQ(rlReadScreenPixels(40000, 40000), nullptr);
    Fake().readsSucceed = false;
    pixels = rlReadScreenPixels(2, 1);
    // A failed read still gives a buffer, black and opaque, so the caller cannot tell the failure
    // from a null pointer. Index 7 is the second pixel's alpha.
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[7], 255);
    std::free(pixels);
}

}  // namespace
}  // namespace zm_test
