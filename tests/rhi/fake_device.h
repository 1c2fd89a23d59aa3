// A recording render device for the emulation's tests: hands out ids per kind,
// keeps which objects live, writes every call into a journal shared by all
// fake devices (so the order across two devices shows), and can refuse or
// throw on request.
#pragma once

#include "infra/rhi/device.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zm_test {

// Switches that tests set and records that they read back, shared by all fake devices through
// Fake(). Nothing here is cleared when a device dies, so a test can still inspect the calls of a
// deleted one.
struct FakeDeviceControl {
    std::vector<std::string> journal;  // "<device>:<call>"
    int devicesMade = 0;
    int devicesAlive = 0;
    // Copied into a device when it is built, so a later change reaches only devices made
    // afterwards. The description below is returned by reference and changes at once for living
    // devices too.
    infra::rhi::DeviceCaps caps;
    infra::rhi::DeviceDescription description;
    bool failCreation = false;        // the factory returns no device
    std::string creationError;        // and this reason
    bool refuseBuffers = false;
    bool refusePrograms = false;
    std::string programError = "no pipeline";
    // Compared with the whole call text without the device number. Calls that journal arguments
    // need them here as well: "Draw" matches by itself, but a destroy has to read like
    // "DestroyTexture 3".
    std::string throwOn;              // a call name that throws std::runtime_error
    bool throwForeign = false;        // ...or throws an int instead
    bool tearing = false;
    bool timers = false;
    std::vector<infra::rhi::DeviceCreateInfo> createInfos;
    std::vector<std::pair<int, bool>> presents;  // interval, allow tearing
    // Refused programs are listed too, since the push comes before the refusal.
    std::vector<infra::rhi::CrossCompiledProgram> programs;  // as received

    // Commands as received, with what their pointers named copied out.
    struct Texture {
        infra::rhi::TextureInfo info;
        std::vector<uint8_t> data;  // level 0 as created, empty without data
        bool alive = true;          // false once destroyed; the record stays for inspection
    };
    struct Update {
        uint32_t id = 0;
        int level = 0;
        infra::rhi::Rect rect;
        std::vector<uint8_t> data;
    };
    // The command still holds the caller's pointers, which may dangle once DrawBatch has returned.
    // Read the two vectors instead.
    struct Batch {
        infra::rhi::BatchCommand command;
        std::vector<infra::rhi::BatchCall> calls;
        std::vector<infra::rhi::TextureBinding> textures;
    };
    struct Copy {
        infra::rhi::RenderTargets source;
        infra::rhi::Rect sourceRect;
        infra::rhi::RenderTargets destination;
        infra::rhi::Rect destinationRect;
    };
    struct TextureCopy {
        infra::rhi::RenderTargets source;
        infra::rhi::Rect sourceRect;
        uint32_t texture = 0;
        int level = 0, x = 0, y = 0;
    };
    // Each device counts its ids from 1, so the same id on two devices shares one entry here.
    std::map<uint32_t, Texture> textures;  // by device id
    std::vector<Update> updates;
    std::vector<TextureCopy> textureCopies;
    std::vector<infra::rhi::ClearCommand> clears;
    std::vector<infra::rhi::DrawCommand> draws;
    // Runs parallel to draws: entry i holds the textures of draws[i], whose own pointer may no
    // longer be valid.
    std::vector<std::vector<infra::rhi::TextureBinding>> drawTextures;
    std::vector<Batch> batches;
    std::vector<Copy> blits;
    // Filled even when the read itself reports failure.
    std::vector<infra::rhi::Rect> targetReads;
    std::vector<std::pair<uint32_t, uint32_t>> conversions;  // source, destination
    bool readsSucceed = false;  // reads fill every byte with readByte
    uint8_t readByte = 0;

    FakeDeviceControl() { Reset(); }
    // Assigns a fresh object built by the private int constructor. Using the default constructor
    // here would call Reset again and recurse without end. The capabilities come after the
    // assignment, which would otherwise wipe them.
    void Reset() {
        *this = FakeDeviceControl(0);
        caps.target = infra::rhi::ShaderTarget::Vulkan;
        caps.textureSwizzle = true;
        caps.dualSourceBlend = true;
        caps.maxTextureSize = 4096;
        caps.maxColorTargets = 8;
        description.api = "Vulkan";
        description.adapter = "Fake Adapter";
        description.vendor = "Mesa";
        description.driver = "fake 1.0";
        description.version = "1.3 (device 1.3.255)";
    }
    // Matches the text anywhere in a line and counts a line once. "CreateTexture" therefore finds
    // "1:CreateTexture" and "2:CreateTexture", and "Draw" counts DrawBatch calls as well.
    size_t Count(const std::string &prefix) const {
        size_t n = 0;
        for (const std::string &line : journal) n += line.find(prefix) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    explicit FakeDeviceControl(int) {}
};

// One instance per process, also across source files, because the function is inline. It outlives
// each test, so state carries over until Reset is called.
inline FakeDeviceControl &Fake() {
    static FakeDeviceControl control;
    return control;
}

class FakeDevice final : public infra::rhi::Device {
public:
    // Numbers start at 1 after a Reset, and the first journal line of a device reads like "1:new
    // 640x480".
    explicit FakeDevice(const infra::rhi::DeviceCreateInfo &info)
        : number_(++Fake().devicesMade), width_(info.width), height_(info.height) {
        Fake().devicesAlive++;
        Note("new " + std::to_string(info.width) + "x" + std::to_string(info.height));
    }
    // Uses Note and not Enter, so throwOn cannot make the destructor throw. The count covers
    // objects not yet destroyed: "delete live=0" means everything was released.
    ~FakeDevice() override {
        Note("delete live=" + std::to_string(textures_.size() + buffers_.size() + programs_.size()));
        Fake().devicesAlive--;
    }

