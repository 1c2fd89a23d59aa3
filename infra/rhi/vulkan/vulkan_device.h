// The render device on Vulkan 1.3 with dynamic rendering and synchronization2,
// on one graphics queue. Three frame slots are recorded in turn; GPU objects
// are never destroyed while a frame in flight may use them, they wait in the
// slot's garbage until its fence has signalled.
#pragma once

#include "infra/rhi/device.h"
#include "infra/rhi/vulkan/device_functions.h"
#include "infra/rhi/vulkan/memory_allocator.h"
#include "infra/rhi/vulkan/pipeline_key.h"
#include "infra/rhi/vulkan/spirv_bindings.h"
#include "infra/rhi/vulkan/vulkan_loader.h"
#include "infra/rhi/vulkan/vulkan_probe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace infra::rhi {

// ZELMORAN_RHI_STATS, read once per process: per-frame statistics on standard error.
bool StatsEnabled();

// One wanted use of an image level.
struct Usage {
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkPipelineStageFlags2 stages = 0;
    VkAccessFlags2 access = 0;
    bool write = false;
};

extern const Usage kColorAttachment;
extern const Usage kDepthAttachment;
extern const Usage kSampled;
extern const Usage kTransferDestination;
extern const Usage kTransferSource;

// The write bits an access mask keeps for the next barrier's source.
constexpr VkAccessFlags2 kWriteAccessMask = 0x15540;

struct LevelState {
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkPipelineStageFlags2 writeStages = 0;  // the last write, still to be waited for
    VkAccessFlags2 writeAccess = 0;
    VkPipelineStageFlags2 readStages = 0;   // reads since that write
};

struct TrackedImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    std::vector<LevelState> levels;
    bool sampledAll = false;  // every level in shader-read use
};

// Image barriers and one global memory barrier, recorded in one command.
struct BarrierBatch {
    std::vector<VkImageMemoryBarrier2> images;
    VkPipelineStageFlags2 srcStages = 0;
    VkPipelineStageFlags2 dstStages = 0;
    VkAccessFlags2 srcAccess = 0;
    VkAccessFlags2 dstAccess = 0;
};

struct RingChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    vulkan::Allocation *allocation = nullptr;
    uint8_t *mapped = nullptr;
    uint64_t size = 0;
    // An empty chunk has nothing to flush, so it counts as coherent.
    bool coherent = true;
};

struct Garbage {
    std::vector<std::pair<VkImage, vulkan::Allocation *>> images;
    std::vector<std::pair<VkBuffer, vulkan::Allocation *>> buffers;
    std::vector<VkImageView> views;
    std::vector<VkPipeline> pipelines;
    std::vector<VkShaderModule> shaderModules;
    std::vector<VkPipelineLayout> pipelineLayouts;
    std::vector<VkDescriptorSetLayout> setLayouts;
    std::vector<VkDescriptorUpdateTemplate> templates;
};

struct FrameSlot {
    VkCommandPool commandPool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> commandBuffers;
    uint64_t commandBuffersUsed = 0;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore acquireSemaphore = VK_NULL_HANDLE;
    std::vector<RingChunk> ringChunks;
    uint64_t ringIndex = 0;
    uint64_t ringOffset = 0;
    uint64_t ringBytes = 0;
    std::vector<RingChunk> stagingBuffers;
    std::vector<VkDescriptorPool> descriptorPools;
    uint64_t descriptorPoolIndex = 0;
    Garbage garbage;
};

struct VulkanTexture {
    bool alive = false;
    TrackedImage image;
    vulkan::Allocation *memory = nullptr;
    VkFormat vkFormat = VK_FORMAT_UNDEFINED;
    PixelFormat format = PixelFormat::Rgba8;
    Swizzle swizzle = Swizzle::None;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;
    bool isDepth = false;
    VkImageView view = VK_NULL_HANDLE;
    std::vector<VkImageView> levelViews;
    uint64_t mainUseEpoch = UINT64_MAX;
};

