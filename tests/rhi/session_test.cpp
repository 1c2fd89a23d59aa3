// Names and reference counting of the emulated GL objects: names are appended
// and never reused, a deleted texture lives on unnamed while an unbound
// framebuffer holds it, and a buffer while a vertex array does.
#include "tests/rhi/rhi_fixture.h"

namespace zm_test {
namespace {

using infra::rhi::Attachment;
using infra::rhi::FramebufferObject;
using infra::rhi::Session;

// A texture the way the texture loader leaves one: alive, named, with a device texture.
uint32_t AddTexture(Session &s, bool companion = false) {
    infra::rhi::TextureObject entry;
    // named says that the GL name still answers, alive that the object still exists. Deleting can
    // clear the first and leave the second.
    entry.alive = entry.named = true;
    entry.texture = s.device->CreateTexture({8, 8, 1}, nullptr);
    // Created directly after the main texture, so its device id is one higher. The test of the
    // destroy order relies on this.
    if (companion) entry.companion = s.device->CreateTexture({8, 8, 1}, nullptr);
    s.textures.push_back(entry);
    // The name is the index of the new entry. Slot 0 is already taken after Init, so the first
    // texture gets name 1.
    return (uint32_t)s.textures.size() - 1;
}

// Each object sits behind a unique_ptr, so a reference to it stays valid when a later push_back
// moves the vector's storage.
uint32_t AddFramebuffer(Session &s) {
    s.framebuffers.push_back(std::make_unique<FramebufferObject>());
    return (uint32_t)s.framebuffers.size() - 1;
}

// The second field is false for a texture and true for a renderbuffer. Both kinds count their
// names from 1, so the number alone would be ambiguous.
Attachment TextureAt(uint32_t name, int level = 0) { return Attachment{name, false, level}; }

class RhiSessionTest : public RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so S() is not called on a
        // null session.
        ASSERT_TRUE(Table().Init(64, 64));
    }
};

TEST_F(RhiSessionTest, NamesAreAppendedAndNeverReused) {
    Session &s = S();
    const uint32_t first = AddTexture(s);
    EXPECT_EQ(first, 1u);
    infra::rhi::DeleteTextureName(s, first);
    EXPECT_FALSE(infra::rhi::ValidTexture(s, first));
    EXPECT_EQ(AddTexture(s), 2u);
    // Buffers count from 1 on their own, although textures 1 and 2 exist. Calls with different
    // flags draw from the same sequence.
    EXPECT_EQ(infra::rhi::emu::CreateBufferName(s, nullptr, 16, false, false), 1u);
    EXPECT_EQ(infra::rhi::emu::CreateBufferName(s, nullptr, 16, true, false), 2u);
    // Names past the table or 0 are ignored without a word.
    Logs().clear();
    infra::rhi::DeleteTextureName(s, 0);
    infra::rhi::DeleteTextureName(s, 99);
    infra::rhi::ReleaseBuffer(s, 99);
    EXPECT_TRUE(Logs().empty());
    // Slot 0 and the two added textures. The deleted one keeps its slot, which is why its name
    // cannot come back.
    EXPECT_EQ(s.textures.size(), 3u);
}

TEST_F(RhiSessionTest, DeletingATextureUnbindsItFromEveryUnit) {
    Session &s = S();
    const uint32_t name = AddTexture(s);
    // The name sits at both ends of the unit range, once as a 2D texture and once as a cube map,
    // so the delete has to look at both kinds of binding. Unit 5 holds another number and must
    // keep it.
    s.units[0].texture2D = name;
    s.units[31].cubeMap = name;
    s.units[5].texture2D = name + 1;
    infra::rhi::DeleteTextureName(s, name);
    EXPECT_EQ(s.units[0].texture2D, 0u);
    EXPECT_EQ(s.units[31].cubeMap, 0u);
    EXPECT_EQ(s.units[5].texture2D, name + 1);
}

