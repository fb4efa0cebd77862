#include <gtest/gtest.h>

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <gio/gio.h>
#include <signal.h>
#include <simdjson.h>

#include <chrono>
#include <fstream>
#include <set>

#include "bridge/bridge.h"
#include "host.h"
#include "tool_output.h"

namespace velto::testing {
namespace {

const std::string scripts = VELTO_TEST_SCRIPTS;

ToolOutput keyring(const std::string& command, const std::string& argument = "") {
  std::vector<std::string> argv{scripts + "/keyring.sh", command};
  if (!argument.empty()) argv.push_back(argument);
  return toolOutput(argv);
}
std::string storedKey() {
  return keyring("get").text;
}
int itemCount() {
  return std::stoi(keyring("count").text);
}

std::string callEnvelope(const std::string& command, const std::string& text) {
  std::string envelope = "[\"" + command + "\",[";
  json::appendString(envelope, text);
  return envelope + "]]";
}

// The one text of a reply envelope, or "<no text>".
std::string replyText(const std::string& reply) {
  simdjson::dom::parser parser;
  std::string_view text;
  if (parser.parse(reply).at(0).get_string().get(text)) return "<no text>";
  return std::string(text);
}

std::string call(Bridge& bridge, const std::string& command, const std::string& text) {
  return replyText(bridge.handle(callEnvelope(command, text)));
}

// The same call answered by another host process.
std::string probe(const std::string& command, const std::string& text) {
  return replyText(toolOutput({VELTO_PROTECTION_PROBE, callEnvelope(command, text)}).text);
}

// Node's AES-GCM under a key given as hex; "<failed>" when the box does not open.
std::string nodeOpen(const std::string& keyHex, const std::string& sealed) {
  const auto opened = toolOutput({"node", scripts + "/gcm.js", "open", keyHex, sealed});
  return opened.status == 0 ? fromHex(opened.text) : "<failed>";
}
std::string nodeSeal(const std::string& keyHex, const std::string& text) {
  return toolOutput({"node", scripts + "/gcm.js", "seal", keyHex, toHex(text)}).text;
}

// The sessions the keyring daemon holds open, by name.
std::set<std::string> openSessions() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets/session",
      "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
  if (!reply) return {"<no answer>"};
  const gchar* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  std::set<std::string> names;
  for (GDBusNodeInfo** child = node ? node->nodes : nullptr; child && *child; ++child)
    names.insert((*child)->path);
  if (node) g_dbus_node_info_unref(node);
  return names;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A gnome-keyring daemon with an unlocked login keyring on the test's private bus, and no
// key item at the start of each test.
class KeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(keyring("start").status, 0); }
  static void TearDownTestSuite() { EXPECT_EQ(keyring("stop").status, 0); }
  void SetUp() override {
    keyring("clear");
    ASSERT_EQ(itemCount(), 0);
  }
  std::string protect(const std::string& text) { return call(bridge, "protect", text); }
  std::string unprotect(const std::string& text) { return call(bridge, "unprotect", text); }

  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
};

TEST_F(KeyringTest, FirstCallMakesTheKeyThatAnotherProcessShares) {
  const std::string sealed = protect("first");
  ASSERT_NE(sealed, "");
  const std::string key = storedKey();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(unprotect(sealed), "first");
  EXPECT_EQ(probe("unprotect", sealed), "first");
  EXPECT_EQ(unprotect(probe("protect", "second")), "second");
  EXPECT_EQ(storedKey(), key);
  EXPECT_EQ(itemCount(), 1);
}

// The keyring is asked on the main thread, which must not run other tasks meanwhile.
TEST_F(KeyringTest, CallsRunNothingOfTheMainLoop) {
  bool ran = false;
  linuxPlatform().platform().mainQueue.post([&] { ran = true; });
  EXPECT_NE(protect("makes the key"), "");
  EXPECT_NE(protect("finds the key"), "");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(spinUntil([&] { return ran; }, 5));
}

// Opening a session costs a key exchange with the daemon: one serves every call.
TEST_F(KeyringTest, OneSessionServesEveryCall) {
  const std::string sealed = protect("first");
  ASSERT_NE(sealed, "");
  const auto sessions = openSessions();
  EXPECT_EQ(sessions.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(unprotect(protect("again")), "again");
    EXPECT_EQ(unprotect(sealed), "first");
    EXPECT_EQ(openSessions(), sessions);
  }
}

