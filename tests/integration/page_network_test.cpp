// The page's own network traffic through the real host: what the web client loads from its
// servers over HTTP, HTTPS and WebSockets, with WebKit's own rules, and that none of it can
// take the tab away from the application's page.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host_page.h"
#include "page_server.h"

namespace velto::testing {
namespace {

// contact-env.sh's server certificate and key under `name`.
GTlsCertificate* testCertificate(const std::string& name) {
  const char* certs = std::getenv("VELTO_TEST_CERTS");
  if (!certs) return nullptr;
  const std::string base = std::string(certs) + "/" + name;
  return g_tls_certificate_new_from_files((base + ".pem").c_str(), (base + ".key").c_str(),
                                          nullptr);
}

class PageNetworkTest : public HostPageTest {
 protected:
  // WebKit's TLS takes its authorities from the system's file alone, so the run's CA cannot
  // be added; instead this process's web context accepts exactly the run's server
  // certificate for the loopback address. Any other certificate is checked as usual.
  static void SetUpTestSuite() {
    trusted = testCertificate("server");
    untrusted = testCertificate("other");
    if (trusted)
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), trusted,
                                                        "127.0.0.1");
  }
  static void TearDownTestSuite() {
    g_clear_object(&trusted);
    g_clear_object(&untrusted);
  }

  void SetUp() override {
    ASSERT_TRUE(trusted && untrusted) << "run under contact-env.sh";
    https = std::make_unique<PageServer>(trusted);
    stranger = std::make_unique<PageServer>(untrusted);
    ASSERT_TRUE(http.ready() && https->ready() && stranger->ready());
    HostPageTest::SetUp();
    ASSERT_TRUE(showPage("policy.html", "window.policyPage === true"));
  }

  static std::string quoted(const std::string& text) { return "'" + text + "'"; }

  struct Load {
    std::string kind;
    std::string url;
    std::string outcome;
  };
  // Starts every load at once, then waits for each outcome ("" when one never settled).
  std::vector<std::string> settle(const std::vector<Load>& loads) {
    const int first = keys;
    for (const Load& load : loads)
      evaluate(mainTab(), "load(" + quoted(load.kind) + ", 'n" + std::to_string(keys++) + "', " +
                              quoted(load.url) + ")");
    std::vector<std::string> outcomes;
    for (int key = first; key < keys; ++key) {
      const std::string expression = "outcomes.n" + std::to_string(key) + " || ''";
      std::string outcome;
      spinUntil([&] { return (outcome = evaluate(mainTab(), expression)) != "\"\""; }, 10);
      outcomes.push_back(outcome == "\"\"" ? "" : outcome);
    }
    return outcomes;
  }
  std::string stays() {
    return evaluate(mainTab(),
                    "[window.policyPage, location.pathname.endsWith('/web/policy.html')]");
  }
  static bool asked(const PageServer& server, const std::string& path) {
    return std::find(server.paths.begin(), server.paths.end(), path) != server.paths.end();
  }

  static inline GTlsCertificate* trusted = nullptr;
  static inline GTlsCertificate* untrusted = nullptr;
  PageServer http;
  std::unique_ptr<PageServer> https;
  std::unique_ptr<PageServer> stranger;
  int keys = 0;
};

TEST_F(PageNetworkTest, SubresourcesAndSocketsReachTheServers) {
  std::vector<Load> loads;
  for (const PageServer* server : {&http, https.get()}) {
    const std::vector<Load> each = {
        {"script", server->url("/probe.js"), "load"},
        {"image", server->url("/dot.svg"), "load"},
        {"fetch", server->url("/data.txt"), "load"},
        {"request", server->url("/data.txt"), "load"},
        {"socket", server->socketUrl("/echo"), "load"},
        // WebKit's cross-origin rule: the answer does not let a file page read it.
        {"fetch", server->url("/closed/data.txt"), "error"},
        {"request", server->url("/closed/data.txt"), "error"},
        // File reads stay below the web folder, whoever asks.
        {"script", server->url("/to/file:///etc/passwd"), "error"},
    };
    loads.insert(loads.end(), each.begin(), each.end());
  }
  // A certificate from an authority nobody trusts is still refused.
  for (const Load& load : std::vector<Load>{{"script", stranger->url("/probe.js"), "error"},
                                            {"fetch", stranger->url("/data.txt"), "error"},
                                            {"socket", stranger->socketUrl("/echo"), "error"}})
    loads.push_back(load);

  const auto outcomes = settle(loads);
  for (std::size_t i = 0; i < loads.size(); ++i)
    EXPECT_EQ(outcomes[i], "\"" + loads[i].outcome + "\"") << loads[i].kind << " " << loads[i].url;
  EXPECT_EQ(evaluate(mainTab(), "window.probeRuns"), "2");
  EXPECT_TRUE(asked(*https, "/echo"));
  EXPECT_EQ(stranger->paths, std::vector<std::string>{})
      << "a request passed an untrusted certificate";
}

