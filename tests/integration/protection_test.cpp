#include <gtest/gtest.h>

#include <simdjson.h>

#include <chrono>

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
std::string storedKey() { return keyring("get").text; }
int itemCount() { return std::stoi(keyring("count").text); }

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
  const std::vector<std::string> texts{"", "plain ascii", "Zoë sagt 👋 — 東京 \"quoted\"\n\t", std::string(5000, 'x') + "é"};
  for (const auto& text : texts) {
    EXPECT_EQ(nodeOpen(key, protect(text)), text);
    EXPECT_EQ(unprotect(nodeSeal(key, text)), text);
  }
}

TEST_F(KeyringTest, LockedKeyringAnswersNothingAtOnceAndKeepsTheKey) {
  const std::string sealed = protect("before");
  const std::string key = storedKey();
  ASSERT_EQ(keyring("lock").status, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(protect("while locked"), "");
  EXPECT_EQ(unprotect(sealed), "");
  // Asking the user to unlock would hold each call until the store's deadline.
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_EQ(itemCount(), 1);
  // A restarted daemon unlocks the login keyring with its password again.
  ASSERT_EQ(keyring("stop").status, 0);
  ASSERT_EQ(keyring("start").status, 0);
  EXPECT_EQ(storedKey(), key);
  EXPECT_EQ(unprotect(sealed), "before");
}

TEST_F(KeyringTest, LockedKeyringWithoutKeyGetsNoneAtOnce) {
  ASSERT_EQ(keyring("lock").status, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(protect("while locked"), "");
  EXPECT_LT(secondsSince(start), 2.0);
  ASSERT_EQ(keyring("stop").status, 0);
  ASSERT_EQ(keyring("start").status, 0);
  EXPECT_EQ(itemCount(), 0);
}

// Run on a bus where nothing provides or starts the Secret Service.
TEST(NoSecretServiceTest, ProtectedValuesAreEmptyAtOnce) {
  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call(bridge, "protect", "text"), "");
  EXPECT_EQ(call(bridge, "unprotect", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), "");
  EXPECT_LT(secondsSince(start), 1.5);
  const auto names = toolOutput({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"});
  ASSERT_EQ(names.status, 0);
  EXPECT_EQ(names.text.find("org.freedesktop.secrets"), std::string::npos);
}

}  // namespace
}  // namespace velto::testing