// Stopped and started again while the main loop did not run, so the host cannot know before
// its next call that the session it holds is gone with the old daemon.
TEST_F(KeyringTest, RestartedKeyringAnswersTheNextCall) {
  const std::string sealed = protect("before");
  ASSERT_NE(sealed, "");
  ASSERT_EQ(keyring("stop").status, 0);
  ASSERT_EQ(keyring("start").status, 0);
  EXPECT_EQ(unprotect(sealed), "before");
  const auto sessions = openSessions();
  EXPECT_EQ(sessions.size(), 1u);
  // The main loop then tells of the old daemon going and the new one coming, which changes
  // nothing about the session in use.
  spinFor(0.5);
  EXPECT_EQ(unprotect(protect("after")), "after");
  EXPECT_EQ(openSessions(), sessions);
  EXPECT_EQ(itemCount(), 1);
}

// A daemon that stops answering holds a call only until the call's deadline; once it goes on,
// so do the calls.
TEST_F(KeyringTest, FrozenKeyringHoldsACallOnlyUntilItsDeadline) {
  const std::string sealed = protect("before");
  ASSERT_NE(sealed, "");
  int daemon = 0;
  std::ifstream(std::string(g_get_home_dir()) + "/keyring-daemon.pid") >> daemon;
  ASSERT_GT(daemon, 0);
  ASSERT_EQ(kill(daemon, SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  const std::string frozen = unprotect(sealed);
  const double seconds = secondsSince(start);
  ASSERT_EQ(kill(daemon, SIGCONT), 0);
  EXPECT_EQ(frozen, "");
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(unprotect(sealed), "before");
  EXPECT_EQ(itemCount(), 1);
}

TEST_F(KeyringTest, StoredKeyIsNeverReplaced) {
  const std::string known = "00ff0a0d" + std::string(56, '7');
  ASSERT_EQ(keyring("put", known).status, 0);
  const std::string sealed = protect("kept");
  EXPECT_EQ(storedKey(), known);
  EXPECT_EQ(itemCount(), 1);
  EXPECT_EQ(nodeOpen(known, sealed), "kept");
  EXPECT_EQ(unprotect(sealed), "kept");
}

TEST_F(KeyringTest, TextsTravelBothWaysWithNodeCrypto) {
  ASSERT_NE(protect("make the key"), "");
  const std::string key = storedKey();
  const std::vector<std::string> texts{"", "plain ascii", "Zoë sagt 👋 — 東京 \"quoted\"\n\t",
                                       std::string(5000, 'x') + "é"};
  for (const auto& text : texts) {
    EXPECT_EQ(nodeOpen(key, protect(text)), text);
    EXPECT_EQ(unprotect(nodeSeal(key, text)), text);
  }
}

// The login keyring locked, as after an automatic login: the service's own prompt, answered
// through gcr's mock prompter, asks the user for its password.
class LockedKeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_setenv("GNOME_KEYRING_TEST_PROMPTER", gcr_mock_prompter_start(), TRUE);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(keyring("stop").status, 0);
    g_unsetenv("GNOME_KEYRING_TEST_PROMPTER");
    gcr_mock_prompter_stop();
  }
  // A daemon that unlocked the login keyring with its password, and no key item.
  void startUnlocked() {
    ASSERT_EQ(keyring("stop").status, 0);
    ASSERT_EQ(keyring("start").status, 0);
    keyring("clear");
    ASSERT_EQ(itemCount(), 0);
  }
  std::string protect(const std::string& text) { return call(bridge, "protect", text); }
  std::string unprotect(const std::string& text) { return call(bridge, "unprotect", text); }
  // The call that meets the lock answers "" without waiting for the user, whom the mock
  // prompter answers at once; it is made again until the prompt it expects has been answered,
  // as calls made while an earlier prompt is still up show none.
  void callUntilPrompted(const std::string& command, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(bridge, command, text), "") << command;
    EXPECT_LT(secondsSince(start), 2.0) << command;
    EXPECT_TRUE(spinUntil([&] {
      if (!gcr_mock_prompter_is_expecting()) return true;
      call(bridge, command, text);
      return false;
    }));
  }

  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
};

