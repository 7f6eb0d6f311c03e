/*
 * Drives checkForUpdate over real HTTP: it fetches a version list, compares it with the running
 * version and hands a newer one to a callback. The fixture gives each test its own server with
 * fixed routes and a vector of what the callback was told, so both the outcome and the silence of
 * a failure can be checked. BeginUpdate is tested for returning while the server still holds its
 * answer.
 */
#include "beginupdate.h"
#include "loopbackserver.h"
#include "updatecheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace update;

namespace {

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("/newer", {200, "version=1.0.0\nversion=2.1\npage=https://example.com/get\n"});
        server.route("/same", {200, "version=1.0.0\n"});
        server.route("/older", {200, "version=0.9\n"});
        // The length is given because the text begins with a zero byte; without it the string
        // would be empty.
        server.route("/garbage", {200, std::string("\x00\xff<html>", 8)});
        // The list is well formed apart from its size, so only the limit of 64 KiB can make this
        // check fail.
        server.route("/huge", {200, "version=2.0\n" + std::string(200 * 1024, '#')});
        server.route("/slow", {200, "version=2.0\n", "", 60000}); // the server's end cuts it short
        server.route("/to-file", {302, "", "Location: file:///etc/passwd\r\n"});
        server.route("/to-newer", {302, "", "Location: /newer\r\n"});
    }

    Outcome check(const std::string &path, int mode = 1) {
        return checkForUpdate(server.url(path), mode, "1.0.0", limits,
                              [this](const UpdateInfo &info) { notified.push_back(info.versionText); });
    }

    LoopbackServer server;
    FetchLimits limits{1000, 1000, 64 * 1024};
    std::vector<std::string> notified;
};

// The vector is not emptied between the checks, so a size of 1 at the end shows that the same and
// the older version added nothing.
TEST_F(UpdateCheckTest, TellsTheUserOnlyAboutANewerVersion) {
    EXPECT_EQ(check("/newer"), Outcome::NewerAvailable);
    EXPECT_EQ(notified, std::vector<std::string>{"2.1"});
    EXPECT_EQ(check("/same"), Outcome::UpToDate);
    EXPECT_EQ(check("/older"), Outcome::UpToDate);
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(UpdateCheckTest, EndsSilentlyOnEveryFailure) {
    EXPECT_EQ(check("/garbage"), Outcome::Malformed);
    EXPECT_EQ(check("/missing"), Outcome::FetchFailed); // 404
    EXPECT_EQ(check("/huge"), Outcome::FetchFailed);    // over 64 KiB
    EXPECT_EQ(check("/to-file"), Outcome::FetchFailed); // redirect to another scheme
    // This route succeeds in mode 1, so the mode alone decides the outcome.
    EXPECT_EQ(check("/newer", 2), Outcome::UnknownMode);
    EXPECT_TRUE(notified.empty());
}

// Given up at the limit (1 s): a check that waited would hear of a newer version after a minute.
TEST_F(UpdateCheckTest, GivesUpOnASlowServerAtTheTimeLimit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check("/slow"), Outcome::FetchFailed);
    // The bound is far above the limit, for busy machines, yet under the 60 s the server waits, so
    // a check that sat out the delay fails it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The Location is a bare path, so it has to be resolved against the address of the first request.
TEST_F(UpdateCheckTest, FollowsRedirectsWithinHttp) {
    EXPECT_EQ(check("/to-newer"), Outcome::NewerAvailable);
}

TEST_F(UpdateCheckTest, RefusesOtherSchemesOutright) {
    EXPECT_EQ(checkForUpdate("file:///etc/hostname", 1, "1.0.0", limits, [](const UpdateInfo &) {}),
              Outcome::FetchFailed);
    EXPECT_EQ(checkForUpdate("ftp://127.0.0.1/x", 1, "1.0.0", limits, [](const UpdateInfo &) {}),
              Outcome::FetchFailed);
}

// The server holds its answer for a minute: a check made in the call would hold it until
// its own time limit (15 s).
TEST_F(UpdateCheckTest, BeginUpdateReturnsAtOnceAndChecksInTheBackground) {
    const auto start = std::chrono::steady_clock::now();
    BeginUpdate(server.url("/slow").c_str(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Waits up to 10 s for the background request to arrive. The server counts it before its
    // delay, so the count rises while the answer is still held.
    for (int i = 0; i < 1000 && server.requests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.requests(), 1);
    BeginUpdate(nullptr, 1); // no address: nothing happens
}

} // namespace