TEST_F(RhiSessionTest, ATextureHeldByAnUnboundFramebufferOutlivesItsName) {
    Session &s = S();
    const uint32_t name = AddTexture(s, true);
    const uint32_t device = s.textures[name].texture;
    FramebufferObject &fbo = *s.framebuffers[AddFramebuffer(s)];
    infra::rhi::SetAttachment(s, fbo, fbo.attachments[0], TextureAt(name));
    EXPECT_EQ(s.textures[name].attachmentRefs, 1u);
    // Storing the same attachment again (another level) counts nothing twice.
    infra::rhi::SetAttachment(s, fbo, fbo.attachments[0], TextureAt(name, 1));
    EXPECT_EQ(s.textures[name].attachmentRefs, 1u);

    // Taken before the delete to show that removing only the name does not move the generation.
    const uint64_t generation = s.textureGeneration;
    // Drops the creation calls, so what follows in the journal comes from the delete alone.
    Fake().journal.clear();
    infra::rhi::DeleteTextureName(s, name);
    EXPECT_FALSE(infra::rhi::ValidTexture(s, name));  // the name answers nothing at once
    EXPECT_TRUE(s.textures[name].alive);
    EXPECT_TRUE(Fake().journal.empty());
    EXPECT_EQ(s.textureGeneration, generation);

    // Replacing the attachment drops the last reference: the object goes now.
    fbo.dirty = false;
    // Storing an empty Attachment is how a point is detached. The count goes from 1 to 0 on a
    // texture without a name, and only both conditions together destroy it.
    infra::rhi::SetAttachment(s, fbo, fbo.attachments[0], Attachment{});
    EXPECT_FALSE(s.textures[name].alive);
    EXPECT_EQ(Fake().journal,
              (std::vector<std::string>{"1:DestroyTexture " + std::to_string(device),
                                        "1:DestroyTexture " + std::to_string(device + 1)}));
    // One step for the object as a whole, not one for each of its two device textures.
    EXPECT_EQ(s.textureGeneration, generation + 1);
    // The flag was cleared just before the call, so SetAttachment itself must have set it.
    EXPECT_TRUE(fbo.dirty);
}

TEST_F(RhiSessionTest, ATextureOnTheBoundFramebufferIsDetachedAndDestroyedAtOnce) {
    Session &s = S();
    const uint32_t name = AddTexture(s);
    const uint32_t drawName = AddFramebuffer(s);
    const uint32_t readName = AddFramebuffer(s);
    const uint32_t otherName = AddFramebuffer(s);
    FramebufferObject &draw = *s.framebuffers[drawName];
    FramebufferObject &read = *s.framebuffers[readName];
    FramebufferObject &other = *s.framebuffers[otherName];
    // Each attachment point counts by itself: two on the draw framebuffer and one on the read
    // framebuffer make 3.
    infra::rhi::SetAttachment(s, draw, draw.attachments[0], TextureAt(name));
    infra::rhi::SetAttachment(s, draw, draw.attachments[3], TextureAt(name));
    infra::rhi::SetAttachment(s, read, read.attachments[1], TextureAt(name));
    EXPECT_EQ(s.textures[name].attachmentRefs, 3u);
    // Two different framebuffers are bound, so the delete has to clear the draw and the read
    // binding's attachments to bring the count to 0.
    s.drawFramebuffer = drawName;
    s.readFramebuffer = readName;
    infra::rhi::DeleteTextureName(s, name);
    EXPECT_FALSE(s.textures[name].alive);
    EXPECT_EQ(draw.attachments[0].name, 0u);
    EXPECT_EQ(draw.attachments[3].name, 0u);
    EXPECT_EQ(read.attachments[1].name, 0u);
    EXPECT_EQ(Dev().LiveObjects(), 0u);

    // Only the bound framebuffers are detached; another keeps its reference.
    const uint32_t kept = AddTexture(s);
    infra::rhi::SetAttachment(s, other, other.attachments[0], TextureAt(kept));
    infra::rhi::DeleteTextureName(s, kept);
    EXPECT_EQ(other.attachments[0].name, kept);
    // The framebuffer that holds it is neither the draw nor the read one, so its reference stays
    // and the object waits without a name.
    EXPECT_TRUE(s.textures[kept].alive);
}

