#include "infra/rhi/graphics_log.h"

#include "infra/files/client_config_directory.h"
#include "infra/rhi/gl_queries.h"
#include "infra/rhi/native_graphics.h"

#include "raylib_core/raylib.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace infra::render_internal {

namespace {

constexpr unsigned int kGlVendor = 0x1F00;
constexpr unsigned int kGlRenderer = 0x1F01;
constexpr unsigned int kGlVersion = 0x1F02;
constexpr unsigned int kGlViewport = 0x0BA2;
constexpr std::uintmax_t kBuildFileLimit = 65536;
// The CRT pass's constants, single precision as the shader gets them.
constexpr float kCrtScanlines = 0.28f;
constexpr float kCrtCurvature = 0.002f;
constexpr float kCrtFringe = 0.35f;

std::string Quoted(const std::string &text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The notes of this run, for the start-up record that rewrites the file;
// a run that names more damaged files than this keeps the first ones.
constexpr size_t kMaxHeldGraphicsNotes = 64;

// The client's own log lines the terminal does not show, held until the
// start-up record as the notes are; a start that logs more keeps the first.
constexpr size_t kMaxHeldTraceLines = 4096;

struct HeldGraphicsNotes {
    std::mutex mutex;
    std::vector<std::string> held;
    std::vector<std::string> traced;  // log lines before the record, written once after it
    bool recorded = false;  // the start-up record is written: notes go straight to the file
};

HeldGraphicsNotes &GraphicsLogNotes() {
    static HeldGraphicsNotes notes;
    return notes;
}

void AppendGraphicsNote(const std::string &line) {
    std::ofstream out(GraphicsDiagnosticPath(), std::ios::binary | std::ios::app);
    out << line << "\n";
}

std::string OrUnknown(const std::string &text) { return text.empty() ? "unknown" : text; }

std::string GlText(unsigned int name) {
    const char *text = rhi::gl::GetString(name);
    return text != nullptr && text[0] != '\0' ? text : "unknown";
}

void WritePackagedBuild(std::ostream &out) {
    try {
        const std::filesystem::path path = std::filesystem::path(GetApplicationDirectory()) / "BUILD.json";
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size <= kBuildFileLimit) {
            std::ifstream in(path, std::ios::binary);
            std::string text(static_cast<size_t>(size), '\0');
            in.read(text.data(), static_cast<std::streamsize>(size));
            text.resize(static_cast<size_t>(in.gcount()));
            const nlohmann::json build = nlohmann::json::parse(text);
            if (build.is_object()) {
                const std::string version = build.contains("version") ? build.at("version").get<std::string>() : "unknown";
                const std::string commit = build.contains("commit") ? build.at("commit").get<std::string>() : "unknown";
                out << "Packaged BUILD.json version: " << Quoted(version) << " commit: " << Quoted(commit) << "\n";
                return;
            }
        }
    } catch (...) {
        // A malformed file only changes this line.
    }
    out << "Packaged BUILD.json: unavailable\n";
}

void WritePresentation(std::ostream &out, const char *label, int crtState) {
    out << "Presentation snapshot: " << Quoted(label != nullptr ? label : "unspecified") << "\n";
    out << "Window actual: " << GetScreenWidth() << "x" << GetScreenHeight() << "\n";
    out << "Framebuffer: " << GetRenderWidth() << "x" << GetRenderHeight() << "\n";
    int viewport[4] = {};
    rhi::gl::GetIntegerv(kGlViewport, viewport);
    out << "GL viewport: " << viewport[0] << "," << viewport[1] << " " << viewport[2] << "x" << viewport[3] << "\n";
    const Vector2 position = GetWindowPosition();
    out << "Window position: " << position.x << "," << position.y << "\n";
    const Vector2 dpi = GetWindowScaleDPI();
    out << "Window DPI scale: " << dpi.x << "," << dpi.y << "\n";
    const bool fullscreen = IsWindowFullscreen();
    const bool borderless = IsWindowState(FLAG_BORDERLESS_WINDOWED_MODE);
    out << "Mode: " << (fullscreen ? "fullscreen" : borderless ? "borderless" : "windowed") << " (fullscreen=" << fullscreen
        << ", borderless=" << borderless << ")\n";
    const int monitor = GetCurrentMonitor();
    if (monitor >= 0 && monitor < GetMonitorCount()) {
        out << "Monitor reported mode: " << GetMonitorWidth(monitor) << "x" << GetMonitorHeight(monitor) << " @"
            << GetMonitorRefreshRate(monitor) << "Hz, index " << monitor << "\n";
    } else {
        out << "Monitor reported mode: unavailable\n";
    }
    out << "CRT runtime: " << (crtState < 0 ? "pending-settings" : crtState != 0 ? "enabled" : "disabled")
        << "; pattern=screen-row-3px-mask-v2; periodFramebufferPx=3; scanlines=" << static_cast<double>(kCrtScanlines)
        << "; curvature=" << static_cast<double>(kCrtCurvature) << "; fringe=" << static_cast<double>(kCrtFringe) << "\n";
    WritePackagedBuild(out);
}

}  // namespace

