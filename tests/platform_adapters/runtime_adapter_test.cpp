/*
 * Checks which addresses and folders the client runtime adapter passes to the shell, how it
 * derives frame times, and which graphics numbers it accepts. The opener and the clock are lambdas
 * given to the constructor, so no browser starts and no real time passes. A graphics restart is
 * recorded outside the adapter and read back through TakeGraphicsRestart.
 */
#include "infra/client_platform/client_runtime_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "infra/client_platform/client_url_rule.h"
#include "infra/client_platform/shell_target.h"
#include "infra/rhi/graphics_startup.h"

namespace {

namespace fs = std::filesystem;

// A failed conversion fails the test but does not stop it: the caller still gets whatever the
// conversion left in the result.
std::u16string WideText(const std::string& text) {
    std::u16string wide;
    EXPECT_TRUE(infra::adapters::Utf8ToUtf16(text, wide)) << text;
    return wide;
}

struct UrlCase {
    std::string url;
    bool opened;
};

TEST(RuntimeAdapterUrls, OpensTheInvitationAndPagesOfTheTwoOriginsOnly) {
    const infra::adapters::ClientUrlRule rule;
    const std::string site = rule.websiteOrigin;
    // The slash takes one character, hence the - 1: the whole is exactly kLongestOpenedUrl long,
    // and one more 'a' makes 513, which is refused.
    const std::string longest = site + "/" + std::string(infra::adapters::kLongestOpenedUrl - site.size() - 1, 'a');
    // An origin counts only when the text ends there or a slash follows, so a longer host with the
    // same beginning is refused. The invitation link must match whole, neither one character
    // longer nor shorter. In the malformed UTF-8 case, 0xC3 opens a two-byte sequence that 0x28
    // cannot continue.
    const UrlCase cases[] = {
        {site, true},
        {site + "/", true},
        {site + "/game/link?code=AB12", true},
        {rule.playerWebsiteOrigin + "/profile/7", true},
        {rule.invitationLink, true},
        {rule.invitationLink + "x", false},
        {rule.invitationLink.substr(0, rule.invitationLink.size() - 1), false},
        {site + ".evil.example", false},
        {site + "x", false},
        {site + "/a\nb", false},
        {site + "/a\rb", false},
        {longest, true},
        {longest + "a", false},
        {site + "/\xC3\x28", false},
        {"https://elsewhere.example/", false},
        {"", false},
    };
    ASSERT_EQ(longest.size(), 512u);
    for (const UrlCase& c : cases) EXPECT_EQ(infra::adapters::IsAllowedClientUrl(rule, c.url), c.opened) << c.url;

    std::vector<std::u16string> opened;
    infra::adapters::ClientRuntimeAdapter runtime(rule, nullptr, [&](const std::u16string& target, bool show) {
        EXPECT_TRUE(show);
        opened.push_back(target);
        return true;
    });
    // Of these four calls, the file address and the empty folder never reach the opener, which
    // leaves two entries in call order.
    runtime.OpenUrl(site + "/news");
    runtime.OpenUrl("file:///etc/passwd");
    runtime.OpenFolder("");
    runtime.OpenFolder("some/relative");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], WideText(site + "/news"));
    EXPECT_EQ(opened[1], WideText((fs::current_path() / "some/relative").string())) << "folders are made absolute";
}

TEST(RuntimeAdapterClock, FirstFrameAndABackwardClockGiveNoDelta) {
    double now = 100.0;
    infra::adapters::ClientRuntimeAdapter runtime({}, [&] { return now; });
    EXPECT_EQ(runtime.GetDeltaTime(), 0.0f);
    runtime.BeginFrame();
    EXPECT_EQ(runtime.GetDeltaTime(), 0.0f) << "no previous frame";
    now = 100.25;
    runtime.BeginFrame();
    EXPECT_FLOAT_EQ(runtime.GetDeltaTime(), 0.25f);
    // The backward reading still becomes the previous time: 99.5 - 99.0 then gives 0.5.
    now = 99.0;
    runtime.BeginFrame();
    EXPECT_EQ(runtime.GetDeltaTime(), 0.0f) << "backwards";
    now = 99.5;
    runtime.BeginFrame();
    EXPECT_FLOAT_EQ(runtime.GetDeltaTime(), 0.5f);
    now = std::nan("");
    runtime.BeginFrame();
    EXPECT_EQ(runtime.GetDeltaTime(), 0.0f);
    // Had 99.5 been kept across the NaN, this frame would give 1.5.
    now = 101.0;
    runtime.BeginFrame();
    EXPECT_EQ(runtime.GetDeltaTime(), 0.0f) << "a reading that was not finite leaves no valid previous time";
    now = 102.0;
    runtime.BeginFrame();
    EXPECT_FLOAT_EQ(runtime.GetDeltaTime(), 1.0f) << "not capped here";
}

TEST(RuntimeAdapterGraphics, NumbersOutsideTheThreeApisAreRefusedAndOpenGlAlwaysRestarts) {
    infra::adapters::ClientRuntimeAdapter runtime;
    EXPECT_FALSE(runtime.IsGraphicsBackendBuilt(-1));
    EXPECT_FALSE(runtime.IsGraphicsBackendBuilt(3));
    EXPECT_FALSE(runtime.IsGraphicsBackendAvailable(3));
    EXPECT_TRUE(runtime.IsGraphicsBackendBuilt(0));
    EXPECT_TRUE(runtime.IsGraphicsBackendAvailable(0));
    EXPECT_FALSE(runtime.RestartWithGraphicsBackend(-1));
    // Taken before the accepted restart below, so that a request left by -1 would show.
    application::client::GraphicsApi requested{};
    EXPECT_FALSE(infra::TakeGraphicsRestart(requested)) << "a refused restart records nothing";
    EXPECT_TRUE(runtime.RestartWithGraphicsBackend(0));
    EXPECT_TRUE(runtime.ShouldQuit());
    ASSERT_TRUE(infra::TakeGraphicsRestart(requested));
    EXPECT_EQ(requested, application::client::GraphicsApi::OpenGL);
}

}  // namespace