struct VulkanBuffer {
    bool alive = false;
    VkBuffer buffer = VK_NULL_HANDLE;
    vulkan::Allocation *memory = nullptr;
    uint32_t size = 0;
    uint64_t mainUseEpoch = UINT64_MAX;
    uint64_t setupWriteEpoch = UINT64_MAX;
    bool pendingMainCopy = false;
};

constexpr uint32_t kDescriptorEntryBytes = 24;

struct VulkanProgram {
    bool alive = false;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorUpdateTemplate updateTemplate = VK_NULL_HANDLE;
    bool pushDescriptors = false;
    bool hasUniforms = false;
    uint32_t uniformBlockSize = 0;
    int32_t driverOffset = -1;
    uint32_t imageDescriptorCount = 0;
    VertexInputs inputs;
    // Entry 0 a VkDescriptorBufferInfo, entries 1.. VkDescriptorImageInfo, 24 bytes each.
    std::vector<uint8_t> descriptorData;
    // Layout bindings and template offsets as built, kept for inspection.
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::vector<uint32_t> templateOffsets;
    // The draw path's upload memo.
    uint64_t uploadedVersion = 0;
    uint64_t uploadedFrame = 0;
    float uploadedDriver[3] = {};
};

// Records that never move while alive, named by position + 1; a freed id
// rests until 64 later ones have been freed behind it.
template <typename Record>
struct ResourceTable {
    static constexpr size_t kReuseAfter = 65;
    std::deque<Record> records;
    std::deque<uint32_t> freed;

    uint32_t Allocate() {
        if (freed.size() >= kReuseAfter) {
            const uint32_t id = freed.front();
            freed.pop_front();
            records[id - 1] = Record{};
            return id;
        }
        records.emplace_back();
        return static_cast<uint32_t>(records.size());
    }
    Record *Get(uint32_t id) {
        if (id == 0 || id > records.size() || !records[id - 1].alive) return nullptr;
        return &records[id - 1];
    }
    void Release(uint32_t id) { freed.push_back(id); }
};

struct RingAllocation {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint8_t *mapped = nullptr;
};

// What was last recorded into the frame's main command buffer; -1 is unset.
struct CommandBufferMemo {
    bool pipelineBound = false;
    PipelineKey pipeline;
    bool viewportSet = false;
    VkViewport viewport = {};
    bool scissorSet = false;
    VkRect2D scissor = {};
    int32_t cullMode = -1;
    int32_t frontFace = -1;
    int32_t topology = -1;
    int32_t depthTest = -1;
    int32_t depthWrite = -1;
    int32_t compareOp = -1;
    int32_t vertexBufferCount = -1;
    VkBuffer vertexBuffers[kMaxVertexBuffers + 1] = {};
    uint64_t vertexOffsets[kMaxVertexBuffers + 1] = {};
    VkBuffer indexBuffer = VK_NULL_HANDLE;
    VkIndexType indexType = VK_INDEX_TYPE_UINT16;
};

// The present modes a surface offers besides FIFO, which it always has.
struct PresentModeSupport {
    bool immediate = false;
    bool mailbox = false;
    bool relaxed = false;
};

// The present mode for a swap interval (0 none, positive sync, negative
// adaptive); a named mode of `wanted` (ZELMORAN_VULKAN_PRESENT_MODE) wins
// when the surface has it.
VkPresentModeKHR ChoosePresentMode(const char *wanted, int interval, bool allowTearing,
                                   const PresentModeSupport &modes);
