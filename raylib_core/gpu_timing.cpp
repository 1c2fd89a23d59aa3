// GPU time of each frame from OpenGL timer queries, without ever waiting for
// the GPU: a ring of 8 queries lets results arrive up to 8 frames late, and
// a result is read only once the driver says it is available. Under a native
// back end the loader's query entry points are replaced by shims over the
// table's timer slots, so the same code measures the device's frames.
#include "raylib_core/internal.h"

#include <glad/gl.h>

namespace {

// Most queries that can wait for a result at once; with all eight unread, a further frame is
// dropped instead of overwriting one.
constexpr int kRing = 8;
constexpr int kHistory = 64;

// One slot of the ring. The GL name in it is reused, while the frame and both epochs are stamped
// at each begin, so a late result can be matched with the settings it was started under.
struct GpuQuery {
    unsigned int id = 0;
    unsigned long long frame = 0;
    unsigned long long epoch = 0;
    unsigned long long historyEpoch = 0;  // 0: begun while the history was off
};

GpuQuery zelmoranGpuQueries[kRing];
// The slot whose query is open, -1 for none. It sits at (head + pending) % kRing and joins the
// pending count only when it ends. Collecting moves head up and pending down by one, so the slot
// holds: head 6 with pending 3 gives slot 1, and so does head 7 with pending 2.
int zelmoranGpuActive = -1;
int zelmoranGpuHead = 0;
int zelmoranGpuPending = 0;
int zelmoranGpuEnabled = 0;
int zelmoranGpuArmed = 0;
unsigned long long zelmoranGpuFrame = 0;
// Raised when timing is switched on or off; a result stamped with an older value is consumed but
// not published.
unsigned long long zelmoranGpuEpoch = 0;
int zelmoranGpuSampleAvailable = 0;
unsigned long long zelmoranGpuSampleNs = 0;
unsigned long long zelmoranGpuSampleFrame = 0;
unsigned long long zelmoranGpuDropped = 0;
int zelmoranGpuInitialized = 0;
int zelmoranGpuSupported = 0;
int zelmoranGpuDisableQueries = 0;
int zelmoranGpuFlushSubmission = 0;

ZelmoranGpuTimingEntry zelmoranGpuHistory[kHistory];
int zelmoranGpuHistoryHead = 0;
int zelmoranGpuHistoryCount = 0;
int zelmoranGpuHistoryEnabled = 0;
unsigned long long zelmoranGpuHistoryEpoch = 0;
unsigned long long zelmoranGpuHistoryOverflow = 0;

// Native query ids run from 1 to 63 and are never handed out twice.
constexpr unsigned int kNativeQueryLimit = 63;
int zelmoranNativeQueryNext = 0;
unsigned int zelmoranNativeQueryActive = 0;
// Indexed by query id, so slot 0 belongs to no query.
unsigned char zelmoranNativeQueryReady[64] = {};
unsigned long long zelmoranNativeQueryNs[64] = {};

void ClearSample() {
    zelmoranGpuSampleAvailable = 0;
    zelmoranGpuSampleNs = 0;
    zelmoranGpuSampleFrame = 0;
}

// Marks itself done before checking anything, so a context without timers is probed once and not
// every frame; only a shutdown lets it run again.
void SetUpQueries() {
    zelmoranGpuInitialized = 1;
    if (!GLAD_GL_VERSION_3_3 && !GLAD_GL_ARB_timer_query) return;
    if (glGenQueries == nullptr || glDeleteQueries == nullptr || glBeginQuery == nullptr || glEndQuery == nullptr ||
        glGetQueryiv == nullptr || glGetQueryObjectuiv == nullptr || glGetQueryObjectui64v == nullptr) {
        return;
    }
    GLint bits = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_QUERY_COUNTER_BITS, &bits);
    // A driver may accept timer queries and still report a counter of 0 bits, which means it
    // cannot measure elapsed time.
    if (bits <= 0) return;
    GLuint ids[kRing] = {};
    glGenQueries(kRing, ids);
    bool all = true;
    for (GLuint id : ids) all = all && id != 0;
    if (!all) {
        // The ring is all or nothing: with a name missing, the ones that were made are given back
        // and timing stays unsupported.
        for (GLuint id : ids) {
            if (id != 0) glDeleteQueries(1, &id);
        }
        return;
    }
    for (int i = 0; i < kRing; i++) zelmoranGpuQueries[i].id = ids[i];
    zelmoranGpuSupported = 1;
}

