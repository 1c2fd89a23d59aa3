#include "infra/rhi/graphics_startup.h"

#include "infra/files/atomic_file.h"
#include "infra/files/client_config_directory.h"
#include "infra/files/unreadable_file.h"
#include "infra/rhi/native_graphics.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace infra {

using application::client::GraphicsApi;

namespace {

constexpr const char kOption[] = "--graphics-api";
constexpr size_t kOptionLength = sizeof(kOption) - 1;
constexpr const char kEnvironmentName[] = "ZELMORAN_GRAPHICS_API";
// Marker files are one short line; anything past this is not ours.
constexpr size_t kMarkerReadLimit = 256;

// Never destroyed: the exit path may confirm after static destructors ran.
std::filesystem::path &MarkedStart() {
    static std::filesystem::path *marked = new std::filesystem::path();
    return *marked;
}

struct RestartRequest {
    bool pending = false;
    GraphicsApi api = GraphicsApi::OpenGL;
};

RestartRequest &Restart() {
    static RestartRequest request;
    return request;
}

rhi::GraphicsApi ToRhi(GraphicsApi api) {
    switch (api) {
    case GraphicsApi::Direct3D11: return rhi::GraphicsApi::Direct3D11;
    case GraphicsApi::Vulkan: return rhi::GraphicsApi::Vulkan;
    default: return rhi::GraphicsApi::OpenGL;
    }
}

GraphicsApi FromRhi(rhi::GraphicsApi api) {
    switch (api) {
    case rhi::GraphicsApi::Direct3D11: return GraphicsApi::Direct3D11;
    case rhi::GraphicsApi::Vulkan: return GraphicsApi::Vulkan;
    default: return GraphicsApi::OpenGL;
    }
}

bool IsNative(int value) { return value == 1 || value == 2; }

void ReportUnknownName(const char *where, const std::string &value) {
    std::fprintf(stderr, "Graphics: unknown %s \"%s\" ignored (opengl, direct3d11, vulkan).\n", where, value.c_str());
}

bool AllDigits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A decimal token as an unsigned long; 0 for anything else, overflow included.
unsigned long ParseDecimal(const std::string &text) {
    if (!AllDigits(text)) return 0;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > ULONG_MAX) return 0;
    return static_cast<unsigned long>(value);
}

// The fields of /proc/<pid>/stat after the command name, which is in
// parentheses and may itself hold spaces and parentheses.
bool ReadProcessStat(unsigned long pid, std::vector<std::string> &fields) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    fields.clear();
    for (std::string field; rest >> field;) fields.push_back(field);
    return !fields.empty();
}

// Field 22 of the stat line: the start time in clock ticks since boot. With
// the pid it names one process, where the pid alone may have been reused.
std::string ProcessStartTime(unsigned long pid) {
    std::vector<std::string> fields;
    if (!ReadProcessStat(pid, fields) || fields.size() < 20) return {};
    return AllDigits(fields[19]) ? fields[19] : std::string();
}

std::string OwnStartTime() {
    static const std::string started = ProcessStartTime(static_cast<unsigned long>(getpid()));
    return started;
}

// Whether the process that wrote a marker still runs. A start time recorded
// with the pid must match, so a dead run's marker is not kept alive by an
// unrelated process that got the same pid; without one the pid alone decides.
// A process that has ended but was not yet reaped counts as ended.
bool MarkerProcessRuns(unsigned long pid, const std::string &startTime) {
    if (pid > static_cast<unsigned long>(INT_MAX)) return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    std::vector<std::string> fields;
    if (!ReadProcessStat(pid, fields)) return true;
    if (fields[0] == "Z" || fields[0] == "X") return false;
    if (startTime.empty() || fields.size() < 20) return true;
    return fields[19] == startTime;
}

unsigned long OwnPid() { return static_cast<unsigned long>(getpid()); }

struct Mark {
    std::string api;
    unsigned long pid = 0;
    std::string startTime;  // empty when the marker has none
    std::string damage;     // why the numbers after the API do not read; empty when they do
};

