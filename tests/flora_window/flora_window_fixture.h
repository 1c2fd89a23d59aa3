#pragma once

// A window test run inside a scratch folder that holds a copy of the
// generated flora art pack, so each test may replace files of the pack.

#include <filesystem>
#include <string>

#include "infra/render/flora/gl/flora_state.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/server/temp_dir.h"

namespace flora_window {

inline std::filesystem::path GeneratedPack() {
    return std::filesystem::path(ZM_BUILD_DATA_DIR) / infra::render_internal::kFloraArtPackDirectory;
}

class FloraWindowTest : public zm_test::WindowTest {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(Pack());
        std::filesystem::copy(GeneratedPack(), Pack(), std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
        std::filesystem::current_path(dir_.path());
        zm_test::WindowTest::SetUp();
    }
    void TearDown() override {
        zm_test::WindowTest::TearDown();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    std::filesystem::path Pack() const { return dir_.path() / infra::render_internal::kFloraArtPackDirectory; }
    // Writes an image over a file of the pack.
    void WritePackImage(const std::string& name, const Image& image) const {
        ASSERT_TRUE(ExportImage(image, (Pack() / name).string().c_str())) << name;
    }

    zm_test::TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace flora_window