// Takes finished queries off the head of the ring, oldest first, and returns how many. The last
// one taken of the current epoch becomes the sample.
int CollectResults() {
    int collected = 0;
    for (int polled = 0; polled < kRing && zelmoranGpuPending > 0; polled++) {
        GpuQuery &query = zelmoranGpuQueries[zelmoranGpuHead];
        GLuint available = 0;
        glGetQueryObjectuiv(query.id, GL_QUERY_RESULT_AVAILABLE, &available);
        // Results complete in order: the first one not ready ends the poll.
        if (available == 0) break;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(query.id, GL_QUERY_RESULT, &nanoseconds);
        if (query.epoch == zelmoranGpuEpoch) {
            zelmoranGpuSampleAvailable = 1;
            zelmoranGpuSampleNs = nanoseconds;
            zelmoranGpuSampleFrame = query.frame;
            if (zelmoranGpuHistoryEnabled && query.historyEpoch == zelmoranGpuHistoryEpoch) {
                // A full history keeps its old entries and counts the new one as lost. Otherwise
                // the entry goes behind the last: head 60 with 10 held writes slot 70 % 64 = 6.
                if (zelmoranGpuHistoryCount == kHistory) {
                    zelmoranGpuHistoryOverflow++;
                } else {
                    zelmoranGpuHistory[(zelmoranGpuHistoryHead + zelmoranGpuHistoryCount) % kHistory] = {query.frame,
                                                                                                         nanoseconds};
                    zelmoranGpuHistoryCount++;
                }
            }
        }
        // A stale result frees its slot too, or the ring would fill up after a switch.
        zelmoranGpuPending--;
        zelmoranGpuHead = (zelmoranGpuHead + 1) % kRing;
        collected++;
    }
    return collected;
}

// The table reports finished timers by id in its own order, so everything it has is filed here,
// whichever query was asked about.
void DrainNativeTimers() {
    unsigned long long id = 0, nanoseconds = 0;
    while (zelmoranNative->PollTimer(&id, &nanoseconds)) {
        // Id 0 names no query, so nothing is marked for it.
        if (id == 0 || id > kNativeQueryLimit) continue;
        zelmoranNativeQueryReady[id] = 1;
        zelmoranNativeQueryNs[id] = nanoseconds;
    }
}

void GLAD_API_PTR zelmoranNativeGenQueries(GLsizei n, GLuint *ids) {
    for (GLsizei i = 0; i < n; i++) {
        // Once the ids run out the rest are 0, which makes SetUpQueries give up on timing.
        if (zelmoranNativeQueryNext < (int)kNativeQueryLimit) ids[i] = (GLuint)++zelmoranNativeQueryNext;
        else ids[i] = 0;
    }
}

void GLAD_API_PTR zelmoranNativeDeleteQueries(GLsizei, const GLuint *) {}

void GLAD_API_PTR zelmoranNativeBeginQuery(GLenum, GLuint id) {
    if (id < 1 || id > kNativeQueryLimit) return;
    // Clears the mark of the id's previous use, so an old duration cannot pass for the new one.
    zelmoranNativeQueryReady[id] = 0;
    if (zelmoranNative->BeginTimer(id)) {
        zelmoranNativeQueryActive = id;
    } else {
        // A timer that cannot begin measures the frame as 0 ns.
        zelmoranNativeQueryReady[id] = 1;
        zelmoranNativeQueryNs[id] = 0;
    }
}

void GLAD_API_PTR zelmoranNativeEndQuery(GLenum) {
    // No timer is running when the begin was refused, so there is none to end.
    if (zelmoranNativeQueryActive != 0) zelmoranNative->EndTimer();
    zelmoranNativeQueryActive = 0;
}

void GLAD_API_PTR zelmoranNativeGetQueryiv(GLenum, GLenum parameter, GLint *value) {
    if (parameter == GL_QUERY_COUNTER_BITS) *value = zelmoranNative->TimersSupported() ? 64 : 0;
    else if (parameter == GL_CURRENT_QUERY) *value = (GLint)zelmoranNativeQueryActive;
    else *value = 0;
}

