// A real headless browser driven over the WebDriver protocol: the system's
// chromium under its chromedriver, started on a free loopback port with a
// profile folder of the test's. Each call is one HTTP JSON request to the
// driver; a failed call records a test failure with the driver's message.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/services_client/child_process.h"
#include "tests/support/free_port.h"

namespace zm_services_test {

class WebDriver {
public:
    // The key under which the protocol names an element reference.
    static constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

    // Starts the driver and one browser session; false (with the reason in
    // `failure`) when either cannot be had.
    bool Open(const fs::path& folder) {
        fs::create_directories(folder / "profile");
        port_ = zm_test::FreeLoopbackPort();
        if (!driver_.Start({"/usr/bin/chromedriver", "--port=" + std::to_string(port_)}, folder / "chromedriver.out",
                           folder / "chromedriver.err")) {
            failure = "chromedriver did not start";
            return false;
        }
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(60, 0);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ready = false;
        while (!ready && driver_.Running() && std::chrono::steady_clock::now() < limit) {
            const httplib::Result status = client_->Get("/status");
            ready = status && status->status == 200 &&
                    nlohmann::json::parse(status->body, nullptr, false).value("value", nlohmann::json::object())
                        .value("ready", false);
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) {
            failure = "chromedriver did not become ready: " + ReadFileText(folder / "chromedriver.err");
            return false;
        }
        const nlohmann::json capabilities = {
            {"capabilities",
             {{"alwaysMatch",
               {{"browserName", "chrome"},
                {"goog:chromeOptions",
                 {{"binary", "/usr/bin/chromium"},
                  // Root has no sandbox; a container's /dev/shm is small.
                  {"args",
                   {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--no-first-run", "--user-data-dir=" + (folder / "profile").string()}}}}}}}}};
        const std::optional<nlohmann::json> session = Call("POST", "/session", capabilities);
        if (!session || !session->contains("sessionId")) {
            failure = "no browser session: " + (session ? session->dump() : std::string("no answer"));
            return false;
        }
        session_ = "/session/" + session->at("sessionId").get<std::string>();
        return true;
    }

    ~WebDriver() {
        if (!session_.empty() && client_) client_->Delete(session_.c_str());
        driver_.Stop();
    }

    void Go(const std::string& url) { Call("POST", session_ + "/url", {{"url", url}}); }

    std::string CurrentUrl() { return Call("GET", session_ + "/url").value_or("").get<std::string>(); }

    std::string PageText() {
        const std::optional<nlohmann::json> text =
            Call("POST", session_ + "/execute/sync", {{"script", "return document.body.innerText;"}, {"args", nlohmann::json::array()}});
        return text && text->is_string() ? text->get<std::string>() : std::string();
    }

    // The element matching the CSS selector, waiting for it to appear; empty
    // when it never does, and at once for every later look after one that
    // failed (the steps after a missing one would only wait too). The limit
    // only bounds a broken run.
    std::string Find(const std::string& css) {
        if (lost_) return {};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::optional<nlohmann::json> found =
                Call("POST", session_ + "/element", {{"using", "css selector"}, {"value", css}}, false);
            if (found && found->contains(kElementKey)) return found->at(kElementKey).get<std::string>();
            if (std::chrono::steady_clock::now() > limit) {
                lost_ = true;
                ADD_FAILURE() << "no element " << css << " on " << CurrentUrl() << ":\n" << PageText();
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Whether the page holds an element matching the selector now, without waiting.
    bool Present(const std::string& css) {
        const std::optional<nlohmann::json> found =
            Call("POST", session_ + "/element", {{"using", "css selector"}, {"value", css}}, false);
        return found && found->contains(kElementKey);
    }

    void Type(const std::string& css, const std::string& text) {
        const std::string element = Find(css);
        if (element.empty()) return;
        Call("POST", session_ + "/element/" + element + "/clear", nlohmann::json::object());
        Call("POST", session_ + "/element/" + element + "/value", {{"text", text}});
    }

    void Click(const std::string& css) {
        const std::string element = Find(css);
        if (!element.empty()) Call("POST", session_ + "/element/" + element + "/click", nlohmann::json::object());
    }

    std::string Text(const std::string& css) {
        const std::string element = Find(css);
        if (element.empty()) return {};
        return Call("GET", session_ + "/element/" + element + "/text").value_or("").get<std::string>();
    }

    // Waits until the page's text holds `wanted`; the limit only bounds a broken run.
    bool WaitForText(const std::string& wanted) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (PageText().find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string failure;

private:
    // The answer's "value", or nothing after a failure (reported when `report`).
    std::optional<nlohmann::json> Call(const std::string& method, const std::string& path,
                                       const nlohmann::json& body = nullptr, bool report = true) {
        httplib::Result answer = method == "GET"      ? client_->Get(path.c_str())
                                 : method == "DELETE" ? client_->Delete(path.c_str())
                                                      : client_->Post(path.c_str(), body.dump(), "application/json");
        if (!answer) {
            if (report) ADD_FAILURE() << method << " " << path << ": no answer from chromedriver";
            return std::nullopt;
        }
        const nlohmann::json document = nlohmann::json::parse(answer->body, nullptr, false);
        if (answer->status != 200 || !document.is_object()) {
            if (report) ADD_FAILURE() << method << " " << path << ": " << answer->status << " " << answer->body;
            return std::nullopt;
        }
        return document.value("value", nlohmann::json());
    }

    ChildProcess driver_;
    std::unique_ptr<httplib::Client> client_;
    std::string session_;
    int port_ = 0;
    bool lost_ = false;
};

}  // namespace zm_services_test