TEST_F(LockedKeyringTest, TheUserIsAskedToUnlockAndARefusalLosesNothing) {
  const struct {
    const char* name;
    bool keyBefore;
    bool unlocks;
  } cases[] = {
      {"key, unlocked", true, true},
      {"key, refused", true, false},
      {"no key, unlocked", false, true},
      {"no key, refused", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startUnlocked();
    const std::string sealed = c.keyBefore ? protect("before") : "";
    const std::string key = storedKey();
    ASSERT_EQ(keyring("lock").status, 0);
    if (c.unlocks)
      gcr_mock_prompter_expect_password_ok("velto-test", nullptr);
    else
      gcr_mock_prompter_expect_password_cancel();
    callUntilPrompted(c.keyBefore ? "unprotect" : "protect", c.keyBefore ? sealed : "new");
    if (c.unlocks) {
      // Once the keyring is open, the key there serves; a key is made only where none was.
      const auto opened = [&] {
        return c.keyBefore ? unprotect(sealed) == "before" : protect("x") != "";
      };
      EXPECT_TRUE(spinUntil(opened, 10));
      EXPECT_EQ(unprotect(protect("after")), "after");
      if (c.keyBefore) {
        EXPECT_EQ(storedKey(), key);
      }
      EXPECT_EQ(storedKey().size(), 64u);
    } else {
      // Dismissed: still locked, and no key made; a key there is read once a later call's
      // prompt is answered.
      spinFor(0.5);
      EXPECT_EQ(keyring("locked").text, "true");
      EXPECT_EQ(itemCount(), c.keyBefore ? 1 : 0);
      if (c.keyBefore) {
        gcr_mock_prompter_expect_password_ok("velto-test", nullptr);
        callUntilPrompted("unprotect", sealed);
        EXPECT_TRUE(spinUntil([&] { return unprotect(sealed) == "before"; }, 10));
        EXPECT_EQ(storedKey(), key);
      }
    }
    if (c.keyBefore || c.unlocks) {
      EXPECT_EQ(itemCount(), 1);
    }
  }
}

// An unlocked keyring is read without any prompt.
TEST_F(LockedKeyringTest, AnUnlockedKeyringShowsNoPrompt) {
  startUnlocked();
  const std::string sealed = protect("before");
  ASSERT_NE(sealed, "");
  EXPECT_EQ(unprotect(sealed), "before");
  EXPECT_EQ(keyring("locked").text, "false");
}

// A daemon for a user who has no keyring at all, whose prompts the test answers through gcr's
// mock prompter, set as the daemon's prompter by its test hook.
class NoDefaultKeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_setenv("GNOME_KEYRING_TEST_PROMPTER", gcr_mock_prompter_start(), TRUE);
    ASSERT_EQ(keyring("start-bare").status, 0);
    g_unsetenv("GNOME_KEYRING_TEST_PROMPTER");
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(keyring("stop").status, 0);
    gcr_mock_prompter_stop();
  }
  std::string protect(const std::string& text) { return call(bridge, "protect", text); }
  std::string unprotect(const std::string& text) { return call(bridge, "unprotect", text); }
  // Protects until the prompt that the mock prompter expects has been shown; calls made while
  // an earlier prompt is still up show none.
  void protectUntilPrompted() {
    EXPECT_TRUE(spinUntil([&] {
      protect("asks");
      return !gcr_mock_prompter_is_expecting();
    }));
  }

  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
};

TEST_F(NoDefaultKeyringTest, ServiceIsAskedToMakeOneAndTheKeyGoesThere) {
  ASSERT_EQ(keyring("default").text, "/");
  // The user dismisses the prompt: nothing is made.
  gcr_mock_prompter_expect_password_cancel();
  protectUntilPrompted();
  EXPECT_EQ(protect("dismissed"), "");
  EXPECT_EQ(keyring("default").text, "/");
  EXPECT_EQ(itemCount(), 0);

  // Asked again by a later call, the user gives the new keyring a password.
  gcr_mock_prompter_expect_password_ok("new keyring", nullptr);
  protectUntilPrompted();
  ASSERT_TRUE(spinUntil([] { return keyring("default").text != "/"; }));
  const std::string sealed = protect("kept");
  EXPECT_NE(sealed, "");
  EXPECT_EQ(unprotect(sealed), "kept");
  EXPECT_EQ(itemCount(), 1);
  EXPECT_EQ(storedKey().size(), 64u);
}

// Run on a bus where nothing provides or starts the Secret Service.
TEST(NoSecretServiceTest, ProtectedValuesAreEmptyAtOnce) {
  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call(bridge, "protect", "text"), "");
  EXPECT_EQ(call(bridge, "unprotect", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
            "");
  EXPECT_LT(secondsSince(start), 1.5);
  const auto names =
      toolOutput({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                  "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"});
  ASSERT_EQ(names.status, 0);
  EXPECT_EQ(names.text.find("org.freedesktop.secrets"), std::string::npos);
}

}  // namespace
}  // namespace velto::testing
