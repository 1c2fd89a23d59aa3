// Logging, memory and file helpers.
#include "raylib_core/raylib.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Messages with a level below this are dropped before the callback or stdout sees them.
int logTypeLevel = LOG_INFO;
// While set, it takes over the output entirely: nothing goes to stdout.
TraceLogCallback traceLog = nullptr;

// Bounds the prefix, the unexpanded format text and the newline together; the arguments are
// expanded later by vprintf and do not count against it.
constexpr int kMaxTraceLogMsgLength = 256;
constexpr int kMaxFilepathLength = 4096;

const char *LevelPrefix(int level) {
    switch (level) {
    case LOG_TRACE: return "TRACE: ";
    case LOG_DEBUG: return "DEBUG: ";
    case LOG_INFO: return "INFO: ";
    case LOG_WARNING: return "WARNING: ";
    case LOG_ERROR: return "ERROR: ";
    case LOG_FATAL: return "FATAL: ";
    default: return "";
    }
}

// Several path helpers return a static buffer, as callers expect; each has its own.
thread_local char dirPathBuffer[kMaxFilepathLength];
thread_local char prevDirPathBuffer[kMaxFilepathLength];
thread_local char fileNameNoExtBuffer[kMaxFilepathLength];
thread_local char workingDirBuffer[kMaxFilepathLength];
thread_local char appDirBuffer[kMaxFilepathLength];

// Finds the last character of s that is in charset, or null when there is none. With "a/b\c" and
// both slashes as the set, the matches are at offsets 1 and 3, and the pointer to offset 3 is
// returned.
const char *StrPrBrk(const char *s, const char *charset) {
    const char *latestMatch = nullptr;
    // The s++ steps past each match; without it strpbrk would find the same character forever.
    for (; s = strpbrk(s, charset), s != nullptr; latestMatch = s++) {}
    return latestMatch;
}

}  // namespace