// What comes from the network loads as a part of the page, never as a page of the tab.
TEST_F(PageNetworkTest, NetworkContentNeverTakesTheTab) {
  for (const PageServer* server : {&http, https.get()}) {
    const std::vector<Load> loads = {
        {"image", server->url("/to/" + server->url("/redirected.html")), "error"},
        {"fetch", server->url("/fetched.html"), "load"},
        {"script", server->url("/leave.js"), "load"},
    };
    const auto outcomes = settle(loads);
    for (std::size_t i = 0; i < loads.size(); ++i)
      EXPECT_EQ(outcomes[i], "\"" + loads[i].outcome + "\"") << loads[i].url;
    for (const std::string& navigation :
         {"location = " + quoted(server->url("/location.html")),
          "window.open(" + quoted(server->url("/window.html")) + ")",
          "addFrame(" + quoted(server->url("/frame.html")) + ")"})
      evaluate(mainTab(), "(" + navigation + ", 1)");
    spinFor(1.0);
    EXPECT_EQ(stays(), "[true,true]") << server->url("/");
    EXPECT_TRUE(asked(*server, "/redirected.html") && asked(*server, "/fetched.html"));
    for (const std::string path : {"/left.html", "/location.html", "/window.html", "/frame.html"})
      EXPECT_FALSE(asked(*server, path)) << server->url(path) << " was loaded as a page";
  }
}

// Code, style and data reach the page only over https and wss, or from the loopback host;
// images, audio and video come over plain http from anywhere. What is refused never reaches
// the server. 127.0.0.2 stands for every host of the network here: only the loopback host
// by its usual names is exempt.
TEST_F(PageNetworkTest, PlainHttpFromTheNetworkRunsNoCode) {
  PageServer network("127.0.0.2");
  ASSERT_TRUE(network.ready());
  struct Kind {
    std::string name;
    std::string path;
    bool active;
  };
  const std::vector<Kind> kinds = {
      {"script", "/script.js", true},    {"worker", "/worker.js", true},
      {"style", "/style.css", true},     {"fetch", "/fetch.txt", true},
      {"request", "/request.txt", true}, {"events", "/stream.events", true},
      {"socket", "/echo", true},         {"image", "/image.svg", false},
      {"audio", "/audio.mp3", false},    {"video", "/video.mp4", false},
  };
  struct Server {
    const PageServer* server;
    bool trusted;  // active content may come from it
  };
  const std::vector<Server> servers = {{&http, true}, {https.get(), true}, {&network, false}};
  for (const Server& each : servers) {
    std::vector<Load> loads;
    for (const Kind& kind : kinds)
      loads.push_back(
          {kind.name,
           kind.name == "socket" ? each.server->socketUrl(kind.path) : each.server->url(kind.path),
           ""});
    settle(loads);
    for (const Kind& kind : kinds)
      EXPECT_EQ(asked(*each.server, kind.path), each.trusted || !kind.active)
          << kind.name << " from " << each.server->url("/");
  }
  // The loopback host by name, and frames, which only the web folder fills, from anywhere.
  std::string localhost = http.url("/by-name.js");
  localhost.replace(localhost.find("127.0.0.1"), 9, "localhost");
  settle({{"script", localhost, ""}});
  EXPECT_TRUE(asked(http, "/by-name.js"));
  for (const PageServer* server : {&http, https.get(), &network})
    evaluate(mainTab(), "(addFrame(" + quoted(server->url("/frame.html")) + "), 1)");
  spinFor(1.0);
  for (const PageServer* server : {&http, https.get(), &network})
    EXPECT_FALSE(asked(*server, "/frame.html")) << server->url("/frame.html");
  EXPECT_EQ(stays(), "[true,true]");
}

}  // namespace
}  // namespace velto::testing
