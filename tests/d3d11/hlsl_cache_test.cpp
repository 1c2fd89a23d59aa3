// The bytecode cache with a stand-in compiler, in a temporary LOCALAPPDATA.
#include "infra/rhi/d3d11/hlsl_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace infra::rhi::d3d11;
namespace fs = std::filesystem;

// The four-byte tag is what the cache checks for; the fill makes the results of different compiles
// distinguishable.
std::vector<uint8_t> Container(uint8_t fill) {
    std::vector<uint8_t> bytes(48, fill);
    bytes[0] = 'D', bytes[1] = 'X', bytes[2] = 'B', bytes[3] = 'C';
    return bytes;
}

// Gives each test an empty cache directory and a compiler that counts its calls, so a test can
// tell a cache hit from a compile. LOCALAPPDATA belongs to the whole process, so tests of this
// fixture must not run side by side within one.
class D3D11HlslCache : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        root_ = fs::temp_directory_path() / ("zm_hlsl_cache_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        setenv("LOCALAPPDATA", root_.c_str(), 1);
        compiler_ = [this](std::string_view, const char *, const ShaderMacro *, uint32_t flags) {
            ++compiles_;
            lastFlags_ = flags;
            CompileOutcome outcome;
            outcome.result = 0;
            outcome.hasCode = true;
            // The running count becomes the fill, so bytes from a second compile never equal those
            // of the first within a test.
            outcome.code = Container(static_cast<uint8_t>(compiles_));
            return outcome;
        };
    }
    void TearDown() override {
        unsetenv("LOCALAPPDATA");
        fs::remove_all(root_);
    }
    bool Compile(std::vector<uint8_t> &bytes, bool &fromCache, const char *source = kSource) {
        std::string error;
        return CompileHlslWith(compiler_, source, "ps_5_0", nullptr, bytes, error, &fromCache);
    }
    // Source, profile and macros must match those Compile passes, because the path is derived from
    // them. A test that compiled another source would not find its file here.
    fs::path CachePath() {
        uint64_t key = 0;
        return BytecodePath(kSource, "ps_5_0", nullptr, key);
    }
    std::vector<uint8_t> FileBytes() {
        std::ifstream in(CachePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void WriteFile(const std::vector<uint8_t> &bytes) {
        std::ofstream out(CachePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static constexpr const char *kSource = "float4 main() : SV_Target { return 1; }";
    fs::path root_;
    HlslCompiler compiler_;
    int compiles_ = 0;
    uint32_t lastFlags_ = 0;
};

TEST_F(D3D11HlslCache, SecondCompileReadsTheFileWritten) {
    std::vector<uint8_t> first, second;
    // Starts out as the wrong answer, so the check fails if the call leaves the flag untouched.
    bool fromCache = true;
    ASSERT_TRUE(Compile(first, fromCache));
    EXPECT_FALSE(fromCache);
    EXPECT_EQ(lastFlags_, 0x8000u);
    const fs::path path = CachePath();
    EXPECT_EQ(path.parent_path(), root_ / "zelmoran" / "shader-cache" / "d3d11");
    // Sixteen characters of name and the five of ".dxbc".
    EXPECT_EQ(path.filename().string().size(), 16u + 5u);
    EXPECT_EQ(path.extension(), ".dxbc");

    const std::vector<uint8_t> file = FileBytes();
    // A header of 40 bytes comes first and the bytecode follows unchanged, 88 bytes in total.
    ASSERT_EQ(file.size(), 40u + first.size());
    // The length is given because the tag's eighth byte is a zero, where a plain C string would
    // end.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("ZMDXBC2\0", 8));
    // Comparing the low byte is enough here, as both the source and the 48-byte container are
    // shorter than 256 bytes.
    EXPECT_EQ(file[16], std::string(kSource).size());  // source length, little-endian
    EXPECT_EQ(file[24], first.size());

    ASSERT_TRUE(Compile(second, fromCache));
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(second, first);
    EXPECT_EQ(compiles_, 1);
    // Only the finished file may remain in the directory once both compiles are through.
    for (const auto &entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().extension(), ".dxbc") << "temporary file left: " << entry.path();
}

TEST_F(D3D11HlslCache, DamagedFilesAreMissesAndGetReplaced) {
    std::vector<uint8_t> bytes;
    bool fromCache = false;
    ASSERT_TRUE(Compile(bytes, fromCache));
    const std::vector<uint8_t> good = FileBytes();
    struct Damage {
        const char *name;
        std::vector<uint8_t> file;
    };
    std::vector<Damage> damages;
    // Every entry starts as a copy of the good file and gets a single kind of damage, so each case
    // tests one check of the reader.
    damages.push_back({"one extra byte", good});
    damages.back().file.push_back(0);
    damages.push_back({"wrong source length", good});
    damages.back().file[16] ^= 1;
    // Shorter than the 40-byte header, so the reader must check the size before it reads any
    // field.
    damages.push_back({"31 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 31)});
    damages.push_back({"no DXBC tag", good});
    // Offset 40 is the first byte after the header, the 'D' of the tag.
    damages.back().file[40] = 'X';
    damages.push_back({"flipped bytecode byte", good});
    // Sizes and tag are all still right, so only a check over the bytecode's contents can notice
    // this one.
    damages.back().file[good.size() - 1] ^= 0x40;
    for (const Damage &d : damages) {
        WriteFile(d.file);
        const int before = compiles_;
        ASSERT_TRUE(Compile(bytes, fromCache)) << d.name;
        EXPECT_FALSE(fromCache) << d.name;
        EXPECT_EQ(compiles_, before + 1) << d.name;
        const std::vector<uint8_t> replaced = FileBytes();
        // Only the size is compared, since the new bytecode carries a different fill than the good
        // file.
        EXPECT_EQ(replaced.size(), good.size()) << d.name;
        ASSERT_TRUE(Compile(bytes, fromCache)) << d.name;
        EXPECT_TRUE(fromCache) << d.name << ": the next compile reads the replaced file";
    }
}

TEST_F(D3D11HlslCache, ForgetDeletesTheFile) {
    std::vector<uint8_t> bytes;
    bool fromCache = false;
    ASSERT_TRUE(Compile(bytes, fromCache));
    ASSERT_TRUE(fs::exists(CachePath()));
    // Takes the same three inputs as the compile, since they lead to the file to delete.
    ForgetCachedHlsl(kSource, "ps_5_0", nullptr);
    EXPECT_FALSE(fs::exists(CachePath()));
    ASSERT_TRUE(Compile(bytes, fromCache));
    EXPECT_FALSE(fromCache);
}

TEST_F(D3D11HlslCache, WithoutLocalAppDataNothingIsReadOrWritten) {
    setenv("LOCALAPPDATA", "", 1);
    EXPECT_TRUE(CachePath().empty());
    std::vector<uint8_t> bytes;
    bool fromCache = true;
    ASSERT_TRUE(Compile(bytes, fromCache));
    ASSERT_TRUE(Compile(bytes, fromCache));
    EXPECT_FALSE(fromCache);
    // Both calls reached the compiler, and the root stays empty: not even the cache folders are
    // created.
    EXPECT_EQ(compiles_, 2);
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(D3D11HlslCache, FailureTexts) {
    struct Case {
        CompileOutcome outcome;
        std::string error;
    };
    CompileOutcome withText;
    withText.result = static_cast<int32_t>(0x80004005u);
    withText.hasErrors = true;
    withText.errors = "x.hlsl(3): error X3000: syntax error";
    CompileOutcome silent;
    silent.result = static_cast<int32_t>(0x80070057u);
    CompileOutcome noCode;
    // Success without code still counts as a failure, and the message then shows a result of zero.
    noCode.result = 0;
    CompileOutcome warningOnly;  // a warning blob on failure-free output without code
    // A result of 1 is no failure code, so the text is taken for a warning and the general message
    // is used. The compiler's own text is passed on only with a failing result, as in the first
    // case.
    warningOnly.result = 1;
    warningOnly.hasErrors = true;
    warningOnly.errors = "warning";
    const Case cases[] = {{withText, "x.hlsl(3): error X3000: syntax error"},
                          {silent, "D3DCompile ps_5_0 failed (0x80070057)"},
                          {noCode, "D3DCompile ps_5_0 failed (0x00000000)"},
                          {warningOnly, "D3DCompile ps_5_0 failed (0x00000001)"}};
    for (const Case &c : cases) {
        HlslCompiler failing = [&](std::string_view, const char *, const ShaderMacro *, uint32_t) { return c.outcome; };
        std::vector<uint8_t> bytes;
        // Old text must be replaced, not kept or added to.
        std::string error = "stale";
        EXPECT_FALSE(CompileHlslWith(failing, kSource, "ps_5_0", nullptr, bytes, error));
        EXPECT_EQ(error, c.error);
    }
    // Failed compiles leave no file behind, so a later attempt goes to the compiler again.
    EXPECT_FALSE(fs::exists(CachePath()));
}

}  // namespace