// False when no marker reads there; `problem`, when given, then tells why a
// file there does not (empty when there is none).
bool ReadMark(const std::filesystem::path &path, Mark &mark, std::string *problem = nullptr) {
    mark = Mark{};
    std::string ignored;
    std::string &why = problem != nullptr ? *problem : ignored;
    // A folder opens as a stream here, so it is told before the open.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        why = OpenFailureReason(path, 0);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = OpenFailureReason(path, 0);
        return false;
    }
    char buffer[kMarkerReadLimit] = {};
    in.read(buffer, sizeof(buffer));
    const std::string text(buffer, static_cast<size_t>(in.gcount()));
    std::istringstream tokens(text);
    if (!(tokens >> mark.api)) {
        why = "it names no graphics API";
        return false;
    }
    // The writer ends its one line, so a marker without a line end was cut,
    // perhaps inside its numbers.
    if (text.find('\n') == std::string::npos) mark.damage = "it is cut short";
    std::string token;
    if (tokens >> token) {
        mark.pid = ParseDecimal(token);
        if (mark.pid == 0 && token.find_first_not_of('0') != std::string::npos) {
            mark.damage = "its process number cannot be read";
        }
    }
    if (mark.pid != 0 && tokens >> token) {
        if (AllDigits(token)) {
            mark.startTime = token;
        } else {
            mark.damage = "its process start time cannot be read";
        }
    }
    // A number that does not read names no process to wait for.
    if (!mark.damage.empty()) {
        mark.pid = 0;
        mark.startTime.clear();
    }
    return true;
}

bool WriteMarker(const std::filesystem::path &path, const std::string &text) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // The project's one atomic write: a start that dies while writing leaves the old marker or none, never half a line.
    return WriteFileAtomically(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool ProbeOnce(GraphicsApi api, std::string &reason) {
    const std::filesystem::path marker = adapters::ClientConfigDirectory() /
                                         (std::string("graphics-probe-") + GraphicsApiWrittenForm(api) + ".pending");
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(marker, error);
    if (!error && std::filesystem::exists(status)) {
        reason = std::string("an earlier probe of ") + GraphicsApiDisplayLabel(api) +
                 " never returned (driver crash or hang); delete " + marker.string() + " to probe it again";
        return false;
    }
    // The marker outlives a probe that crashes or hangs the process inside the
    // driver, so later starts skip the API instead of crashing again.
    WriteMarker(marker, std::string(GraphicsApiWrittenForm(api)) + "\n");
    const bool available = rhi::ProbeGraphicsApi(ToRhi(api), reason);
    std::filesystem::remove(marker, error);
    return available;
}

}  // namespace

bool ParseGraphicsApiName(const std::string &text, GraphicsApi &api) {
    std::string folded = text;
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (folded == "opengl" || folded == "gl") {
        api = GraphicsApi::OpenGL;
    } else if (folded == "direct3d11" || folded == "direct3d" || folded == "d3d11") {
        api = GraphicsApi::Direct3D11;
    } else if (folded == "vulkan") {
        api = GraphicsApi::Vulkan;
    } else {
        return false;
    }
    return true;
}

const char *GraphicsApiWrittenForm(GraphicsApi api) {
    switch (api) {
    case GraphicsApi::Direct3D11: return "direct3d11";
    case GraphicsApi::Vulkan: return "vulkan";
    default: return "opengl";
    }
}

const char *GraphicsApiDisplayLabel(GraphicsApi api) { return rhi::GraphicsApiLabel(ToRhi(api)); }