void GLAD_API_PTR zelmoranNativeGetQueryObjectuiv(GLuint id, GLenum parameter, GLuint *value) {
    if (id > kNativeQueryLimit) {
        *value = 0;
        return;
    }
    // Polls the table only while this id has no result; a result already filed is answered from
    // the arrays.
    if (!zelmoranNativeQueryReady[id]) DrainNativeTimers();
    if (parameter == GL_QUERY_RESULT_AVAILABLE) *value = zelmoranNativeQueryReady[id];
    else *value = (GLuint)(zelmoranNativeQueryNs[id] & 0xffffffffu);
}

void GLAD_API_PTR zelmoranNativeGetQueryObjectui64v(GLuint id, GLenum, GLuint64 *value) {
    if (id > kNativeQueryLimit) {
        *value = 0;
        return;
    }
    if (!zelmoranNativeQueryReady[id]) DrainNativeTimers();
    *value = zelmoranNativeQueryNs[id];
    // The result counts as taken: the id reads as unavailable until a timer for it finishes again.
    zelmoranNativeQueryReady[id] = 0;
}

void GLAD_API_PTR zelmoranNativeFlush(void) {}

}  // namespace

extern "C" {

// Both version flags are raised because SetUpQueries checks them before the entry points. It has
// to run before the first timed frame, since that setup is not repeated.
void zelmoranInstallNativeQueryShims(void) {
    GLAD_GL_VERSION_3_3 = 1;
    GLAD_GL_ARB_timer_query = 1;
    glad_glGenQueries = zelmoranNativeGenQueries;
    glad_glDeleteQueries = zelmoranNativeDeleteQueries;
    glad_glGetQueryiv = zelmoranNativeGetQueryiv;
    glad_glBeginQuery = zelmoranNativeBeginQuery;
    glad_glEndQuery = zelmoranNativeEndQuery;
    glad_glGetQueryObjectuiv = zelmoranNativeGetQueryObjectuiv;
    glad_glGetQueryObjectui64v = zelmoranNativeGetQueryObjectui64v;
    glad_glFlush = zelmoranNativeFlush;
}

// Arms timing for one frame and records its number. Turning timing on or off starts a new epoch
// and clears the sample, so a reader never sees a duration from before the switch.
void ZelmoranPrepareGpuTimingFrame(unsigned long long frame, int enable) {
    const int effective = (enable && !zelmoranGpuDisableQueries) ? 1 : 0;
    if (effective != zelmoranGpuEnabled) {
        zelmoranGpuEpoch++;
        ClearSample();
    }
    zelmoranGpuEnabled = effective;
    zelmoranGpuArmed = effective;
    zelmoranGpuFrame = frame;
}

void ZelmoranConfigureGpuTimingDiagnostics(int disableQueries, int flushSubmission) {
    zelmoranGpuDisableQueries = disableQueries ? 1 : 0;
    zelmoranGpuFlushSubmission = flushSubmission ? 1 : 0;
    if (zelmoranGpuDisableQueries) zelmoranGpuArmed = 0;
}

// Opens the query for the armed frame. Arming is used up first, so a second call in the same frame
// does nothing, even when the first could not start a query.
void ZelmoranGpuTimingBegin(void) {
    if (!zelmoranGpuArmed) return;
    zelmoranGpuArmed = 0;
    if (zelmoranGpuActive >= 0) {
        zelmoranGpuDropped++;
        return;
    }
    if (!zelmoranGpuInitialized) SetUpQueries();
    if (!zelmoranGpuSupported) return;
    // Makes room before the ring is tested for being full.
    CollectResults();
    if (zelmoranGpuPending == kRing) {
        zelmoranGpuDropped++;
        return;
    }
    GLint current = 0;
    // GL allows one open GL_TIME_ELAPSED query at a time; beginning another would be an error, and
    // the matching end would close somebody else's.
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &current);
    if (current != 0) {
        zelmoranGpuDropped++;
        return;
    }
    const int index = (zelmoranGpuHead + zelmoranGpuPending) % kRing;
    GpuQuery &query = zelmoranGpuQueries[index];
    zelmoranGpuActive = index;
    query.frame = zelmoranGpuFrame;
    query.epoch = zelmoranGpuEpoch;
    // Enabling the history raises its epoch to at least 1, so 0 never matches a running one.
    query.historyEpoch = zelmoranGpuHistoryEnabled ? zelmoranGpuHistoryEpoch : 0;
    glBeginQuery(GL_TIME_ELAPSED, query.id);
}

