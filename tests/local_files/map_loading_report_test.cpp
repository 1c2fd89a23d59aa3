/*
 * Checks the CSV report on map loading: how a row is formatted, how many rows are kept, and what
 * becomes of an existing file that is damaged or too large. Each call to WriteMapLoadingReport
 * adds one row to map-loading.csv after the rows it keeps from before, under a fixed header. Most
 * expected rows come from FormatMapLoadingRow, whose own text is checked against a literal in the
 * first test.
 */
#include "infra/adapters/client_files/map_loading_report.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/maps/temp_folder.h"

namespace {

using application::MapLoadingMetrics;
using infra::adapters::WriteMapLoadingReport;

// Fifteen columns, in the order in which the row writes its values.
const std::string kHeader =
    "total_ms,transfer_ms,decode_ms,install_ms,render_setup_ms,terrain_ms,bake_ms,upload_ms,sync_ms,"
    "received_bytes,cached_bytes,cached_files,downloaded_files,ram_hit,texture_disk_hits";

// Keeps blank lines as empty strings. Text after the last line feed is reported as a failure and
// left out of the result; EXPECT is used because ASSERT cannot be used in a function that returns
// a value.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    const auto bytes = TempFolder::Read(file);
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    EXPECT_TRUE(line.empty()) << "every line ends with a line feed";
    return lines;
}

// Puts the number in the last column, so rows can be told apart.
MapLoadingMetrics Numbered(uint32_t n) {
    MapLoadingMetrics m;
    m.texture_disk_hits = n;
    return m;
}

TEST(MapLoading, FormatsEveryColumn) {
    // Times get two decimals, so 0.004 becomes 0.00. The two largest unsigned values would come
    // out wrong if they passed through a signed or narrower type.
    MapLoadingMetrics m;
    m.total_ms = 12.5;
    m.transfer_ms = 0.004;
    m.decode_ms = 1.005e3;
    m.sync_ms = 7;
    m.received_bytes = 18446744073709551615ull;
    m.cached_bytes = 42;
    m.cached_files = 3;
    m.downloaded_files = 4294967295u;
    m.ram_hit = true;
    m.texture_disk_hits = 9;
    EXPECT_EQ(infra::adapters::FormatMapLoadingRow(m),
              "12.50,0.00,1005.00,0.00,0.00,0.00,0.00,0.00,7.00,18446744073709551615,42,3,4294967295,1,9");
    m.ram_hit = false;
    EXPECT_NE(infra::adapters::FormatMapLoadingRow(m).find(",4294967295,0,9"), std::string::npos);
}

TEST(MapLoading, KeepsTheNewestRowsUnderTheHeader) {
    TempFolder folder;
    const auto dir = folder / "cache" / "diagnostics";
    WriteMapLoadingReport(dir, Numbered(0));
    auto lines = Lines(dir / "map-loading.csv");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], infra::adapters::FormatMapLoadingRow(Numbered(0)));

    for (uint32_t n = 1; n < 70; ++n) WriteMapLoadingReport(dir, Numbered(n));
    lines = Lines(dir / "map-loading.csv");
    // The header and 64 rows. Of the 70 written, 0 to 69, the oldest six are gone, so the first
    // kept is 6.
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], infra::adapters::FormatMapLoadingRow(Numbered(6)));
    EXPECT_EQ(lines[64], infra::adapters::FormatMapLoadingRow(Numbered(69)));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"cache"});
}

TEST(MapLoading, DropsWhatItCannotKeep) {
    TempFolder folder;
    const auto file = folder / "map-loading.csv";
    const std::string row = infra::adapters::FormatMapLoadingRow(Numbered(1));
    // In the second case the blank line and the 1023 characters stay, 1024 are too many, and the
    // unfinished "last" is kept and gets its line feed. In the third the file exceeds 128 KiB, so
    // even its good row is dropped.
    const struct {
        std::string previous;
        std::vector<std::string> keptRows;
    } cases[] = {
        // An edited file whose first line is a row loses that row.
        {row + "\nsecond\n", {"second"}},
        {kHeader + "\n\n" + std::string(1023, 'a') + "\n" + std::string(1024, 'b') + "\nlast", {"", std::string(1023, 'a'), "last"}},
        {kHeader + "\n" + row + "\n" + std::string(128 * 1024, 'x'), {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        TempFolder::Write(file, std::vector<uint8_t>(c.previous.begin(), c.previous.end()));
        WriteMapLoadingReport(folder.path(), Numbered(2));
        std::vector<std::string> expected = {kHeader};
        expected.insert(expected.end(), c.keptRows.begin(), c.keptRows.end());
        expected.push_back(infra::adapters::FormatMapLoadingRow(Numbered(2)));
        EXPECT_EQ(Lines(file), expected) << "case " << i;
    }
    // A folder that cannot be made leaves nothing behind and does not throw.
    TempFolder::Write(folder / "blocker", {'x'});
    WriteMapLoadingReport(folder / "blocker" / "diagnostics", Numbered(3));
    EXPECT_FALSE(std::filesystem::exists(folder / "blocker" / "diagnostics"));
}

}  // namespace