bool TakeGraphicsApiOption(int &argc, char **argv, std::string &value) {
    if (argc < 2) return true;
    bool complete = true;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (std::strncmp(argument, kOption, kOptionLength) == 0) {
            const char next = argument[kOptionLength];
            if (next == '\0') {
                const char *following = i + 1 < argc ? argv[i + 1] : nullptr;
                if (following != nullptr && std::strncmp(following, "--", 2) != 0) {
                    value = following;
                    i++;
                } else {
                    value.clear();
                }
                if (value.empty()) complete = false;
                continue;
            }
            if (next == '=') {
                value = argument + kOptionLength + 1;
                if (value.empty()) complete = false;
                continue;
            }
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return complete;
}

GraphicsApi RequestedGraphicsApi(const std::string &option_value, int saved, GraphicsApiSource &source) {
    GraphicsApi api = GraphicsApi::OpenGL;
    if (!option_value.empty()) {
        if (ParseGraphicsApiName(option_value, api)) {
            source = GraphicsApiSource::CommandLine;
            return api;
        }
        ReportUnknownName(kOption, option_value);
    }
    const char *environment = std::getenv(kEnvironmentName);
    const size_t length = environment != nullptr ? std::strlen(environment) : 0;
    if (length >= 1 && length <= 255) {
        if (ParseGraphicsApiName(environment, api)) {
            source = GraphicsApiSource::Environment;
            return api;
        }
        ReportUnknownName(kEnvironmentName, environment);
    }
    if (saved >= 0 && saved <= 2) {
        source = GraphicsApiSource::SavedSetting;
        return static_cast<GraphicsApi>(saved);
    }
    source = GraphicsApiSource::Default;
    return GraphicsApi::OpenGL;
}

bool GraphicsApiBuilt(GraphicsApi api) {
    if (api == GraphicsApi::OpenGL) return true;
    // The Linux build carries no Direct3D 11 device.
    if (api == GraphicsApi::Direct3D11) return false;
    return api == GraphicsApi::Vulkan && rhi::NativeGraphicsBuilt();
}

bool GraphicsApiAvailable(GraphicsApi api, std::string *reason) {
    const int value = static_cast<int>(api);
    if (api == GraphicsApi::OpenGL) return true;
    const int selected = static_cast<int>(rhi::SelectedGraphicsApi());
    if (IsNative(selected) && selected == value) return true;
    if (value < 0 || value > 2) return false;
    static int known[3] = {-1, -1, -1};
    static std::string reasons[3];
    if (known[value] == -1) {
        std::string text;
        const bool available = ProbeOnce(api, text);
        known[value] = available ? 1 : 0;
        if (!available) reasons[value] = text;
    }
    if (known[value] == 0 && reason != nullptr) *reason = reasons[value];
    return known[value] == 1;
}

void SelectGraphicsApi(GraphicsApi api) { rhi::SelectGraphicsApi(ToRhi(api)); }

GraphicsApi ActiveGraphicsApi() { return FromRhi(rhi::SelectedGraphicsApi()); }

std::filesystem::path GraphicsStartPendingPath() {
    return adapters::ClientConfigDirectory() / "graphics-start.pending";
}

void MarkGraphicsStartPending(const std::filesystem::path &path, GraphicsApi api) {
    std::string line = std::string(GraphicsApiWrittenForm(api)) + " " + std::to_string(OwnPid());
    const std::string started = OwnStartTime();
    if (!started.empty()) line += " " + started;
    line += "\n";
    if (WriteMarker(path, line)) MarkedStart() = path;
}

bool TakeUnconfirmedGraphicsStart(const std::filesystem::path &path, GraphicsApi &api) {
    Mark mark;
    std::string problem;
    if (!ReadMark(path, mark, &problem)) {
        // Counts as no marker; the next native start writes over it.
        if (!problem.empty()) ReportUnreadableFile(path, problem + "; it is left as it is");
        return false;
    }
    if (mark.pid != 0 && mark.pid != OwnPid() && MarkerProcessRuns(mark.pid, mark.startTime)) return false;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (ParseGraphicsApiName(mark.api, api)) {
        if (!mark.damage.empty()) ReportUnreadableFile(path, mark.damage + "; it is removed");
        return true;
    }
    // Only the accepted names reach the log, never the file's text.
    ReportUnreadableFile(path, "it names no graphics API (opengl, direct3d11, vulkan); it is removed");
    return false;
}

void ConfirmGraphicsStart() {
    std::filesystem::path &marked = MarkedStart();
    if (marked.empty()) return;
    Mark mark;
    if (ReadMark(marked, mark) && (mark.pid == 0 || mark.pid == OwnPid())) {
        std::error_code ignored;
        std::filesystem::remove(marked, ignored);
    }
    marked.clear();
}

void RequestGraphicsRestart(GraphicsApi api) {
    Restart().pending = true;
    Restart().api = api;
}

bool TakeGraphicsRestart(GraphicsApi &api) {
    RestartRequest &request = Restart();
    if (!request.pending) return false;
    api = request.api;
    request.pending = false;
    return true;
}

}  // namespace infra
