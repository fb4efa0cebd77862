/*
 * Sends CurlHttp requests to the local BrandingServer and checks the body cap, HTTPS verification,
 * the time-out and destruction. The callback from Answers::done() stores each result under a lock
 * while the test thread blocks in wait(). An empty optional means the request failed, whereas an
 * HTTP error such as 404 is still a response. The server and its log outlive a single test, so
 * tests note the log's length first and read only later lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "branding_server.h"
#include "platform/linux/desktop/curl_http.h"

namespace velto::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t cap = 524288;

// The server's lines after the first `skip`.
std::vector<std::string> linesAfter(const BrandingServer& server, std::size_t skip) {
  auto lines = server.log();
  // The min keeps the range valid: skipping 5 of 3 lines leaves an empty list.
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(skip, lines.size())));
  return lines;
}

// What `done` was called with, collected from the worker threads.
class Answers {
 public:
  Http::Done done() {
    return [this](std::optional<Http::Response> response) {
      std::lock_guard guard(lock);
      answers.push_back(std::move(response));
      // Notifying under the lock keeps a waiting test from returning and destroying this object
      // before notify_all is done.
      arrived.notify_all();
    };
  }
  // The answers once `count` have come, or those that came within `seconds`.
  std::vector<std::optional<Http::Response>> wait(std::size_t count, double seconds) {
    std::unique_lock guard(lock);
    // The condition is tested before blocking, so earlier answers count and wait(2, 0) returns at
    // once, perhaps with fewer than two.
    arrived.wait_for(guard, std::chrono::duration<double>(seconds),
                     [&] { return answers.size() >= count; });
    return answers;
  }

 private:
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::optional<Http::Response>> answers;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class CurlHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ready()) << "run under contact-env.sh"; }
  BrandingServer& server = brandingServer();
};

TEST_F(CurlHttpTest, BodiesStopAtTheCap) {
  const struct {
    std::string path;
    long status;
    std::size_t size;
  } cases[] = {
      {"/big", 200, cap}, {"/exact", 200, cap}, {"/below", 200, cap - 1}, {"/missing", 404, 24}};
  native::CurlHttp http;
  for (const auto& c : cases) {
    Answers answers;
    http.get(server.url("https", "https", c.path + "/api/branding"), 5, cap, answers.done());
    // Waiting 7 seconds outlasts the request's own limit of 5, so a timed-out request can still
    // report.
    const auto got = answers.wait(1, 7);
    ASSERT_EQ(got.size(), 1u) << c.path;
    ASSERT_TRUE(got[0]) << c.path;
    EXPECT_EQ(got[0]->status, c.status) << c.path;
    EXPECT_EQ(got[0]->body.size(), c.size) << c.path;
  }
}

TEST_F(CurlHttpTest, OnlyVerifiedHttpsAnswers) {
  const std::string urls[] = {
      server.url("https", "untrusted", "/ok/api/branding"),
      server.url("https", "https", "/down/api/branding"),
      server.url("http", "http", "/ok/api/branding"),
  };
  const std::size_t before = server.log().size();
  native::CurlHttp http;
  for (const auto& url : urls) {
    Answers answers;
    http.get(url, 5, cap, answers.done());
    const auto got = answers.wait(1, 7);
    ASSERT_EQ(got.size(), 1u) << url;
    EXPECT_FALSE(got[0]) << url;
  }
  // rfind gives 0 only for a line that starts with "http "; "https GET" does not match, as its
  // fifth character is an s.
  for (const auto& line : linesAfter(server, before)) EXPECT_NE(line.rfind("http ", 0), 0u) << line;
}

TEST_F(CurlHttpTest, TimeOutEndsASilentRequest) {
  native::CurlHttp http;
  Answers answers;
  const auto start = Clock::now();
  http.get(server.url("https", "https", "/hang/api/branding"), 1, cap, answers.done());
  const auto got = answers.wait(1, 5);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0]);
  EXPECT_LT(secondsSince(start), 2.5);
}

// Quitting must not wait for a server that never answers.
TEST_F(CurlHttpTest, DestructionEndsRequestsInFlight) {
  // Declared outside the block because the callbacks use it while http is being destroyed.
  Answers answers;
  Clock::time_point start;
  const std::size_t before = server.log().size();
  {
    native::CurlHttp http;
    http.get(server.url("https", "https", "/hang/api/branding"), 60, cap, answers.done());
    http.get(server.url("https", "silent", ""), 60, cap, answers.done());
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    auto both = [&] {
      const auto lines = linesAfter(server, before);
      return std::count(lines.begin(), lines.end(), "https GET /hang/api/branding") == 1 &&
             std::count(lines.begin(), lines.end(), "silent connect") == 1;
    };
    // Both requests should have reached the server before http goes, so that destruction meets
    // them in flight.
    while (!both() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start = Clock::now();
  }
  EXPECT_LT(secondsSince(start), 2.5);
  // No waiting here: both callbacks must have run by the time the destructor returned.
  const auto got = answers.wait(2, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0]);
  EXPECT_FALSE(got[1]);
}

}  // namespace
}  // namespace velto::testing