TEST_F(RhiSessionTest, ARenderbufferGoesWithItsLastAttachmentOnceUnnamed) {
    Session &s = S();
    infra::rhi::RenderbufferObject depth;
    depth.alive = depth.named = true;
    depth.texture = s.device->CreateTexture({8, 8, 1, infra::rhi::PixelFormat::Depth}, nullptr);
    // Appended behind slot 0, so its name is 1, as used below.
    s.renderbuffers.push_back(depth);
    const uint32_t name = 1;
    FramebufferObject &fbo = *s.framebuffers[AddFramebuffer(s)];
    const Attachment value{name, true, 0};
    infra::rhi::SetAttachment(s, fbo, fbo.attachments[infra::rhi::kDepthAttachmentIndex], value);
    // A texture name equal to the renderbuffer's does not match it.
    infra::rhi::DetachFromBoundFramebuffers(s, name, false);
    // Clearing the flag by hand puts the renderbuffer in the deleted but still attached state. The
    // next detach must then destroy it.
    s.renderbuffers[name].named = false;
    const uint64_t generation = s.textureGeneration;
    infra::rhi::SetAttachment(s, fbo, fbo.attachments[infra::rhi::kDepthAttachmentIndex], Attachment{});
    EXPECT_FALSE(s.renderbuffers[name].alive);
    // Renderbuffers have no counter of their own: the end of one moves textureGeneration as well.
    EXPECT_EQ(s.textureGeneration, generation + 1);
    EXPECT_EQ(Dev().LiveObjects(), 0u);
}

TEST_F(RhiSessionTest, ABufferHeldByAVertexArrayOutlivesItsName) {
    Session &s = S();
    const uint32_t name = infra::rhi::emu::CreateBufferName(s, nullptr, 32, false, false);
    // The count is set by hand in place of real vertex array bindings. Each ReleaseBuffer drops
    // one: 2 to 1 keeps the buffer, 1 to 0 destroys it because its name is gone.
    s.buffers[name].vertexArrayRefs = 2;
    s.buffers[name].named = false;  // deleted while two bindings hold it
    infra::rhi::ReleaseBuffer(s, name);
    EXPECT_TRUE(s.buffers[name].alive);
    EXPECT_EQ(Dev().LiveObjects(), 1u);
    infra::rhi::ReleaseBuffer(s, name);
    EXPECT_FALSE(s.buffers[name].alive);
    EXPECT_EQ(Dev().LiveObjects(), 0u);
    // A named buffer keeps its device buffer when its last binding goes.
    const uint32_t named = infra::rhi::emu::CreateBufferName(s, nullptr, 32, false, false);
    s.buffers[named].vertexArrayRefs = 1;
    infra::rhi::ReleaseBuffer(s, named);
    EXPECT_TRUE(s.buffers[named].alive);
    EXPECT_EQ(s.buffers[named].vertexArrayRefs, 0u);
    EXPECT_EQ(Dev().LiveObjects(), 1u);
}

TEST_F(RhiSessionTest, ABufferTheDeviceRefusesStillGetsAName) {
    Session &s = S();
    Fake().refuseBuffers = true;
    // The name is handed out in spite of the refusal, so the caller gets a valid name for a buffer
    // with no storage behind it.
    const uint32_t refused = infra::rhi::emu::CreateBufferName(s, nullptr, 4096, true, true);
    EXPECT_EQ(refused, 1u);
    EXPECT_EQ(Logs().back(), "RHI: buffer of 4096 bytes could not be created");
    EXPECT_TRUE(infra::rhi::ValidBuffer(s, refused));
    EXPECT_EQ(s.buffers[refused].buffer, 0u);
    // Records 0 and not the requested 4096, so the size matches what exists on the device.
    EXPECT_EQ(s.buffers[refused].size, 0u);
    EXPECT_TRUE(s.buffers[refused].index);
    // An empty buffer asks the device for nothing and logs nothing.
    Logs().clear();
    Fake().journal.clear();
    // Size 0 is no failure: the buffer takes the next name, and the refusal still switched on is
    // never reached.
    EXPECT_EQ(infra::rhi::emu::CreateBufferName(s, nullptr, 0, false, false), 2u);
    EXPECT_TRUE(Logs().empty());
    EXPECT_TRUE(Fake().journal.empty());
}

}  // namespace
}  // namespace zm_test
