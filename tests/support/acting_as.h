#pragma once

// Acts as another user for the file system while it lives; as root a test
// then meets the refusals a player meets (root reads a file of mode 000).

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

namespace zm_test {

class ActingAs {
public:
    explicit ActingAs(uid_t user) : acting_(::geteuid() == 0) {
        if (acting_) { EXPECT_EQ(::seteuid(user), 0); }
    }
    ~ActingAs() {
        if (acting_) { EXPECT_EQ(::seteuid(0), 0); }
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

private:
    bool acting_;
};

}  // namespace zm_test
