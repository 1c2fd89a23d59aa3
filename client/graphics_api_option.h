#pragma once

// Takes every "--graphics-api" option out of the command line before the
// one-shot commands are counted.

#include <string>

namespace zelmoran_client {

// The last occurrence's value lands in `value` (left alone without one);
// false when any occurrence had no value. argv[0] stays; argc and argv are
// compacted and argv[argc] becomes null.
bool TakeGraphicsApiOption(int& argc, char** argv, std::string& value);

}  // namespace zelmoran_client
