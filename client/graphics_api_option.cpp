/*
 * Takes the graphics API option out of the command line in a single pass, in the forms
 * "--graphics-api vulkan" and "--graphics-api=vulkan", and slides the other arguments down over
 * the gaps in their old order.
 */
#include "client/graphics_api_option.h"

#include <cstring>
#include <string_view>

namespace zelmoran_client {
namespace {

constexpr std::string_view kOption = "--graphics-api";

bool StartsWithTwoDashes(const char* text) { return std::strlen(text) > 1 && text[0] == '-' && text[1] == '-'; }

}  // namespace

bool TakeGraphicsApiOption(int& argc, char** argv, std::string& value) {
    if (argc < 2) return true;
    bool ok = true;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == kOption) {
            // A next argument that starts with two dashes is not taken as the value:
            // "--graphics-api --version" keeps --version and returns false.
            if (i + 1 < argc && !StartsWithTwoDashes(argv[i + 1])) {
                value = argv[++i];
            } else {
                value.clear();
            }
            if (value.empty()) ok = false;
            continue;
        }
        // Requiring the equals sign right after the name leaves longer options that merely begin
        // the same way in place.
        if (arg.size() > kOption.size() && arg.substr(0, kOption.size()) == kOption && arg[kOption.size()] == '=') {
            value = std::string(arg.substr(kOption.size() + 1));
            if (value.empty()) ok = false;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return ok;
}

}  // namespace zelmoran_client
