// What a player does on the account website's pages in a real headless
// browser: follows the game's approval address, creates an account or signs
// in, and approves (or denies) the device. The element ids are the pages'
// own (services/README.md).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/services_client/web_driver.h"

namespace zm_services_test {

class Website {
public:
    explicit Website(const fs::path& folder) { ok_ = browser_.Open(folder); }

    bool ok() const { return ok_; }
    const std::string& failure() const { return browser_.failure; }
    WebDriver& browser() { return browser_; }
    // What the last approval page named the device by, and its approve button's text.
    const std::string& deviceLabel() const { return deviceLabel_; }
    const std::string& approveButton() const { return approveButton_; }

    // From the game's address: a new account, then the approval.
    void SignUpAndApprove(const std::string& link, const std::string& name, const std::string& password) {
        browser_.Go(link);
        browser_.Click("#signup-link");
        browser_.Type("#display-name", name);
        browser_.Type("#password", password);
        browser_.Type("#password-repeat", password);
        browser_.Click("#signup-submit");
        Decide(name, "approve");
    }

    // From the game's address: an existing account's sign-in, then `decision`
    // ("approve" or "deny").
    void SignInAndDecide(const std::string& link, const std::string& name, const std::string& password,
                         const std::string& decision) {
        browser_.Go(link);
        browser_.Click("#signin-link");
        browser_.Type("#login", name);
        browser_.Type("#password", password);
        browser_.Click("#signin-submit");
        Decide(name, decision);
    }

private:
    // On the approval page of a signed-in visitor, unless the form before it
    // was refused: then the page's own reason is the failure.
    void Decide(const std::string& name, const std::string& decision) {
        // Either page has come once one of the two is there.
        if (browser_.Find("#signed-in-as, #form-error").empty()) return;
        if (browser_.Present("#form-error")) {
            ADD_FAILURE() << "the website refused the form at " << browser_.CurrentUrl() << ":\n" << browser_.PageText();
            return;
        }
        EXPECT_EQ(browser_.Text("#signed-in-as"), name) << browser_.PageText();
        deviceLabel_ = browser_.Text("#device-label");
        approveButton_ = browser_.Text("#approve");
        browser_.Click("#" + decision);
        EXPECT_FALSE(browser_.Text("#link-result").empty()) << browser_.PageText();
    }

    WebDriver browser_;
    bool ok_ = false;
    std::string deviceLabel_, approveButton_;
};

}  // namespace zm_services_test