// Swap-chain images: the minimum + 1 and at least 3, or the decimal count of
// `wanted` (ZELMORAN_VULKAN_IMAGES) raised to the minimum; capped at a
// maximum that is not 0.
uint32_t ChooseImageCount(const char *wanted, uint32_t minimum, uint32_t maximum);
// The part of a rectangle inside the extent; false when none is.
bool ClampRect(int64_t x, int64_t y, int64_t width, int64_t height, VkExtent2D extent, VkRect2D &out);
// Clips one axis of a scaled copy (either span may run backwards) to both
// images, moving the other span's ends in proportion; false when nothing is left.
bool ClipBlitAxis(int &source0, int &source1, int &destination0, int &destination1, int sourceSize,
                  int destinationSize);

// What a RenderTargets resolves to for one rendering.
struct ResolvedTargets {
    bool flip = false;  // the back buffer, drawn upside down
    uint32_t colorCount = 0;
    VkImageView views[kMaxColorTargets] = {};
    TrackedImage *images[kMaxColorTargets] = {};
    uint32_t levels[kMaxColorTargets] = {};
    uint32_t widths[kMaxColorTargets] = {};
    uint32_t heights[kMaxColorTargets] = {};
    uint8_t formats[kMaxColorTargets] = {};  // PipelineKey format codes
    VulkanTexture *textures[kMaxColorTargets] = {};
    VkImageView depthView = VK_NULL_HANDLE;
    TrackedImage *depthImage = nullptr;
    VulkanTexture *depthTexture = nullptr;
    uint32_t depthWidth = 0;
    uint32_t depthHeight = 0;
    VkExtent2D extent = {};
};

struct LoadOps {
    VkAttachmentLoadOp color = VK_ATTACHMENT_LOAD_OP_LOAD;
    VkAttachmentLoadOp depth = VK_ATTACHMENT_LOAD_OP_LOAD;
    bool discardColor = false;
    bool discardDepth = false;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float clearDepth = 1.0f;
};

struct SwapchainImage {
    TrackedImage image;
    VkImageView view = VK_NULL_HANDLE;
};

constexpr uint64_t kRingChunkBytes = 8ull << 20;
constexpr uint64_t kDedicatedStagingAbove = 2ull << 20;
constexpr uint64_t kLargeFrameBytes = 256ull << 20;
constexpr uint32_t kFrameSlots = 3;
constexpr uint32_t kMinQuadCount = 16384;

class VulkanDevice final : public Device {
public:
    VulkanDevice();
    ~VulkanDevice() override;
    VulkanDevice(const VulkanDevice &) = delete;
    VulkanDevice &operator=(const VulkanDevice &) = delete;

    bool Initialize(const DeviceCreateInfo &info, std::string &error);

    const DeviceDescription &Description() const override { return description_; }
    const DeviceCaps &Caps() const override { return caps_; }
    const DeviceCounters &Counters() override { return counters_; }

    uint32_t CreateTexture(const TextureInfo &info, const void *data) override;
    void DestroyTexture(uint32_t id) override;
    void UpdateTexture(uint32_t id, int level, const Rect &rect, const void *data) override;
    void GenerateMipmaps(uint32_t id) override;
    void CopyToTexture(const RenderTargets &source, const Rect &sourceRect, uint32_t texture, int level, int x,
                       int y) override;
    void ConvertTexture(uint32_t source, uint32_t destination, Swizzle swizzle) override;
    void Blit(const RenderTargets &source, const Rect &sourceRect, const RenderTargets &destination,
              const Rect &destinationRect, bool linear) override;
    bool ReadTexture(uint32_t id, int level, const Rect &rect, void *out) override;
    bool ReadTarget(const RenderTargets &targets, int attachment, const Rect &rect, void *out) override;

    uint32_t CreateBuffer(uint32_t size, bool index, bool dynamic, const void *data) override;
    void DestroyBuffer(uint32_t id) override;
    void UpdateBuffer(uint32_t id, uint32_t offset, uint32_t size, const void *data) override;

    uint32_t CreateProgram(const CrossCompiledProgram &program, std::string &error) override;
    void DestroyProgram(uint32_t id) override;

    void Draw(const DrawCommand &command) override;
    void DrawBatch(const BatchCommand &command) override;
    void Clear(const ClearCommand &command) override;