    // Ids still live on this device.
    size_t LiveObjects() const { return textures_.size() + buffers_.size() + programs_.size(); }

    const infra::rhi::DeviceDescription &Description() const override { return Fake().description; }
    const infra::rhi::DeviceCaps &Caps() const override { return caps_; }
    const infra::rhi::DeviceCounters &Counters() override { return counters_; }

    // The call is journaled before the size check, so a refused texture shows up too. Level 0 is
    // taken as tightly packed rows: 4x4 at 4 bytes per texel copies 64 bytes.
    uint32_t CreateTexture(const infra::rhi::TextureInfo &info, const void *data) override {
        Enter("CreateTexture");
        if (info.width < 1 || info.height < 1) return 0;
        // One counter serves all kinds: a texture, a buffer and a program made in that order get
        // 1, 2 and 3.
        textures_.insert(++next_);
        FakeDeviceControl::Texture &record = Fake().textures[next_];
        record.info = info;
        record.alive = true;
        if (data != nullptr) {
            const uint8_t *bytes = static_cast<const uint8_t *>(data);
            record.data.assign(bytes, bytes + (size_t)info.width * info.height * infra::rhi::BytesPerTexel(info.format));
        }
        return next_;
    }
    void DestroyTexture(uint32_t id) override {
        Release(textures_, "DestroyTexture", id);
        // Looked up with find so that an unknown id does not create a record.
        if (auto found = Fake().textures.find(id); found != Fake().textures.end()) found->second.alive = false;
    }
    // The byte count comes from the format recorded at creation, so the id must belong to a
    // created texture. Only the update is logged; the texture's own data keeps its first contents.
    void UpdateTexture(uint32_t id, int level, const infra::rhi::Rect &rect, const void *data) override {
        Enter("UpdateTexture");
        const auto &info = Fake().textures[id].info;
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        Fake().updates.push_back(
            {id, level, rect,
             {bytes, bytes + (size_t)rect.width * rect.height * infra::rhi::BytesPerTexel(info.format)}});
    }
    void GenerateMipmaps(uint32_t) override { Enter("GenerateMipmaps"); }
    void CopyToTexture(const infra::rhi::RenderTargets &source, const infra::rhi::Rect &rect, uint32_t texture,
                       int level, int x, int y) override {
        Enter("CopyToTexture");
        Fake().textureCopies.push_back({source, rect, texture, level, x, y});
    }
    // The swizzle is not recorded, so tests can check which textures were converted but not how.
    void ConvertTexture(uint32_t source, uint32_t destination, infra::rhi::Swizzle) override {
        Enter("ConvertTexture");
        Fake().conversions.emplace_back(source, destination);
    }
    void Blit(const infra::rhi::RenderTargets &source, const infra::rhi::Rect &sourceRect,
              const infra::rhi::RenderTargets &destination, const infra::rhi::Rect &destinationRect, bool) override {
        Enter("Blit");
        Fake().blits.push_back({source, sourceRect, destination, destinationRect});
    }
    bool ReadTexture(uint32_t id, int, const infra::rhi::Rect &rect, void *out) override {
        Enter("ReadTexture");
        return Fill(out, (size_t)rect.width * rect.height * infra::rhi::BytesPerTexel(Fake().textures[id].info.format));
    }
    // Assumes 4 bytes per pixel whatever the target is, so out needs width * height * 4 bytes.
    bool ReadTarget(const infra::rhi::RenderTargets &, int, const infra::rhi::Rect &rect, void *out) override {
        Enter("ReadTarget");
        Fake().targetReads.push_back(rect);
        return Fill(out, (size_t)rect.width * rect.height * 4);
    }
    // Contents and size are not kept; only the id lives on. A size of 0 is refused just as
    // refuseBuffers does, with id 0.
    uint32_t CreateBuffer(uint32_t size, bool, bool, const void *) override {
        Enter("CreateBuffer");
        if (size == 0 || Fake().refuseBuffers) return 0;
        buffers_.insert(++next_);
        return next_;
    }
    void DestroyBuffer(uint32_t id) override { Release(buffers_, "DestroyBuffer", id); }
    void UpdateBuffer(uint32_t, uint32_t, uint32_t, const void *) override { Enter("UpdateBuffer"); }
    uint32_t CreateProgram(const infra::rhi::CrossCompiledProgram &program, std::string &error) override {
        Enter("CreateProgram");
        Fake().programs.push_back(program);
        if (Fake().refusePrograms) {
            // The error text is written only on refusal; on success the caller's string is left as
            // it was.
            error = Fake().programError;
            return 0;
        }
        programs_.insert(++next_);
        return next_;
    }
    void DestroyProgram(uint32_t id) override { Release(programs_, "DestroyProgram", id); }
    void Draw(const infra::rhi::DrawCommand &command) override {
        Enter("Draw");
        Fake().draws.push_back(command);
        // Copied during the call, while the caller's array is still valid.
        Fake().drawTextures.emplace_back(command.textures, command.textures + command.textureCount);
    }
    void DrawBatch(const infra::rhi::BatchCommand &command) override {
        Enter("DrawBatch");
        Fake().batches.push_back({command,
                                  {command.calls, command.calls + command.callCount},
                                  {command.textures, command.textures + command.textureCount}});
    }
    void Clear(const infra::rhi::ClearCommand &command) override {
        Enter("Clear");
        Fake().clears.push_back(command);
    }
    bool Present(int interval, bool allowTearing) override {
        Enter("Present");
        Fake().presents.emplace_back(interval, allowTearing);
        return true;
    }
    void Resize(int width, int height) override {
        // Comes before the new size is stored, so a Resize made to throw leaves the old width and
        // height.
        Enter("Resize " + std::to_string(width) + "x" + std::to_string(height));
        width_ = width;
        height_ = height;
    }
    int SwapchainWidth() const override { return width_; }
    int SwapchainHeight() const override { return height_; }
    bool TearingSupported() const override { return Fake().tearing; }
    void Finish() override { Enter("Finish"); }
    // A refused timer queues nothing, so PollTimer has no result for it.
    bool BeginTimer(unsigned long long tag) override {
        Enter("BeginTimer");
        if (!Fake().timers) return false;
        pendingTimers_.push_back(tag);
        return true;
    }
    void EndTimer() override { Enter("EndTimer"); }
    // Results come out in the order the timers began, and are ready without waiting for EndTimer.
    // The time is made up from the tag: tag 7 reports 7000 nanoseconds. When nothing is queued,
    // both outputs stay untouched.
    bool PollTimer(unsigned long long &tag, unsigned long long &nanoseconds) override {
        Enter("PollTimer");
        if (pendingTimers_.empty()) return false;
        tag = pendingTimers_.front();
        pendingTimers_.erase(pendingTimers_.begin());
        nanoseconds = 1000 * tag;
        return true;
    }
    bool TimersSupported() const override { return Fake().timers; }
    bool TimestampsSupported() const override { return false; }
    bool WriteTimestamp(unsigned long long) override { return false; }
    bool PollTimestamp(unsigned long long &, unsigned long long &) override { return false; }

private:
    void Note(const std::string &call) { Fake().journal.push_back(std::to_string(number_) + ":" + call); }
    // Journals first and throws second, so a failing call is still visible in the journal. Methods
    // call this before changing their own state, which leaves a device unchanged by a call that
    // throws.
    void Enter(const std::string &call) {
        Note(call);
        if (!Fake().throwOn.empty() && call == Fake().throwOn) {
            // An int is not a std::exception, so only a catch for int or a catch-all handler stops
            // it.
            if (Fake().throwForeign) throw 42;
            throw std::runtime_error(call + " failed on purpose");
        }
    }
    // On failure the buffer is left as the caller had it.
    static bool Fill(void *out, size_t size) {
        if (!Fake().readsSucceed) return false;
        std::memset(out, Fake().readByte, size);
        return true;
    }
    void Release(std::set<uint32_t> &live, const char *call, uint32_t id) {
        // The id goes into the journal line, as in "2:DestroyBuffer 5". Erasing an id that is not
        // live does nothing, but the call is still recorded.
        Enter(std::string(call) + " " + std::to_string(id));
        live.erase(id);
    }

    int number_ = 0;
    int width_ = 0;
    int height_ = 0;
    // Raised before use, so the first id is 1 and 0 stays free to mean failure.
    uint32_t next_ = 0;
    infra::rhi::DeviceCaps caps_ = Fake().caps;
    infra::rhi::DeviceCounters counters_;
    std::set<uint32_t> textures_;
    std::set<uint32_t> buffers_;
    std::set<uint32_t> programs_;
    std::vector<unsigned long long> pendingTimers_;
};

// The factory the tests install for either native API.
inline std::unique_ptr<infra::rhi::Device> MakeFakeDevice(const infra::rhi::DeviceCreateInfo &info, std::string &error) {
    // Recorded before the failure check, so failed attempts count here although devicesMade does
    // not rise.
    Fake().createInfos.push_back(info);
    if (Fake().failCreation) {
        error = Fake().creationError;
        return nullptr;
    }
    return std::make_unique<FakeDevice>(info);
}

}  // namespace zm_test
