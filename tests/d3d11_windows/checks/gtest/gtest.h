// The checks the shared device scenes use, for the Windows test program,
// which is built without a test framework. Each check counts as passed or
// failed in the program's own tally (Report, defined by the program); a
// failed check prints where it is and what was streamed into it. ASSERT_
// checks leave the scene on failure.
#pragma once

#include <sstream>
#include <string>
#include <utility>

namespace testing {

class AssertionResult {
public:
    explicit AssertionResult(bool ok) : ok_(ok) {}
    explicit operator bool() const { return ok_; }
    template <typename T>
    AssertionResult &operator<<(const T &value) {
        std::ostringstream text;
        text << value;
        message_ += text.str();
        return *this;
    }
    const std::string &message() const { return message_; }

private:
    bool ok_;
    std::string message_;
};

inline AssertionResult AssertionSuccess() { return AssertionResult(true); }
inline AssertionResult AssertionFailure() { return AssertionResult(false); }

namespace internal {

void Report(bool ok, const char *file, int line, const std::string &what);

struct Outcome {
    bool ok;
    std::string message;
    Outcome(bool value) : ok(value) {}  // NOLINT: checks take plain conditions
    Outcome(const AssertionResult &result) : ok(bool(result)), message(result.message()) {}  // NOLINT
};

template <typename A, typename B>
Outcome Compare(bool ok, const A &actual, const B &expected) {
    std::ostringstream text;
    text << " (" << actual << " against " << expected << ")";
    Outcome outcome(ok);
    outcome.message = text.str();
    return outcome;
}

// Reports when the statement ends, after everything was streamed into it.
class Check {
public:
    Check(Outcome outcome, const char *file, int line, const char *what)
        : outcome_(std::move(outcome)), file_(file), line_(line) {
        stream_ << what << outcome_.message;
    }
    Check(const Check &) = delete;
    ~Check() { Report(outcome_.ok, file_, line_, stream_.str()); }
    template <typename T>
    Check &operator<<(const T &value) {
        stream_ << ": " << value;
        return *this;
    }

private:
    Outcome outcome_;
    const char *file_;
    int line_;
    std::ostringstream stream_;
};

struct Leave {
    void operator=(const Check &) const {}
};

}  // namespace internal
}  // namespace testing

#define ZM_CHECK_(outcome, what) ::testing::internal::Check((outcome), __FILE__, __LINE__, what)
#define EXPECT_TRUE(condition) ZM_CHECK_(::testing::internal::Outcome(condition), "EXPECT_TRUE(" #condition ")")
#define EXPECT_FALSE(condition) ZM_CHECK_(::testing::internal::Outcome(!(condition)), "EXPECT_FALSE(" #condition ")")
#define EXPECT_EQ(a, b) ZM_CHECK_(::testing::internal::Compare((a) == (b), (a), (b)), "EXPECT_EQ(" #a ", " #b ")")
#define EXPECT_NE(a, b) ZM_CHECK_(::testing::internal::Compare((a) != (b), (a), (b)), "EXPECT_NE(" #a ", " #b ")")
#define ADD_FAILURE() ZM_CHECK_(::testing::internal::Outcome(false), "failure")
#define ASSERT_TRUE(condition)                                                                      \
    if (const ::testing::internal::Outcome zm_outcome_ = ::testing::internal::Outcome(condition); \
        zm_outcome_.ok)                                                                             \
        ::testing::internal::Report(true, __FILE__, __LINE__, "");                                  \
    else                                                                                            \
        return ::testing::internal::Leave() = ZM_CHECK_(zm_outcome_, "ASSERT_TRUE(" #condition ")")
