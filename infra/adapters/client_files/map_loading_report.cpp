/*
 * Keeps a rolling CSV of map load figures by rewriting the whole file for each load. The writer
 * reads the old rows back, drops the oldest when there are too many, puts a fresh header above
 * them and the new row below, then replaces the file in one atomic write. No state is held between
 * calls: the file is the only history.
 */
#include "infra/adapters/client_files/map_loading_report.h"

#include <cinttypes>
#include <cstdio>
#include <deque>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

#include "infra/content/cache_directory.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"

namespace infra::adapters {
namespace {

// Matched to FormatMapLoadingRow by position only: nine timings, then six other figures.
constexpr std::string_view kHeader =
    "total_ms,transfer_ms,decode_ms,install_ms,render_setup_ms,terrain_ms,bake_ms,upload_ms,sync_ms,"
    "received_bytes,cached_bytes,cached_files,downloaded_files,ram_hit,texture_disk_hits";
// A previous file this large is not ours to keep; it is started afresh.
constexpr uint64_t kMaxPreviousFileBytes = 128 * 1024 - 1;
constexpr size_t kMaxRowLength = 1023;

void AppendFixed2(std::string& out, double value) {
    // The largest double has 309 digits before the point; with sign, point, two decimals and
    // terminator that makes 314 bytes.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.2f", value);
    out += digits;
    out += ',';
}

}  // namespace

std::filesystem::path MapLoadingReportFolder() { return infra::content::CacheDirectory() / "diagnostics"; }

std::string FormatMapLoadingRow(const application::MapLoadingMetrics& m) {
    std::string row;
    for (const double ms : {m.total_ms, m.transfer_ms, m.decode_ms, m.install_ms, m.render_setup_ms, m.terrain_ms,
                            m.bake_ms, m.upload_ms, m.sync_ms}) {
        AppendFixed2(row, ms);
    }
    row += std::to_string(m.received_bytes) + ',' + std::to_string(m.cached_bytes) + ',' +
           std::to_string(m.cached_files) + ',' + std::to_string(m.downloaded_files) + ',' + (m.ram_hit ? "1" : "0") +
           ',' + std::to_string(m.texture_disk_hits);
    return row;
}

void WriteMapLoadingReport(const std::filesystem::path& folder, const application::MapLoadingMetrics& metrics) try {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return;
    const std::filesystem::path file = folder / "map-loading.csv";

    std::deque<std::string_view> rows;
    // The rows are views into this buffer, so it must stay unchanged until the content is built.
    std::vector<uint8_t> previous;
    if (ReadFileBounded(file, kMaxPreviousFileBytes, previous) == FileReadStatus::Ok) {
        const std::string_view text(reinterpret_cast<const char*>(previous.data()), previous.size());
        size_t at = 0;
        bool header = true;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(at, end - at);
            // Without a final line feed, end is the text's size and this lands one past it, ending
            // the loop with that last line still taken.
            at = end + 1;
            if (header) {
                header = false;  // whatever it holds
                continue;
            }
            if (line.size() > kMaxRowLength) continue;
            rows.push_back(line);
            // Leaves room for the new row: the 64th old row pushes out the first, so 63 stay and
            // the file ends with 64.
            if (rows.size() == kMaxMapLoadingRows) rows.pop_front();
        }
    }
    std::string content(kHeader);
    content += '\n';
    for (const std::string_view row : rows) {
        content += row;
        content += '\n';
    }
    content += FormatMapLoadingRow(metrics);
    content += '\n';
    WriteFileAtomically(file, reinterpret_cast<const uint8_t*>(content.data()), content.size());
} catch (const std::exception&) {
    // A diagnostics report is never worth a failure in the game.
}

}  // namespace infra::adapters