// Without an open query this does nothing, so it may follow a begin that dropped its frame.
void ZelmoranGpuTimingEnd(void) {
    if (zelmoranGpuActive < 0) return;
    glEndQuery(GL_TIME_ELAPSED);
    if (zelmoranGpuFlushSubmission) glFlush();
    zelmoranGpuPending++;
    zelmoranGpuActive = -1;
}

int ZelmoranPollGpuTiming(void) { return zelmoranGpuSupported ? CollectResults() : 0; }

// Fills exactly six values: supported, sample available, its nanoseconds, its frame, queries
// outstanding with the open one included, and frames dropped.
int ZelmoranReadGpuTiming(unsigned long long *values, int count) {
    if (values == nullptr || count != 6) return 0;
    values[0] = (unsigned long long)zelmoranGpuSupported;
    values[1] = (unsigned long long)zelmoranGpuSampleAvailable;
    values[2] = zelmoranGpuSampleAvailable ? zelmoranGpuSampleNs : 0;
    values[3] = zelmoranGpuSampleAvailable ? zelmoranGpuSampleFrame : 0;
    values[4] = (unsigned long long)zelmoranGpuPending + (zelmoranGpuActive >= 0 ? 1u : 0u);
    values[5] = zelmoranGpuDropped;
    return 1;
}

// Empties the history on every call, even when it was already on; queries still in flight carry
// the old epoch and stay out of the new one.
void ZelmoranEnableGpuTimingHistory(int enable) {
    zelmoranGpuHistoryEpoch++;
    zelmoranGpuHistoryHead = 0;
    zelmoranGpuHistoryCount = 0;
    zelmoranGpuHistoryOverflow = 0;
    zelmoranGpuHistoryEnabled = enable ? 1 : 0;
}

// Hands entries out oldest first and removes them, so each is read once; what exceeds `capacity`
// waits for the next call.
int ZelmoranReadGpuTimingHistory(ZelmoranGpuTimingEntry *entries, int capacity) {
    if (entries == nullptr || capacity <= 0 || !zelmoranGpuHistoryEnabled) return 0;
    int taken = 0;
    while (taken < capacity && zelmoranGpuHistoryCount > 0) {
        entries[taken++] = zelmoranGpuHistory[zelmoranGpuHistoryHead];
        zelmoranGpuHistoryHead = (zelmoranGpuHistoryHead + 1) % kHistory;
        zelmoranGpuHistoryCount--;
    }
    return taken;
}

unsigned long long ZelmoranReadGpuTimingHistoryOverflow(void) { return zelmoranGpuHistoryOverflow; }

void ZelmoranGpuTimingShutdown(void) {
    // An open query is ended before its name is deleted.
    ZelmoranGpuTimingEnd();
    for (GpuQuery &query : zelmoranGpuQueries) {
        if (query.id != 0 && glDeleteQueries != nullptr) glDeleteQueries(1, &query.id);
        query = GpuQuery{};
    }
    zelmoranGpuSupported = 0;
    zelmoranGpuInitialized = 0;
    zelmoranGpuPending = 0;
    zelmoranGpuHead = 0;
    zelmoranGpuActive = -1;
    ClearSample();
    zelmoranGpuArmed = 0;
    zelmoranGpuEnabled = 0;
    zelmoranGpuDisableQueries = 0;
    zelmoranGpuFlushSubmission = 0;
    zelmoranGpuDropped = 0;
    zelmoranGpuEpoch = 0;
    zelmoranGpuFrame = 0;
    zelmoranGpuHistoryEnabled = 0;
    zelmoranGpuHistoryHead = 0;
    zelmoranGpuHistoryCount = 0;
    zelmoranGpuHistoryEpoch = 0;
    zelmoranGpuHistoryOverflow = 0;
}

}  // extern "C"