    bool Present(int interval, bool allowTearing) override;
    void Resize(int width, int height) override;
    int SwapchainWidth() const override {
        return swapchain_ != VK_NULL_HANDLE ? static_cast<int>(extent_.width) : requestedWidth_;
    }
    int SwapchainHeight() const override {
        return swapchain_ != VK_NULL_HANDLE ? static_cast<int>(extent_.height) : requestedHeight_;
    }
    bool TearingSupported() const override { return modes_.immediate; }
    void Finish() override;

    bool BeginTimer(unsigned long long tag) override;
    void EndTimer() override;
    bool PollTimer(unsigned long long &tag, unsigned long long &nanoseconds) override;
    bool TimersSupported() const override { return timerPool_ != VK_NULL_HANDLE; }
    bool TimestampsSupported() const override { return timestampPool_ != VK_NULL_HANDLE; }
    bool WriteTimestamp(unsigned long long tag) override;
    bool PollTimestamp(unsigned long long &tag, unsigned long long &nanoseconds) override;

    // The frame machinery every operation records through.
    VkCommandBuffer Main();
    VkCommandBuffer Setup();
    bool Submit(VkFence fence, VkSemaphore signalSemaphore);
    bool SubmitAndWait();
    void MaybeEndLargeFrame();
    void SubmitOnPace();
    void BeginFrameIfNeeded();
    void Collect(Garbage &garbage);
    bool Check(VkResult result, const char *name);
    static void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));

    // Layout tracking.
    void Require(BarrierBatch &batch, VkCommandBuffer cmd, TrackedImage &image, unsigned level, const Usage &usage,
                 bool discard);
    void Flush(VkCommandBuffer cmd, BarrierBatch &batch);
    void EndRendering();

    // Resources.
    VulkanTexture *GetTexture(uint32_t id) { return textures_.Get(id); }
    VulkanBuffer *GetBuffer(uint32_t id) { return buffers_.Get(id); }
    VulkanProgram *GetProgram(uint32_t id) { return programs_.Get(id); }
    void ReleaseTexture(VulkanTexture &texture, Garbage &garbage);
    VkImageView LevelView(VulkanTexture &texture, int level);
    bool CreateHostBuffer(uint64_t size, VkBufferUsageFlags usage, bool preferDevice, bool randomAccess,
                          RingChunk &chunk);
    RingAllocation RingAllocate(uint64_t size, uint64_t alignment);
    VkSampler GetSampler(const SamplerInfo &info);
    VkDescriptorSet AllocateDescriptorSet(VkDescriptorSetLayout layout);
    bool EnsureQuadIndices(uint32_t needed);

    // Pipelines.
    uint32_t InternLayout(const VertexLayout &layout) { return layouts_.Intern(layout); }
    VkPipeline GetPipeline(const PipelineKey &key);
    // Record only what differs from what the main command buffer already holds.
    bool BindPipeline(VkCommandBuffer cmd, const PipelineKey &key);
    void SetDynamicState(VkCommandBuffer cmd, const VkViewport &viewport, const VkRect2D &scissor, unsigned cullMode,
                         VkFrontFace frontFace, VkPrimitiveTopology topology, bool depthTest, bool depthWrite,
                         VkCompareOp compare);
    void BindVertexBuffers(VkCommandBuffer cmd, unsigned count, const VkBuffer *buffers, const uint64_t *offsets);
    void BindIndexBuffer(VkCommandBuffer cmd, VkBuffer buffer, VkIndexType type);
    const CommandBufferMemo &Memo() const { return memo_; }

    // What the tests and the draw path read.
    bool Lost() const { return deviceLost_; }
    uint32_t FrameIndex() const { return frameIndex_; }
    bool FrameBegun() const { return frameBegun_; }
    uint64_t SubmitEpoch() const { return submitEpoch_; }
    uint64_t FrameCounter() const { return frameCounter_; }
    const FrameSlot &Slot(uint32_t index) const { return frames_[index]; }
    uint32_t DefaultTexture() const { return defaultTexture_; }
    VkSampler DefaultSampler() const { return defaultSampler_; }
    uint32_t InternalProgram() const { return internalProgram_; }
    uint32_t QuadCapacity() const { return quadIndexCapacity_; }
    VkPipelineCache PipelineCacheHandle() const { return pipelineCache_; }
    bool PipelineCacheLoaded() const { return pipelineCacheLoaded_; }
    const std::filesystem::path &PipelineCacheFile() const { return pipelineCachePath_; }
    const vulkan::DeviceFunctions &Fn() const { return fn_; }
    VkDevice Handle() const { return device_; }
    VkQueue GraphicsQueue() const { return graphicsQueue_; }
    VkQueue PresentQueue() const { return presentQueue_; }
    uint32_t GraphicsFamily() const { return graphicsFamily_; }
    VkFormat DepthFormat() const { return depthFormat_; }
    bool PushDescriptorsUsable() const { return pushDescriptors_; }
    uint32_t MaxPushDescriptors() const { return maxPushDescriptors_; }
    void SetPushDescriptorLimit(bool usable, uint32_t maximum) {
        pushDescriptors_ = usable;
        maxPushDescriptors_ = maximum;
    }
    bool Validating() const { return validation_; }
    uint32_t InternalRegionOffset(int which) const { return internalOffsets_[which]; }
    size_t PipelineCount() const { return pipelines_.size(); }
    vulkan::MemoryAllocator &Allocator() { return allocator_; }

    // The swap chain and the rendering, as the tests see them.
    bool HasSwapchain() const { return swapchain_ != VK_NULL_HANDLE; }
    size_t SwapchainImageCount() const { return swapchainImages_.size(); }
    VkPresentModeKHR CurrentPresentMode() const { return presentMode_; }
    const PresentModeSupport &PresentModes() const { return modes_; }
    VkFormat SurfaceFormat() const { return surfaceFormat_; }
    uint64_t BackbufferGeneration() const { return backbufferGeneration_; }
    bool PresentThreadStarted() const { return presentThread_.joinable(); }
    bool RenderingActive() const { return renderingActive_; }
    uint64_t RenderingsBegun() const { return statRenderings_; }
    uint64_t ReadbackCapacity() const { return readback_.size; }
    // The read-back staging size for a request: whole MiB, 1 MiB for nothing.
    static uint64_t ReadbackStagingSize(uint64_t bytes);
    // The window exists, is not minimised and has a framebuffer area.
    bool WindowUsable() const;

    // Validation and debug messages counted since the process started.
    static uint64_t DebugMessageCount();

