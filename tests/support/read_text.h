#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zm_test {

// A whole file's bytes, or nothing when it cannot be read. One definition for
// the fixtures that read back what a program wrote, since the test files that
// include several of them may share a translation unit.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zm_test
