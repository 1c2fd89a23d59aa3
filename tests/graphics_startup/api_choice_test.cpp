// Taking "--graphics-api" out of the arguments and choosing the API from the
// option, the environment and the saved setting.
#include "infra/rhi/graphics_startup.h"
#include "tests/graphics_startup/startup_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zm_test {
namespace {

using application::client::GraphicsApi;
using infra::GraphicsApiSource;

// One command line and what TakeGraphicsApiOption must make of it: its result, the value, and the
// arguments left over in their order. The test starts the value as "before", so "before" means
// that the option was absent and the value untouched, while "" means that it was given without a
// usable value.
struct OptionCase {
    const char *name;
    std::vector<std::string> arguments;  // after the program name
    bool complete;
    std::string value;
    std::vector<std::string> kept;
};

// A next argument that begins with two dashes is not taken as the value, but "-x" and "-" are, and
// an empty one is removed yet counts as missing. One incomplete occurrence spoils the result for
// good: in the last case the first option has no value, the second sets "d3d11", and the call
// still returns false.
TEST(GraphicsStartupOption, TakesEveryOccurrenceAndKeepsTheRest) {
    const OptionCase cases[] = {
        {"absent", {"--safe-menu"}, true, "before", {"--safe-menu"}},
        {"value", {"--graphics-api", "vulkan", "--x"}, true, "vulkan", {"--x"}},
        {"last argument", {"--x", "--graphics-api"}, false, "", {"--x"}},
        {"before an option", {"--graphics-api", "--safe-menu"}, false, "", {"--safe-menu"}},
        {"single-dash value", {"--graphics-api", "-x", "y"}, true, "-x", {"y"}},
        {"one-character value", {"--graphics-api", "-"}, true, "-", {}},
        {"empty next argument", {"--graphics-api", "", "y"}, false, "", {"y"}},
        {"joined", {"a", "--graphics-api=gl", "b"}, true, "gl", {"a", "b"}},
        {"joined, nothing after", {"--graphics-api="}, false, "", {}},
        {"other continuation", {"--graphics-apix", "vulkan"}, true, "before", {"--graphics-apix", "vulkan"}},
        {"twice, last wins", {"--graphics-api", "vulkan", "--graphics-api=opengl"}, true, "opengl", {}},
        {"twice, one without a value", {"--graphics-api", "--graphics-api", "d3d11"}, false, "d3d11", {}},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Owns the characters that argv points into, so it must not change once the pointers are
        // collected.
        std::vector<std::string> storage = {"zelmoran"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char *> argv;
        for (std::string &argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        std::string value = "before";

        EXPECT_EQ(infra::TakeGraphicsApiOption(argc, argv.data(), value), c.complete);
        EXPECT_EQ(value, c.value);
        // The program name makes up the extra one. The check is fatal because the loop below
        // indexes argv by the expected count.
        ASSERT_EQ(argc, static_cast<int>(c.kept.size()) + 1);
        EXPECT_STREQ(argv[0], "zelmoran");
        for (size_t i = 0; i < c.kept.size(); i++) EXPECT_EQ(argv[i + 1], c.kept[i]);
        // The closing null has to move down with the arguments. For "a", "--graphics-api=gl", "b"
        // argc falls from 4 to 3, and argv[3] must be null.
        EXPECT_EQ(argv[argc], nullptr);
    }
}

TEST(GraphicsStartupOption, ProgramNameAloneIsLeftAlone) {
    char name[] = "zelmoran";
    char *argv[] = {name, nullptr};
    int argc = 1;
    std::string value = "kept";
    EXPECT_TRUE(infra::TakeGraphicsApiOption(argc, argv, value));
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(value, "kept");
}

// One set of sources and the choice expected from them. An empty option means none was given, and
// an environment without a value means the variable is not set, which is a different case from set
// but empty. Saved 0, 1 and 2 stand for OpenGL, Direct3D 11 and Vulkan.
struct SourceCase {
    const char *name;
    std::string option;
    std::optional<std::string> environment;
    int saved;
    GraphicsApi api;
    GraphicsApiSource source;
    std::string message;  // standard error, exactly
};

// A source that cannot be understood is reported and the next one is asked. With option "vulkan "
// and environment "d3d" there are two messages, in that order, and then saved 2 gives Vulkan; the
// trailing space is not trimmed. A saved number outside 0 to 2 ends at the default without a
// message.
TEST(GraphicsStartupChoice, OptionThenEnvironmentThenSavedThenOpenGL) {
    const std::string tooLong(300, 'v');
    const SourceCase cases[] = {
        {"option wins", "VuLkAn", std::string("opengl"), 0, GraphicsApi::Vulkan, GraphicsApiSource::CommandLine, ""},
        {"short Direct3D name", "D3D11", std::nullopt, 0, GraphicsApi::Direct3D11, GraphicsApiSource::CommandLine, ""},
        {"gl", "GL", std::nullopt, 2, GraphicsApi::OpenGL, GraphicsApiSource::CommandLine, ""},
        {"another Direct3D version", "direct3d12", std::string("Direct3D"), 0, GraphicsApi::Direct3D11,
         GraphicsApiSource::Environment,
         "Graphics: unknown --graphics-api \"direct3d12\" ignored (opengl, direct3d11, vulkan).\n"},
        {"bad option and environment", "vulkan ", std::string("d3d"), 2, GraphicsApi::Vulkan,
         GraphicsApiSource::SavedSetting,
         "Graphics: unknown --graphics-api \"vulkan \" ignored (opengl, direct3d11, vulkan).\n"
         "Graphics: unknown ZELMORAN_GRAPHICS_API \"d3d\" ignored (opengl, direct3d11, vulkan).\n"},
        {"300 characters skipped silently", "", tooLong, 1, GraphicsApi::Direct3D11, GraphicsApiSource::SavedSetting,
         ""},
        {"empty environment skipped silently", "", std::string(""), 0, GraphicsApi::OpenGL,
         GraphicsApiSource::SavedSetting, ""},
        {"saved 3", "", std::nullopt, 3, GraphicsApi::OpenGL, GraphicsApiSource::Default, ""},
        {"saved -1", "", std::nullopt, -1, GraphicsApi::OpenGL, GraphicsApiSource::Default, ""},
    };
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no value carries over from one case to the next.
        ScopedEnv environment("ZELMORAN_GRAPHICS_API", c.environment);
        GraphicsApiSource source = GraphicsApiSource::CommandLine;
        testing::internal::CaptureStderr();
        const GraphicsApi api = infra::RequestedGraphicsApi(c.option, c.saved, source);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(api, c.api);
        EXPECT_EQ(source, c.source);
    }
}

// The partner of the 300-character case: a value of 255 is still read and therefore reported as
// unknown, where the longer one is passed over in silence. Both then fall through to the saved
// setting.
TEST(GraphicsStartupChoice, EnvironmentOf255CharactersIsStillRead) {
    ScopedEnv environment("ZELMORAN_GRAPHICS_API", std::string(255, 'x'));
    GraphicsApiSource source = GraphicsApiSource::Default;
    testing::internal::CaptureStderr();
    EXPECT_EQ(infra::RequestedGraphicsApi("", 0, source), GraphicsApi::OpenGL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown ZELMORAN_GRAPHICS_API"), std::string::npos);
    EXPECT_EQ(source, GraphicsApiSource::SavedSetting);
}

TEST(GraphicsStartupChoice, SavedZeroIsTheSavedSettingsOpenGL) {
    ScopedEnv environment("ZELMORAN_GRAPHICS_API", std::nullopt);
    // Starts as Default so that the call has to write SavedSetting. Saved 3 also gives OpenGL, but
    // with Default as its source, so only the source tells a stored 0 from an unusable number.
    GraphicsApiSource source = GraphicsApiSource::Default;
    EXPECT_EQ(infra::RequestedGraphicsApi("", 0, source), GraphicsApi::OpenGL);
    EXPECT_EQ(source, GraphicsApiSource::SavedSetting);
}

// Whether an API is built is a separate question from which one is requested: RequestedGraphicsApi
// above returns Direct3D 11 in this same program.
TEST(GraphicsStartupChoice, DirectThreeDeeElevenIsNotBuiltHere) {
    EXPECT_TRUE(infra::GraphicsApiBuilt(GraphicsApi::OpenGL));
    EXPECT_TRUE(infra::GraphicsApiBuilt(GraphicsApi::Vulkan));
    EXPECT_FALSE(infra::GraphicsApiBuilt(GraphicsApi::Direct3D11));
}

// There is a single slot for the request: Vulkan is overwritten by OpenGL, and taking it empties
// the slot. A take that finds nothing leaves the caller's value alone, which is why the variable
// starts as an API that is never requested.
TEST(GraphicsStartupRestart, LaterRequestReplacesEarlierAndIsTakenOnce) {
    GraphicsApi api = GraphicsApi::Direct3D11;
    EXPECT_FALSE(infra::TakeGraphicsRestart(api));
    EXPECT_EQ(api, GraphicsApi::Direct3D11);
    infra::RequestGraphicsRestart(GraphicsApi::Vulkan);
    infra::RequestGraphicsRestart(GraphicsApi::OpenGL);
    ASSERT_TRUE(infra::TakeGraphicsRestart(api));
    EXPECT_EQ(api, GraphicsApi::OpenGL);
    EXPECT_FALSE(infra::TakeGraphicsRestart(api));
}

}  // namespace
}  // namespace zm_test