private:
    static VKAPI_ATTR VkBool32 VKAPI_CALL DebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                                       const VkDebugUtilsMessengerCallbackDataEXT *data, void *user);
    bool LoadDeviceFunctions(std::string &error);
    bool CreateLogicalDevice(bool debug, std::string &error);
    void QueryDeviceFacts();
    void CreatePipelineCache();
    void SavePipelineCacheFile();
    bool CreateFrameSlots(std::string &error);
    void CreateTimerPools();
    void FillDescription();
    bool CreateDefaultObjects(std::string &error);
    bool CreateInternalProgram(std::string &error);
    VkCommandBuffer NextCommandBuffer(FrameSlot &slot);
    void ResetSlotForReuse(FrameSlot &slot);
    void DestroyChunk(RingChunk &chunk);
    void ForgetCommandBufferState();
    VkPipeline CreatePipeline(const PipelineKey &key);
    void RecordTextureClear(VkCommandBuffer cmd, VulkanTexture &texture);
    // Draws recorded next wait for the main stream's buffer copies.
    void WaitForMainCopies();
    // Destroys an image with its view once recorded work no longer needs it.
    void RetireImage(VkImage image, vulkan::Allocation *memory, VkImageView view);

    // Swap chain and present.
    VkPresentModeKHR ChooseMode(int interval, bool allowTearing) const;
    void QueryPresentModes();
    bool CreateSwapchain();
    void RecreateSwapchain();
    void DestroySwapchainImages();
    void DestroyBackbuffer();
    bool EnsureBackbuffer();
    void ClearBackbuffer();
    void WaitPresentIdle();
    void StartPresentThread();
    void StopPresentThread();
    void PresentThreadBody();
    bool AcquireImage();
    // vkQueuePresentKHR on the present queue; the caller holds what the queue needs.
    VkResult QueuePresent(VkSwapchainKHR swapchain, uint32_t index, VkSemaphore wait);

    // Rendering.
    ResolvedTargets *TargetsFor(const RenderTargets &targets, bool &same);
    void EnsureRendering(const RenderTargets &targets, const ResolvedTargets &resolved, bool same);
    void BeginRendering(const RenderTargets &targets, const ResolvedTargets &resolved, const LoadOps &ops);
    bool ViewportFor(const Viewport &viewport, VkViewport &out) const;
    VulkanTexture *SampledTexture(uint32_t id, const ResolvedTargets &targets);
    bool UploadUniforms(VulkanProgram &program, const void *data, uint32_t size, uint64_t version,
                        const float driver[3]);
    void BindDescriptors(VkCommandBuffer cmd, VulkanProgram &program, bool countBinds);
    bool UploadGenericAttributes(uint64_t mask, const float (*values)[4], VkBuffer &buffer, uint64_t &offset);
    void RequireSampledAll(BarrierBatch &batch, VkCommandBuffer cmd, VulkanTexture &texture);
    PipelineKey KeyFor(const DrawCommand &command, uint32_t layout, uint8_t topology,
                       const ResolvedTargets &resolved) const;
    bool ScissorFor(const DrawCommand &command, const ResolvedTargets &resolved, VkRect2D &out) const;
    void SetImageDescriptor(VulkanProgram &program, uint32_t slot, VkSampler sampler, VkImageView view);

    // Pixel operations without a user shader.
    void RunInternalPass(bool setup, VulkanTexture &destination, unsigned destinationLevel, const VkRect2D &area,
                         VulkanTexture *source, unsigned sourceLevel, const int region[4], const int control[4],
                         bool keepDestination);
    // Records a copy of the image's area into `chunk` (grown to `capacity`
    // when it is smaller than `size`) for the host to read once it has run.
    bool RecordCopyToHost(TrackedImage &image, unsigned level, const VkRect2D &area, uint64_t size, uint64_t capacity,
                          RingChunk &chunk, const char *purpose);
    bool ReadImage(TrackedImage &image, unsigned level, const VkRect2D &area, unsigned bytesPerPixel, void *out,
                   bool swapRedBlue);
    bool BlitSupported(VkFormat source, VkFormat destination, bool linear) const;
    VkFormatFeatureFlags FeaturesOf(VkFormat format) const;

    vulkan::Functions table_;
    vulkan::DeviceFunctions fn_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    void *window_ = nullptr;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue graphicsQueue_ = VK_NULL_HANDLE;
    uint32_t graphicsFamily_ = 0;
    VkQueue presentQueue_ = VK_NULL_HANDLE;
    uint32_t presentFamily_ = 0;
    uint32_t graphicsQueueCount_ = 1;
    vulkan::MemoryAllocator allocator_;
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
    bool pipelineCacheLoaded_ = false;
    std::filesystem::path pipelineCachePath_;
    VkPhysicalDeviceProperties adapterProperties_ = {};
    VkPhysicalDeviceLimits limits_ = {};
    bool validation_ = false;
    bool debug_ = false;

    std::chrono::steady_clock::time_point lastSubmitTime_;
    int64_t submitInterval_ = 100000;
    bool deviceLost_ = false;

    bool pushDescriptors_ = false;
    uint32_t maxPushDescriptors_ = 0;
    bool demoteToHelper_ = false;
    bool fillModeNonSolid_ = false;
    bool dualSrcBlend_ = false;
    bool samplerAnisotropy_ = false;
    bool mirrorClampToEdge_ = false;
    bool hostQueryReset_ = false;
    bool robustBufferAccess_ = false;
    bool provokingVertexLast_ = false;
    bool scaledVertexFormats_ = false;
    VkFormat depthFormat_ = VK_FORMAT_D32_SFLOAT;
    VkFormat surfaceFormat_ = VK_FORMAT_B8G8R8A8_UNORM;  // the swap chain's, once there is one
    VkImageAspectFlags depthAspect_ = VK_IMAGE_ASPECT_DEPTH_BIT;
    VkDeviceSize uniformAlignment_ = 16;
    VkFormatFeatureFlags formatFeatures_[12] = {};
    std::string driverName_;
    bool lavapipe_ = false;  // Mesa's software Vulkan device
    std::string driverInfo_;

    DeviceDescription description_;
    DeviceCaps caps_;
    DeviceCounters counters_;

    FrameSlot frames_[kFrameSlots];
    uint32_t frameIndex_ = 0;
    bool frameBegun_ = false;
    VkCommandBuffer mainCommands_ = VK_NULL_HANDLE;
    VkCommandBuffer setupCommands_ = VK_NULL_HANDLE;
    bool mainRecording_ = false;
    bool setupRecording_ = false;
    bool mainUsed_ = false;
    bool setupWroteBuffers_ = false;
    uint64_t submitEpoch_ = 0;
    uint64_t frameCounter_ = 0;
    VkFence waitFence_ = VK_NULL_HANDLE;
    std::mutex queueMutex_;
    bool lostLogged_ = false;

    BarrierBatch mainBatch_;
    BarrierBatch setupBatch_;
    bool renderingActive_ = false;
    bool mainVertexReads_ = false;        // draws read vertices or indices since the last main-stream copy
    bool mainCopiesPending_ = false;      // main-stream buffer copies draws must wait for
    std::vector<uint32_t> pendingCopyBuffers_;

    ResourceTable<VulkanTexture> textures_;
    ResourceTable<VulkanBuffer> buffers_;
    ResourceTable<VulkanProgram> programs_;
    std::vector<std::pair<uint64_t, VkSampler>> samplers_;
    uint64_t lastSamplerKey_ = UINT64_MAX;
    VkSampler lastSampler_ = VK_NULL_HANDLE;
    uint32_t defaultTexture_ = 0;
    VkSampler defaultSampler_ = VK_NULL_HANDLE;
    uint32_t internalProgram_ = 0;
    uint32_t internalOffsets_[4] = {};

    VkBuffer quadIndexBuffer_ = VK_NULL_HANDLE;
    vulkan::Allocation *quadIndexMemory_ = nullptr;
    uint32_t quadIndexCapacity_ = 0;

    LayoutTable layouts_;
    std::unordered_map<PipelineKey, VkPipeline, PipelineKeyHasher, PipelineKeyEq> pipelines_;
    bool pipelineFailureLogged_ = false;
    bool divisorLogged_ = false;
    CommandBufferMemo memo_;

    VkQueryPool timerPool_ = VK_NULL_HANDLE;
    VkQueryPool timestampPool_ = VK_NULL_HANDLE;
    double timestampPeriod_ = 1.0;
    uint64_t timestampMask_ = ~uint64_t{0};
    unsigned long long timerTags_[8] = {};
    uint32_t timerWrite_ = 0;  // free-running; slot = counter & 7
    uint32_t timerRead_ = 0;
    bool timerOpen_ = false;
    std::vector<unsigned long long> timestampTags_ = std::vector<unsigned long long>(4096, 0);
    uint64_t timestampWrite_ = 0;  // free-running; query = counter & 4095
    uint64_t timestampRead_ = 0;

    // Per-frame statistics while ZELMORAN_RHI_STATS is on.
    uint64_t statMainCopies_ = 0;
    uint64_t statSetupCopies_ = 0;
    uint64_t statRenderings_ = 0;
    uint64_t statSubmits_ = 0;
    uint64_t statBarriers_ = 0;
    uint64_t statPresents_ = 0;

    int32_t requestedWidth_ = 0;
    int32_t requestedHeight_ = 0;

    // Swap chain, off-screen back buffer and present state.
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkColorSpaceKHR colorSpace_ = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    VkExtent2D extent_ = {};
    VkPresentModeKHR presentMode_ = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR wantedPresentMode_ = VK_PRESENT_MODE_FIFO_KHR;
    PresentModeSupport modes_;
    std::vector<SwapchainImage> swapchainImages_;
    std::vector<VkSemaphore> renderFinished_;
    TrackedImage backbufferDepth_;
    vulkan::Allocation *backbufferDepthMemory_ = nullptr;
    VkImageView backbufferDepthView_ = VK_NULL_HANDLE;
    TrackedImage backbuffer_;
    vulkan::Allocation *backbufferMemory_ = nullptr;
    VkImageView backbufferView_ = VK_NULL_HANDLE;
    VkExtent2D backbufferExtent_ = {};
    VkFormat backbufferFormat_ = VK_FORMAT_UNDEFINED;
    // Made for frames put through Xlib; linear in mapped host memory, so
    // that they are put from where they were drawn, when that could be made.
    bool backbufferForHost_ = false;
    bool backbufferHostRead_ = false;
    VkSubresourceLayout backbufferLayout_ = {};
    uint64_t backbufferGeneration_ = 0;
    bool backbufferDrawn_ = false;
    uint64_t drawGeneration_ = 0;
    bool imageAcquired_ = false;
    bool acquireWaitPending_ = false;
    uint32_t acquiredImage_ = 0;
    VkSemaphore acquiredSemaphore_ = VK_NULL_HANDLE;
    bool swapchainStale_ = false;

    // The present thread and its one pending hand-over. The present mutex and
    // the queue mutex are never held together.
    std::thread presentThread_;
    std::mutex presentMutex_;
    std::condition_variable presentWork_;
    std::condition_variable presentIdle_;
    bool presentPending_ = false;
    bool presenting_ = false;
    bool presentStopping_ = false;
    uint32_t handedImage_ = 0;
    VkSemaphore handedSemaphore_ = VK_NULL_HANDLE;
    // The frame's fence, awaited before presenting on a software device,
    // whose present waits for the frame while holding the queue.
    VkFence handedFence_ = VK_NULL_HANDLE;
    std::atomic<bool> rebuildRequested_{false};
    std::atomic<bool> presentFailed_{false};

    // The rendering in progress and the command being prepared.
    ResolvedTargets current_;
    ResolvedTargets scratch_;
    RenderTargets currentTargets_;
    std::vector<VulkanTexture *> sampled_;
    bool ownTargetLogged_ = false;
    bool sameLevelLogged_ = false;
    uint32_t batchLayouts_[16] = {};
    const VulkanProgram *boundProgram_ = nullptr;
    std::vector<uint8_t> boundDescriptors_;
    std::vector<VulkanTexture *> callTextures_;
    uint64_t genericMask_ = 0;
    uint64_t genericFrame_ = 0;
    float genericValues_[64][4] = {};
    VkBuffer genericBuffer_ = VK_NULL_HANDLE;
    uint64_t genericOffset_ = 0;
    RingChunk readback_;
    // A software device's frames shown through Xlib, not the swap chain's
    // present: from the back buffer itself, or from its copy here where the
    // back buffer could not be made readable.
    bool hostPresent_ = false;
    RingChunk hostFrame_;
    bool PutHostFrame();
};

}  // namespace infra::rhi