// The per-user folder as this platform finds it: APPDATA when set, else the XDG configuration folder.
std::filesystem::path GraphicsDiagnosticPath() { return adapters::ClientConfigDirectory() / "graphics.log"; }

bool IsSoftwareRendererName(const char *renderer) {
    if (renderer == nullptr) return false;
    std::string lower = renderer;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *name : {"llvmpipe", "softpipe", "swiftshader", "gdi generic", "basic render"}) {
        if (lower.find(name) != std::string::npos) return true;
    }
    return false;
}

bool RecordGraphicsStartup(int requestedWidth, int requestedHeight) {
    std::string vendor, renderer, apiLines;
    bool software = false;
    rhi::Device *device = rhi::NativeGraphicsActive() ? rhi::NativeDevice() : nullptr;
    if (device != nullptr) {
        const rhi::DeviceDescription &description = device->Description();
        vendor = OrUnknown(description.vendor);
        renderer = OrUnknown(description.adapter);
        software = description.software || IsSoftwareRendererName(renderer.c_str());
        apiLines = std::string("Graphics API: ") + rhi::GraphicsApiLabel(rhi::SelectedGraphicsApi()) + " (" +
                   description.version + ", driver " + OrUnknown(description.driver) + ")" +
                   (software ? " (software renderer)" : "") + "\n";
    } else {
        vendor = GlText(kGlVendor);
        renderer = GlText(kGlRenderer);
        software = IsSoftwareRendererName(renderer.c_str());
        apiLines = "OpenGL: " + GlText(kGlVersion) + "\nGraphics API: OpenGL" +
                   (software ? " (software renderer)" : "") + "\n";
    }
    const std::filesystem::path path = GraphicsDiagnosticPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return software;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "GPU vendor: " << vendor << "\n";
    out << "GPU renderer: " << renderer << "\n";
    out << apiLines;
    out << "Window requested: " << requestedWidth << "x" << requestedHeight << "\n";
    out << "CPU logical threads: " << std::thread::hardware_concurrency() << "\n";
    if (IsWindowReady()) WritePresentation(out, "startup", -1);
    out.close();
    HeldGraphicsNotes &notes = GraphicsLogNotes();
    std::lock_guard<std::mutex> lock(notes.mutex);
    for (const std::string &line : notes.held) AppendGraphicsNote(line);
    if (!notes.traced.empty()) {
        std::ofstream traced(path, std::ios::binary | std::ios::app);
        for (const std::string &line : notes.traced) traced << line << "\n";
        notes.traced.clear();
    }
    notes.recorded = true;
    return software;
}

void RecordGraphicsPresentation(const char *label, bool crtEnabled) {
    if (!IsWindowReady()) return;
    std::ofstream out(GraphicsDiagnosticPath(), std::ios::binary | std::ios::app);
    if (out && IsWindowReady()) WritePresentation(out, label, crtEnabled ? 1 : 0);
}

void RecordStaticMenuFallback() {
    std::ofstream out(GraphicsDiagnosticPath(), std::ios::binary | std::ios::app);
    out << "Menu: still background and simple panels enabled for this session.\n";
}

}  // namespace infra::render_internal

namespace infra {

void NoteInGraphicsLog(const char *line) {
    if (line == nullptr) return;
    render_internal::HeldGraphicsNotes &notes = render_internal::GraphicsLogNotes();
    std::lock_guard<std::mutex> lock(notes.mutex);
    if (notes.held.size() < render_internal::kMaxHeldGraphicsNotes) notes.held.emplace_back(line);
    if (notes.recorded) render_internal::AppendGraphicsNote(line);
}

void TraceInGraphicsLog(const char *line) {
    if (line == nullptr) return;
    render_internal::HeldGraphicsNotes &notes = render_internal::GraphicsLogNotes();
    std::lock_guard<std::mutex> lock(notes.mutex);
    if (notes.recorded) {
        render_internal::AppendGraphicsNote(line);
    } else if (notes.traced.size() < render_internal::kMaxHeldTraceLines) {
        notes.traced.emplace_back(line);
    }
}

}  // namespace infra
