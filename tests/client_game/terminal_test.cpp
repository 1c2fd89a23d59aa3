// What a start prints on the player's terminal: warnings and errors only,
// the rest of the client's log in "graphics.log"; with ZELMORAN_LOG_LEVEL
// the lines of that level reach the terminal too.

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameTerminal : public ClientWindow {
protected:
    // The terminal's lines that begin with `prefix`, standard output and error both.
    int TerminalLines(const std::string& prefix) {
        int count = 0;
        for (const std::string& text : {ReadText(scratch / "out"), Errors()}) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ClientGameTerminal, TheTerminalShowsWarningsAndTheLogTheRest) {
    const struct {
        const char* what;
        std::vector<std::string> environment;
        bool infoOnTerminal;
    } runs[] = {
        {"as started", {}, false},
        {"asked for info", {"ZELMORAN_LOG_LEVEL=info"}, true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        fs::remove(scratch / "appdata" / "zelmoran" / "graphics.log");
        Launch({}, run.environment);
        ASSERT_TRUE(WaitForHome(std::string("home-") + (run.infoOnTerminal ? "info" : "plain")))
            << "exit " << exitCode << "\n" << Errors();
        EXPECT_EQ(Quit(), 0) << Errors();
        const std::string log = ReadText(scratch / "appdata" / "zelmoran" / "graphics.log");
        // The window library's start is logged at info level on every start.
        EXPECT_NE(log.find("INFO: DISPLAY: Device initialized successfully"), std::string::npos) << log;
        if (run.infoOnTerminal) {
            EXPECT_GT(TerminalLines("INFO: "), 0) << ReadText(scratch / "out");
        } else {
            EXPECT_EQ(TerminalLines("INFO: "), 0) << ReadText(scratch / "out");
        }
    }
}

}  // namespace
}  // namespace zm_client_test
