/*
 * Loads the tutorial scenario and keeps the player's progress as one line of text. A scenario is
 * parsed into a local value and handed over only when its format, chapters and final validation
 * all pass, so a failed load leaves the caller's definition as it was. Loading progress has no
 * failure result: an unusable file gives a default Progress, and older versions are adapted to the
 * current chapters. Saving first loads the stored progress to keep its best heights, then writes
 * the newest version. Streams use the classic locale, so the system's number format has no effect
 * on the files.
 */
#include "infra/adapters/tutorial_store_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <istream>
#include <locale>
#include <sstream>
#include <system_error>
#include <vector>

#include "application/i18n.h"
#include "application/tutorial/checks.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/client_config_directory.h"
#include "infra/files/unreadable_file.h"
#include "infra/files/data_folders.h"

namespace infra::adapters {
namespace {

using application::tutorial::Chapter;
using application::tutorial::Definition;
using application::tutorial::Progress;

constexpr uintmax_t kMaxScenarioBytes = 65536;
// Far above the longest progress line; a larger file is not a progress file.
constexpr uint64_t kMaxProgressBytes = 4096;
constexpr int kScenarioVersion = 4;
constexpr const char* kScenarioWord = "ZMTUTORIAL";
constexpr const char* kProgressWord = "ZMTUTORIAL_PROGRESS";
// Versions 2 to 5 can be read, but only 5 is written. Best heights are read from version 5 alone.
constexpr unsigned kOldestProgressVersion = 2;
constexpr unsigned kProgressVersion = 5;
// These caps are checked before the values are narrowed: objectives go into 16 bits, the others
// into 8, so a larger cap needs a wider field.
constexpr unsigned long kMaxStoredObjectives = 2047;
constexpr unsigned long kMaxStoredEquipment = 7;
constexpr unsigned long kMaxKind = 4;
constexpr unsigned long kMaxStoredRepetitions = 64;
constexpr unsigned long kMaxGateFlags = 255;
constexpr unsigned kLastChapter = application::tutorial::kChapterCount - 1;

// Returns false so that a caller can set the translated message and leave in one statement.
bool Fail(std::string& error, const char* message) {
    error = application::client::i18n::Translate(message);
    return false;
}

// A quoted text runs to the next unescaped quote, a backslash taking the next
// character as it is; anything else is one white-space-delimited word.
bool ReadText(std::istream& in, std::string& out) {
    in >> std::ws;
    // An empty text has to be written as two quotes, since an unquoted read skips white space and
    // would take the next value instead.
    if (in.peek() != '"') {
        return static_cast<bool>(in >> out);
    }
    in.get();
    out.clear();
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            // A text without its closing quote fails the stream, which makes the reads after it
            // fail too; callers can therefore check the stream once at the end.
            in.setstate(std::ios::failbit);
            return false;
        }
        if (c == '"') return true;
        // There are no special escapes: a backslash before n gives the letter n, not a line break.
        if (c == '\\') {
            const int escaped = in.get();
            if (escaped == std::char_traits<char>::eof()) {
                in.setstate(std::ios::failbit);
                return false;
            }
            out.push_back(static_cast<char>(escaped));
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
}

void ReadVec(std::istream& in, core::Vec2& v) { in >> v.x >> v.y; }
void ReadBox(std::istream& in, core::MapBounds& b) { in >> b.minX >> b.minY >> b.maxX >> b.maxY; }

// The 40 values of one chapter block, in file order.
bool ReadChapter(std::istream& in, Chapter& c) {
    // Single results are not checked here because a failed stream stays failed until the test
    // below. The order is the file format, so moving a read shifts each value after it.
    ReadText(in, c.title);
    ReadText(in, c.text);
    ReadText(in, c.secondaryText);
    ReadVec(in, c.checkpoint);
    ReadBox(in, c.zoneA);
    ReadBox(in, c.zoneB);
    ReadVec(in, c.target);
    // Numbers are read wide and narrowed later: reading straight into a uint8_t would take one
    // character instead of a number.
    unsigned long objectives = 0;
    in >> objectives;
    ReadVec(in, c.entrance);
    ReadVec(in, c.exit);
    ReadVec(in, c.equipmentPosition);
    ReadVec(in, c.auxPoint);
    unsigned long pickup = 0, kind = 0, start = 0, repetitions = 0, gate = 0;
    in >> pickup >> kind >> start >> repetitions >> gate;
    in >> c.duration >> c.rangeLow >> c.rangeHigh;
    ReadBox(in, c.region);
    ReadBox(in, c.arena);
    // A negative number such as -1 wraps to a huge unsigned value when read, so these upper limits
    // reject it as well.
    if (!in || objectives > kMaxStoredObjectives || pickup > kMaxStoredEquipment || start > kMaxStoredEquipment ||
        kind > kMaxKind || repetitions > kMaxStoredRepetitions || gate > kMaxGateFlags) {
        return false;
    }
    c.objectives = static_cast<uint16_t>(objectives);
    c.equipmentPickup = static_cast<uint8_t>(pickup);
    c.kind = static_cast<uint8_t>(kind);
    c.startEquipment = static_cast<uint8_t>(start);
    c.repetitions = static_cast<uint8_t>(repetitions);
    c.gateFlags = static_cast<uint8_t>(gate);
    return true;
}

bool ValidHeight(float h) { return std::isfinite(h) && h >= 0.0f && h <= application::tutorial::kMaxRecordedHeight; }

bool ValidProgress(const Progress& p) {
    if (p.chapter > kLastChapter) return false;
    if (p.completed > application::tutorial::kChapterMask || p.skipped > application::tutorial::kChapterMask) {
        return false;
    }
    // A chapter is either completed or skipped, not both: completed 5 and skipped 4 share the bit
    // of value 4 and are rejected.
    if ((p.completed & p.skipped) != 0) return false;
    for (float h : p.bestHeights) {
        if (!ValidHeight(h)) return false;
    }
    return true;
}

// The default float notation with 9 significant digits, in the C locale.
std::string FormatHeight(float h) {
    // Nine significant digits are enough for a float to come back exactly, so repeated loading and
    // saving does not shift a height.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);
    out << h;
    return out.str();
}

}  // namespace

TutorialStoreAdapter::TutorialStoreAdapter(std::filesystem::path scenarioPath, std::filesystem::path progressPath)
    : scenarioPath_(std::move(scenarioPath)), progressPath_(std::move(progressPath)) {
    // An empty path selects the default file in the client's configuration directory.
    if (progressPath_.empty()) progressPath_ = ClientConfigDirectory() / "tutorial.progress";
}

bool TutorialStoreAdapter::LoadDefinition(Definition& out, std::string& error) const {
    std::vector<uint8_t> bytes;
    // The scenario is shipped data: read where the data search finds it,
    // which need not be the working folder.
    const FileReadStatus status = ReadFileBounded(DataPath(scenarioPath_), kMaxScenarioBytes, bytes);
    // An empty file passes here and fails the format check below, so it gets that message rather
    // than the one about a missing file.
    if (status != FileReadStatus::Ok && status != FileReadStatus::Empty) {
        return Fail(error, "The tutorial scenario is missing or too large.");
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    in.imbue(std::locale::classic());
    Definition read;
    std::string word;
    int version = 0;
    in >> word >> version;
    ReadText(in, read.mapPath);
    if (!in || word != kScenarioWord || version != kScenarioVersion) {
        return Fail(error, "The tutorial scenario has an invalid format.");
    }
    // The number of chapters is fixed by the definition: a file with fewer fails in this loop, one
    // with more is caught as extra data after it.
    for (Chapter& chapter : read.chapters) {
        if (!ReadChapter(in, chapter)) return Fail(error, "The tutorial chapter is incomplete.");
    }
    in >> std::ws;
    std::string checkError;
    const bool atEnd = in.peek() == std::char_traits<char>::eof();
    // Extra data skips the validation and leaves checkError empty, which selects the general
    // message; otherwise the validator's own text is passed on.
    if (!atEnd || !application::tutorial::ValidateDefinition(read, checkError)) {
        if (checkError.empty()) return Fail(error, "Unexpected data in the tutorial scenario.");
        error = std::move(checkError);
        return false;
    }
    out = std::move(read);
    return true;
}

Progress TutorialStoreAdapter::LoadProgress() const {
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(progressPath_, kMaxProgressBytes, bytes);
    // An empty file is not accepted here, unlike in LoadDefinition. It is reported only when
    // ReadFailureReason gives a reason.
    if (status != FileReadStatus::Ok) {
        const std::string reason = ReadFailureReason(progressPath_, status);
        if (!reason.empty()) ReportUnreadableFile(progressPath_, reason);
        return {};
    }
    // The course starts over from its beginning; the log says which file failed.
    const auto damaged = [&](const char* reason) {
        ReportUnreadableFile(progressPath_, reason);
        return Progress{};
    };
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    in.imbue(std::locale::classic());
    std::string word;
    unsigned version = 0;
    unsigned long completed = 0, skipped = 0, chapter = 0;
    in >> word >> version >> completed >> skipped >> chapter;
    if (!in || word != kProgressWord) return damaged("it is not a tutorial progress file");
    if (version < kOldestProgressVersion || version > kProgressVersion) return damaged("its version is not known");
    // Checked on the wide values, before the casts at the end could cut off high bits and make a
    // bad number look valid.
    if (completed > application::tutorial::kChapterMask || skipped > application::tutorial::kChapterMask ||
        chapter > kLastChapter || (completed & skipped) != 0) {
        return damaged("its chapters are out of range");
    }
    Progress p;
    if (version == kProgressVersion) {
        for (float& h : p.bestHeights) {
            in >> h;
            if (!in || !ValidHeight(h)) return damaged("its best heights cannot be read");
        }
    }
    in >> std::ws;
    if (in.peek() != std::char_traits<char>::eof()) return damaged("something follows its last value");

    // The union tells which chapters the player has been through either way. In version 3, with
    // four chapters, completed 7 and skipped 8 give 15, so the course resumes at chapter 4, the
    // first one that version did not have. Versions 4 and 5 keep their chapter as stored.
    const unsigned long covered = completed | skipped;
    if (version == 2) {
        // A course of two chapters: having been through both resumes after them.
        if (completed > 3 || skipped > 3 || chapter > 1) return damaged("its chapters are out of range");
        if (covered == 3) chapter = 2;
    } else if (version == 3) {
        if (completed > 15 || skipped > 15 || chapter > 3) return damaged("its chapters are out of range");
        if (covered == 15) chapter = 4;
    }
    p.completed = static_cast<uint16_t>(completed);
    p.skipped = static_cast<uint16_t>(skipped);
    p.chapter = static_cast<uint8_t>(chapter);
    return p;
}

bool TutorialStoreAdapter::SaveProgress(const Progress& progress) const {
    // Refuses values LoadProgress would reject, before the disk is touched.
    if (!ValidProgress(progress)) return false;
    // Only the heights of the stored progress are used; chapter, completed and skipped come from
    // the caller and may go back. If the old file is unusable, its heights are the defaults.
    const Progress stored = LoadProgress();

    std::ostringstream line;
    line.imbue(std::locale::classic());
    // The chapter is widened to unsigned because a stream prints a uint8_t as a character.
    line << kProgressWord << ' ' << kProgressVersion << ' ' << progress.completed << ' ' << progress.skipped << ' '
         << unsigned{progress.chapter};
    for (size_t i = 0; i < progress.bestHeights.size(); ++i) {
        // Recorded heights never go down through the store.
        line << ' ' << FormatHeight(std::max(progress.bestHeights[i], stored.bestHeights[i]));
    }
    line << '\n';

    const std::filesystem::path parent = progressPath_.parent_path();
    // A bare file name has no parent, and creating a directory from an empty path would fail. A
    // directory that already exists is no error.
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return false;
    }
    const std::string text = line.str();
    // The project's one atomic write: it also removes its temporary file when the write fails.
    return infra::WriteFileAtomically(progressPath_, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace infra::adapters
