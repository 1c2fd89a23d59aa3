#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace infra::adapters {

// The environment variable that carries a local session's id: a command line
// is readable by every local user, and the id grants host rights.
inline constexpr const char* kSessionIdVariable = "ZELMORAN_SESSION_ID";

// The id of a local session whose argument is "-": the variable's value when
// it is exactly 32 bytes, else nothing.
std::optional<std::string> SessionIdFromEnvironment();

// Writes "<id> <port>\n" to the ready path with ".tmp" appended (created 0600,
// never through a symbolic link) and renames it over the ready path.
bool WriteLocalSessionReadyFile(const std::filesystem::path& readyPath, const std::string& sessionId,
                                uint16_t port);

// Under the test clock: the environment variable naming ("fd:N") the write
// end of a pipe on which the server tells its client of each step it ran.
inline constexpr const char* kTestClockStepsVariable = "ZELMORAN_TEST_CLOCK_STEPS";

// The read end of a pipe inherited from the process that started the server,
// named "fd:N"; the writer keeps the other end, and end-of-file (the writer
// closed it or died) asks the server to stop.
class LocalSessionStopPipe {
public:
    LocalSessionStopPipe() = default;
    ~LocalSessionStopPipe();
    LocalSessionStopPipe(const LocalSessionStopPipe&) = delete;
    LocalSessionStopPipe& operator=(const LocalSessionStopPipe&) = delete;

    // False when the name is not "fd:N" or N is not an open pipe.
    bool Open(const std::string& name);
    // Polls without blocking; once end-of-file was seen it stays true.
    bool IsSignalled();
    // Waits up to the time-out for bytes or the end of the pipe, then reads
    // what is there.
    void Await(int timeoutMs);
    // The bytes read since the last call: under the test clock each one allows
    // the server one step.
    uint64_t TakeReceived();

private:
    // Reads what is there, after waiting up to the time-out for anything.
    void Drain(int timeoutMs);

    int fd_ = -1;
    bool signalled_ = false;
    uint64_t received_ = 0;
};

// The server's end of the steps pipe: one byte for each step it ran. A full
// pipe or a client gone costs the byte, never a wait.
class LocalSessionStepReport {
public:
    LocalSessionStepReport() = default;
    ~LocalSessionStepReport();
    LocalSessionStepReport(const LocalSessionStepReport&) = delete;
    LocalSessionStepReport& operator=(const LocalSessionStepReport&) = delete;

    // False when the name is not "fd:N" or N is not an inherited pipe open for writing.
    bool Open(const std::string& name);
    void StepRun();

private:
    int fd_ = -1;
};

}  // namespace infra::adapters