extern "C" {

const char *ZelmoranLogLevelPrefix(int logLevel) { return LevelPrefix(logLevel); }
void SetTraceLogLevel(int logLevel) { logTypeLevel = logLevel; }
void SetTraceLogCallback(TraceLogCallback callback) { traceLog = callback; }

// The level filter comes first, then the callback if one is set, else stdout. Each of the three
// ways out checks for LOG_FATAL itself, so a new return path needs that check too.
void TraceLog(int logLevel, const char *text, ...) {
    if (logLevel < logTypeLevel) {
        if (logLevel == LOG_FATAL) exit(EXIT_FAILURE);
        return;
    }
    va_list args;
    va_start(args, text);
    if (traceLog != nullptr) {
        // The callback gets the bare format text, with no prefix or newline, and the arguments
        // still unexpanded.
        traceLog(logLevel, text, args);
        va_end(args);
        if (logLevel == LOG_FATAL) exit(EXIT_FAILURE);
        return;
    }
    char buffer[kMaxTraceLogMsgLength] = {};
    snprintf(buffer, sizeof(buffer), "%s", LevelPrefix(logLevel));
    size_t used = strlen(buffer);
    // Copied through "%s" so that the conversions in text survive for vprintf: a warning "[%s]
    // gone" becomes the format "WARNING: [%s] gone" plus a newline.
    snprintf(buffer + used, sizeof(buffer) - used, "%s\n", text);
    vprintf(buffer, args);
    // Stdout to a pipe or file is block buffered, so without the flush the last lines would be
    // lost if the process were killed.
    fflush(stdout);
    va_end(args);
    // A fatal message ends the process with failure status, whatever the level filter.
    if (logLevel == LOG_FATAL) exit(EXIT_FAILURE);
}

void *MemAlloc(unsigned int size) { return RL_CALLOC(size, 1); }
// Bytes gained by growing a block are not zeroed, unlike those from MemAlloc.
void *MemRealloc(void *ptr, unsigned int size) { return RL_REALLOC(ptr, size); }
void MemFree(void *ptr) { RL_FREE(ptr); }

// The caller owns the returned buffer and releases it with UnloadFileData. dataSize must not be
// null; it stays 0 whenever null is returned.
unsigned char *LoadFileData(const char *fileName, int *dataSize) {
    unsigned char *data = nullptr;
    *dataSize = 0;
    if (fileName == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: File name provided is not valid");
        return nullptr;
    }
    FILE *file = fopen(fileName, "rb");
    if (file == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to open file", fileName);
        return nullptr;
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    // ftell gives -1 on failure, and a size above INT_MAX would not fit dataSize. An empty file is
    // refused here too, so it returns null with a warning.
    if (size > 0 && size <= INT_MAX) {
        data = (unsigned char *)RL_MALLOC((size_t)size);
        size_t count = fread(data, 1, (size_t)size, file);
        *dataSize = (int)count;
        // A short read still returns the buffer, so dataSize, not the file's length, says how many
        // bytes are valid.
        if ((long)count != size) TraceLog(LOG_WARNING, "FILEIO: [%s] File partially loaded (%i bytes out of %i)", fileName, (int)count, (int)size);
        else TraceLog(LOG_INFO, "FILEIO: [%s] File loaded successfully", fileName);
    } else {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to read file", fileName);
    }
    fclose(file);
    return data;
}

void UnloadFileData(unsigned char *data) { RL_FREE(data); }

// Opening with "wb" empties an existing file at once, so its old content is gone even when the
// write then fails.
bool SaveFileData(const char *fileName, void *data, int dataSize) {
    if (fileName == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: File name provided is not valid");
        return false;
    }
    FILE *file = fopen(fileName, "wb");
    if (file == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to open file", fileName);
        return false;
    }
    size_t count = fwrite(data, 1, (size_t)dataSize, file);
    bool ok = (int)count == dataSize;
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
    // fwrite reported every byte taken.
    if (fclose(file) != 0) ok = false;
    if (!ok) TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to write file", fileName);
    else TraceLog(LOG_INFO, "FILEIO: [%s] File saved successfully", fileName);
    return ok;
}

// Unlike LoadFileData, an empty file loads as an empty string; null means it could not be opened
// or measured.
char *LoadFileText(const char *fileName) {
    if (fileName == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: File name provided is not valid");
        return nullptr;
    }
    FILE *file = fopen(fileName, "rt");
    if (file == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to open text file", fileName);
        return nullptr;
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char *text = nullptr;
    if (size >= 0) {
        text = (char *)RL_MALLOC((size_t)size + 1);
        size_t count = fread(text, 1, (size_t)size, file);
        // Terminated at the bytes read, not at size, so a short read leaves no uninitialised bytes
        // inside the string.
        text[count] = '\0';
        TraceLog(LOG_INFO, "FILEIO: [%s] Text file loaded successfully", fileName);
    }
    fclose(file);
    return text;
}

void UnloadFileText(char *text) { RL_FREE(text); }

bool SaveFileText(const char *fileName, char *text) {
    if (text == nullptr) return false;
    // The terminator is not written; LoadFileText adds it back when reading.
    return SaveFileData(fileName, text, (int)strlen(text));
}

// True for directories as well; IsPathFile accepts regular files only.
bool FileExists(const char *fileName) { return fileName != nullptr && access(fileName, F_OK) != -1; }

bool DirectoryExists(const char *dirPath) {
    struct stat st;
    return dirPath != nullptr && stat(dirPath, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPathFile(const char *path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A return of 0 means either an empty file or one that cannot be examined.
int GetFileLength(const char *fileName) {
    struct stat st;
    if (fileName == nullptr || stat(fileName, &st) != 0) return 0;
    return (int)st.st_size;
}

long GetFileModTime(const char *fileName) {
    struct stat st;
    if (fileName == nullptr || stat(fileName, &st) != 0) return 0;
    return (long)st.st_mtime;
}

const char *GetFileExtension(const char *fileName) {
    const char *dot = strrchr(fileName, '.');
    // A name that starts with its only dot, such as ".profile", has no extension. Otherwise the
    // result points into fileName and includes the dot: "a.tar.gz" gives ".gz".
    if (dot == nullptr || dot == fileName) return nullptr;
    return dot;
}

bool IsFileExtension(const char *fileName, const char *ext) {
    const char *fileExt = GetFileExtension(fileName);
    if (fileExt == nullptr || ext == nullptr) return false;
    // ext may list several extensions separated by ';', compared without case.
    char buffer[512];
    // strtok writes terminators into the string it splits, so it works on a copy. Entries need
    // their dot, since fileExt has one: ".png;.jpg" matches "A.PNG".
    snprintf(buffer, sizeof(buffer), "%s", ext);
    for (char *tok = strtok(buffer, ";"); tok != nullptr; tok = strtok(nullptr, ";")) {
        if (strcasecmp(tok, fileExt) == 0) return true;
    }
    return false;
}

// The result points into filePath, so it lives only as long as that string. A path ending in a
// separator gives an empty name.
const char *GetFileName(const char *filePath) {
    if (filePath == nullptr) return nullptr;
    const char *fileName = StrPrBrk(filePath, "\\/");
    return fileName ? fileName + 1 : filePath;
}

// The result is overwritten by the next call on the same thread. "a/b.tar.gz" gives "b.tar", and
// null gives an empty string.
const char *GetFileNameWithoutExt(const char *filePath) {
    memset(fileNameNoExtBuffer, 0, sizeof(fileNameNoExtBuffer));
    if (filePath == nullptr) return fileNameNoExtBuffer;
    snprintf(fileNameNoExtBuffer, sizeof(fileNameNoExtBuffer), "%s", GetFileName(filePath));
    char *dot = strrchr(fileNameNoExtBuffer, '.');
    if (dot != nullptr && dot != fileNameNoExtBuffer) *dot = '\0';
    return fileNameNoExtBuffer;
}

// "a/b/c" gives "a/b", a bare name gives ".", and null gives an empty string.
const char *GetDirectoryPath(const char *filePath) {
    memset(dirPathBuffer, 0, sizeof(dirPathBuffer));
    if (filePath == nullptr) return dirPathBuffer;
    const char *lastSlash = StrPrBrk(filePath, "\\/");
    if (lastSlash == nullptr) {
        dirPathBuffer[0] = '.';
        return dirPathBuffer;
    }
    // The only separator is the root itself, so it is kept: "/file" gives "/", not an empty
    // string.
    if (lastSlash == filePath) {
        dirPathBuffer[0] = filePath[0];
        return dirPathBuffer;
    }
    size_t len = (size_t)(lastSlash - filePath);
    // Leaves the last byte as the zero set by memset, which terminates a cut path.
    if (len >= sizeof(dirPathBuffer)) len = sizeof(dirPathBuffer) - 1;
    memcpy(dirPathBuffer, filePath, len);
    return dirPathBuffer;
}

const char *GetPrevDirectoryPath(const char *dirPath) {
    memset(prevDirPathBuffer, 0, sizeof(prevDirPathBuffer));
    size_t pathLen = strlen(dirPath);
    if (pathLen <= 1) {
        snprintf(prevDirPathBuffer, sizeof(prevDirPathBuffer), "%s", dirPath);
        return prevDirPathBuffer;
    }
    // Stops before index 0, so "/a/b" gives "/a" here, while "/a" falls through to the "/" below.
    for (size_t i = pathLen - 1; i > 0; i--) {
        if (dirPath[i] == '/' || dirPath[i] == '\\') {
            size_t len = i;
            if (len == 0) len = 1;
            if (len >= sizeof(prevDirPathBuffer)) len = sizeof(prevDirPathBuffer) - 1;
            memcpy(prevDirPathBuffer, dirPath, len);
            return prevDirPathBuffer;
        }
    }
    prevDirPathBuffer[0] = '/';
    return prevDirPathBuffer;
}

const char *GetWorkingDirectory(void) {
    memset(workingDirBuffer, 0, sizeof(workingDirBuffer));
    if (getcwd(workingDirBuffer, sizeof(workingDirBuffer) - 1) == nullptr) workingDirBuffer[0] = '\0';
    return workingDirBuffer;
}

const char *GetApplicationDirectory(void) {
    memset(appDirBuffer, 0, sizeof(appDirBuffer));
    // readlink adds no terminator; the reduced size leaves room to write one at len.
    ssize_t len = readlink("/proc/self/exe", appDirBuffer, sizeof(appDirBuffer) - 2);
    if (len <= 0) {
        // Ends in a separator like the normal result, so a file name can be appended either way.
        strcpy(appDirBuffer, "./");
        return appDirBuffer;
    }
    appDirBuffer[len] = '\0';
    char *slash = strrchr(appDirBuffer, '/');
    if (slash != nullptr) slash[1] = '\0';  // keep the trailing separator
    return appDirBuffer;
}

// Creates missing parents too. Returns 0 on success and 1 on failure, the reverse of the bool
// helpers here.
int MakeDirectory(const char *dirPath) {
    if (dirPath == nullptr || dirPath[0] == '\0') return 1;
    if (DirectoryExists(dirPath)) return 0;
    char path[kMaxFilepathLength];
    snprintf(path, sizeof(path), "%s", dirPath);
    size_t len = strlen(path);
    // Starting at 1 keeps a leading "/" from being cut to an empty path; running to len lets the
    // terminator trigger the last part. "a/b/c" tries "a", "a/b", then "a/b/c".
    for (size_t i = 1; i <= len; i++) {
        if (path[i] == '/' || path[i] == '\0') {
            char saved = path[i];
            path[i] = '\0';
            // Existing parts are skipped because mkdir fails on them. Parts made before a failure
            // stay.
            if (!DirectoryExists(path) && mkdir(path, 0777) != 0) return 1;
            path[i] = saved;
        }
    }
    return 0;
}

// The working directory belongs to the whole process, so relative paths on every thread change
// meaning.
bool ChangeDirectory(const char *dir) {
    bool ok = dir != nullptr && chdir(dir) == 0;
    if (!ok) TraceLog(LOG_WARNING, "SYSTEM: Failed to change to directory: %s", dir ? dir : "(null)");
    return ok;
}

bool IsFileNameValid(const char *fileName) {
    if (fileName == nullptr || fileName[0] == '\0') return false;
    size_t len = strlen(fileName);
    if (len > 255) return false;
    for (size_t i = 0; i < len; i++) {
        char c = fileName[i];
        // Without the cast, UTF-8 bytes would be negative where char is signed and be refused as
        // control characters. Both separators are in the set, so this takes a bare name, not a
        // path.
        if ((unsigned char)c < 32 || strchr("<>:\"/\\|?*", c) != nullptr) return false;
    }
    // This also refuses "." and "..".
    if (fileName[len - 1] == ' ' || fileName[len - 1] == '.') return false;
    return true;
}

// Counts the entries in one pass and fills the list in a second. Subdirectories are listed too, in
// readdir's order, unsorted. Release the result with UnloadDirectoryFiles.
FilePathList LoadDirectoryFiles(const char *dirPath) {
    FilePathList files = {};
    DIR *dir = opendir(dirPath);
    if (dir == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: Directory cannot be opened (%s)", dirPath);
        return files;
    }
    unsigned int capacity = 0;
    for (struct dirent *entry; (entry = readdir(dir)) != nullptr;) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) capacity++;
    }
    rewinddir(dir);
    files.capacity = capacity;
    files.paths = (char **)RL_CALLOC(capacity > 0 ? capacity : 1, sizeof(char *));
    // The directory can change between the passes: the bound keeps new entries from overrunning
    // paths, and removed ones leave count below capacity.
    for (struct dirent *entry; (entry = readdir(dir)) != nullptr && files.count < capacity;) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        // One byte for the slash and one for the terminator: "saves" and "a.txt" need 5 + 1 + 5 +
        // 1 = 12.
        size_t need = strlen(dirPath) + 1 + strlen(entry->d_name) + 1;
        files.paths[files.count] = (char *)RL_CALLOC(need, 1);
        snprintf(files.paths[files.count], need, "%s/%s", dirPath, entry->d_name);
        files.count++;
    }
    closedir(dir);
    return files;
}

void UnloadDirectoryFiles(FilePathList files) {
    // Goes by count, not capacity, as only those slots were filled; a list from a failed open has
    // count 0.
    for (unsigned int i = 0; i < files.count; i++) RL_FREE(files.paths[i]);
    RL_FREE(files.paths);
}

}  // extern "C"
