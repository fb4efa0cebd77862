/*
 * Drives contact lookups end to end: a page calls fetchContact with a base address, the host
 * requests /api/branding under it from a local server, and a usable answer arrives in the page's
 * events.contacts. The tests watch both ends, the page's events and the server's log. The log may
 * already hold lines when a test starts, so seen marks how far it has been read. A lookup gives
 * its answer later, so tests spin until an event or a log line shows before they compare.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>

#include "branding_server.h"
#include "host_page.h"
#include "platform/linux/desktop/gtk_app_window.h"
#include "text/json.h"

namespace velto::testing {
namespace {

// Compared as text with what evaluate returns, so the order of the members and the lack of spaces
// after colons and commas matter.
const std::string okContact =
    R"({"email":"sales@example.test","phone":"+1 555 0100","address":"1 Main St"})";

// The sales contact lookup from a page to the local servers and back as page events.
class ContactTest : public HostPageTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ready()) << "run under contact-env.sh";
    ASSERT_NO_FATAL_FAILURE(HostPageTest::SetUp());
    seen = server.log().size();
  }

  static void lookUp(Tab& tab, const std::string& base) {
    std::string literal;
    // Quoting the base as a JSON string makes it a valid JavaScript literal whatever characters it
    // holds.
    json::appendString(literal, base);
    EXPECT_EQ(evaluate(tab, "AndroidApp.fetchContact(" + literal + ")"), "null");
  }
  std::string contacts() { return evaluate(mainTab(), "events.contacts"); }
  int contactCount() { return std::stoi(evaluate(mainTab(), "events.contacts.length")); }
  void forgetContacts() { evaluate(mainTab(), "events.contacts = []"); }

  // The server's lines since the last call.
  std::vector<std::string> newLines() {
    const auto lines = server.log();
    // The minimum keeps the start within the copied log should it be shorter than seen.
    std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(seen, lines.size())),
                                   lines.end());
    seen = lines.size();
    return fresh;
  }
  // Leaves seen where it is, so a line found here still turns up in the next newLines. Lines that
  // newLines already returned are not found.
  bool serverLogged(const std::string& line, double seconds = 10) {
    return spinUntil(
        [&] {
          const auto lines = server.log();
          return std::find(lines.begin() + static_cast<long>(std::min(seen, lines.size())),
                           lines.end(), line) != lines.end();
        },
        seconds);
  }

  BrandingServer& server = brandingServer();
  std::size_t seen = 0;
};

TEST_F(ContactTest, SlashesAroundTheBaseMakeNoDifference) {
  const std::string port = std::to_string(server.port("https"));
  for (const std::string& base :
       {server.url("https", "https", "/ok"), server.url("https", "https", "/ok/"),
        server.url("https", "https", "/ok///"), "/https://localhost:" + port + "/ok/"}) {
    forgetContacts();
    lookUp(mainTab(), base);
    ASSERT_TRUE(spinUntil([&] { return contactCount() == 1; }, 5)) << base;
    EXPECT_EQ(evaluate(mainTab(), "JSON.parse(events.contacts[0])"), okContact) << base;
    // Exactly one request per base, with the slashes reduced: /ok/// must still ask for
    // /ok/api/branding. Reading the lines here also clears them for the next base.
    EXPECT_EQ(newLines(), std::vector<std::string>{"https GET /ok/api/branding"}) << base;
  }
}

TEST_F(ContactTest, DocumentsGiveTheirThreeMembersAsText) {
  const struct {
    std::string path, contact;
  } cases[] = {
      {"/ok", okContact},
      {"/mixed", R"({"email":"zoë@example.test","phone":"","address":"Straße 1\n\"東京\""})"},
      {"/odd", R"({"email":"","phone":"+1 555","address":""})"},
      {"/below", R"({"email":"below","phone":"","address":""})"},
      {"/hop", okContact},
  };
  for (const auto& c : cases) {
    forgetContacts();
    lookUp(mainTab(), server.url("https", "https", c.path));
    ASSERT_TRUE(spinUntil([&] { return contactCount() == 1; }, 5)) << c.path;
    // The event carries JSON text, not an object, so the page has to parse it.
    EXPECT_EQ(evaluate(mainTab(), "typeof events.contacts[0]"), "\"string\"") << c.path;
    EXPECT_EQ(evaluate(mainTab(), "JSON.parse(events.contacts[0])"), c.contact) << c.path;
  }
}

// All at once: each is answered (or refused) within a second here, far inside the time-out.
TEST_F(ContactTest, UnusableAnswersGiveNoEvent) {
  const std::vector<std::string> paths{"/missing", "/exact", "/big", "/array", "/text", "/down"};
  for (const auto& path : paths) lookUp(mainTab(), server.url("https", "https", path));
  lookUp(mainTab(), server.url("https", "untrusted", "/ok"));
  lookUp(mainTab(), server.url("http", "http", "/ok"));
  // Shows that each request reached the server; without this, an empty event list could just mean
  // that nothing was asked.
  for (const auto& path : paths)
    EXPECT_TRUE(serverLogged("https GET " + path + "/api/branding")) << path;
  EXPECT_TRUE(serverLogged("untrusted handshake failed"));
  // An event that must not come cannot be waited for, so late ones get some time to show.
  spinFor(1.5);
  EXPECT_EQ(contacts(), "[]");
  // rfind from position 0 gives 0 only for a line that starts with "http ". Lines of the https
  // server do not match, as an s comes before their space. So the plain http lookup must not have
  // reached its server.
  for (const auto& line : newLines()) EXPECT_NE(line.rfind("http ", 0), 0u) << line;
}

TEST_F(ContactTest, SilentServersGiveNoEventAndThePageKeepsAnswering) {
  lookUp(mainTab(), server.url("https", "https", "/hang"));
  lookUp(mainTab(), server.url("https", "silent", ""));
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double slowestAnswer = 0;
  // Seven seconds must outlast the lookups' time-out, as the closed lines are expected in the log
  // right after the loop.
  while (elapsed() < 7) {
    const double before = elapsed();
    EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
    // Keeps the longest wait for a bridge call, so one stall fails the test even if the other
    // calls were quick.
    slowestAnswer = std::max(slowestAnswer, elapsed() - before);
    spinFor(0.25);
  }
  EXPECT_LT(slowestAnswer, 2.0);
  EXPECT_EQ(contacts(), "[]");
  // Both requests were made and given up at the time-out.
  const auto lines = newLines();
  for (const std::string line :
       {"https GET /hang/api/branding", "closed /hang", "silent connect", "silent closed"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(ContactTest, OverlappingLookupsGiveTwoEvents) {
  lookUp(mainTab(), server.url("https", "https", "/slow"));
  lookUp(mainTab(), server.url("https", "https", "/slow"));
  ASSERT_TRUE(spinUntil([&] { return contactCount() == 2; }, 5));
  EXPECT_EQ(evaluate(mainTab(), "events.contacts.map(t => JSON.parse(t))"),
            "[" + okContact + "," + okContact + "]");
  // Both requests come before either send. Lookups made one after the other would log GET, sent,
  // GET, sent.
  const std::vector<std::string> overlapped{
      "https GET /slow/api/branding", "https GET /slow/api/branding", "sent /slow", "sent /slow"};
  // The server notes a send once it has written it, which may be after the page has the answer.
  spinUntil([&] { return server.log().size() >= seen + overlapped.size(); }, 5);
  EXPECT_EQ(newLines(), overlapped);
}

TEST_F(ContactTest, TabClosedMeanwhileGetsNothing) {
  delegate->newTab();
  // A weak pointer, so that the test does not keep the tab alive and can see when it is gone.
  std::weak_ptr<Tab> extra = delegate->tabs.back();
  ASSERT_TRUE(waitForPage(*extra.lock()));
  lookUp(*extra.lock(), server.url("https", "https", "/slow"));
  // The request has to be under way before the window closes, or the test would not cover an
  // answer that finds its tab gone.
  ASSERT_TRUE(serverLogged("https GET /slow/api/branding"));
  gtk_window_close(GTK_WINDOW(static_cast<native::GtkAppWindow&>(*extra.lock()->window).widget()));
  ASSERT_TRUE(spinUntil([&] { return extra.expired(); }, 5));
  ASSERT_TRUE(serverLogged("sent /slow"));
  spinFor(1.0);
  EXPECT_EQ(contacts(), "[]");
  // The host still answers the remaining tab after the late answer.
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
}

}  // namespace
}  // namespace velto::testing
