#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_support.h"
#include "host.h"
#include "input/remote_input.h"

namespace velto::testing {
namespace {

constexpr const char* login = "org.freedesktop.login1";
constexpr const char* loginPath = "/org/freedesktop/login1";

[[maybe_unused]] ::testing::Environment* const systemBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

void setSessionId(const std::optional<std::string>& id) {
  if (id)
    g_setenv("XDG_SESSION_ID", id->c_str(), TRUE);
  else
    g_unsetenv("XDG_SESSION_ID");
}

// Every call logind's main object got, as "Method(arguments)".
std::vector<std::string> loginCalls() {
  std::vector<std::string> found;
  GVariant* reply = g_dbus_connection_call_sync(
      systemBusConnection(), login, loginPath, "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
      G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return {"<no answer>"};
  GVariantIter* calls = nullptr;
  g_variant_get(reply, "(a(tsav))", &calls);
  guint64 time = 0;
  const gchar* method = nullptr;
  GVariantIter* arguments = nullptr;
  while (g_variant_iter_next(calls, "(t&sav)", &time, &method, &arguments)) {
    std::string call = std::string(method) + "(";
    GVariant* argument = nullptr;
    for (bool first = true; g_variant_iter_next(arguments, "v", &argument); first = false) {
      gchar* printed = g_variant_print(argument, FALSE);
      call += (first ? "" : ",") + std::string(printed);
      g_free(printed);
      g_variant_unref(argument);
    }
    g_variant_iter_free(arguments);
    found.push_back(call + ")");
  }
  g_variant_iter_free(calls);
  g_variant_unref(reply);
  return found;
}

class PowerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(g_getenv("DBUS_SYSTEM_BUS_ADDRESS"), nullptr);
    logind = std::make_unique<DBusMock>(systemBusConnection(), true, login, loginPath,
                                        std::vector<std::string>{"--template", "logind"});
    ASSERT_TRUE(logind->ready());
    // The session logind files this process in, when its login did not say.
    ASSERT_TRUE(logind->control("AddSession",
                                g_variant_new("(ssusb)", "c9", "seat0", 1000, "tester", TRUE)));
  }
  static void TearDownTestSuite() { logind.reset(); }
  void TearDown() override { setSessionId(std::nullopt); }

  // The action as the viewer asks for it, with input trusted under the test's X server.
  static void request(const std::string& action) {
    RemoteInput input(linuxPlatform().platform());
    input.apply("{\"t\":\"power\",\"action\":" + jsString(action) + "}", {1920, 1080});
  }
  static bool findsSessionsByPid() {
    return logind->control(
        "AddMethod", g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "GetSessionByPID",
                                   "u", "o", "ret = '/org/freedesktop/login1/session/c9'"));
  }

  static std::unique_ptr<DBusMock> logind;
};

std::unique_ptr<DBusMock> PowerTest::logind;

TEST_F(PowerTest, EachActionMakesExactlyItsLogindCall) {
  struct Case {
    std::string action;
    std::optional<std::string> sessionId;
    std::vector<std::string> calls;
  };
  const std::string pid = std::to_string(getpid());
  const Case cases[] = {
      {"lock", "c7", {"LockSession('c7')"}},
      {"logoff", "c7", {"TerminateSession('c7')"}},
      {"restart", "c7", {"Reboot(false)"}},
      {"shutdown", std::nullopt, {"PowerOff(false)"}},
      {"lock", std::nullopt, {"GetSessionByPID(" + pid + ")", "LockSession('c9')"}},
      {"logoff", std::nullopt, {"GetSessionByPID(" + pid + ")", "TerminateSession('c9')"}},
  };
  ASSERT_TRUE(findsSessionsByPid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " in " + c.sessionId.value_or("no named session"));
    ASSERT_TRUE(logind->control("ClearCalls", nullptr));
    setSessionId(c.sessionId);
    request(c.action);
    EXPECT_EQ(loginCalls(), c.calls);
  }
}

TEST_F(PowerTest, OtherNamesMakeNoCall) {
  setSessionId("c7");
  for (const char* action :
       {"Lock", "LOGOFF", "Restart", "shutDown", "reboot", "logout", "poweroff", "lock ", ""}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(logind->control("ClearCalls", nullptr));
    request(action);
    EXPECT_EQ(loginCalls(), std::vector<std::string>{});
  }
}

// Without a session of its own, the session actions have nothing to act on.
TEST_F(PowerTest, SessionActionsNeedAKnownSession) {
  ASSERT_TRUE(logind->control(
      "AddMethod",
      g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                    "raise dbus.exceptions.DBusException('no session', "
                    "name='org.freedesktop.login1.NoSessionForPID')")));
  for (const char* action : {"lock", "logoff"}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(logind->control("ClearCalls", nullptr));
    request(action);
    EXPECT_EQ(loginCalls(),
              std::vector<std::string>{"GetSessionByPID(" + std::to_string(getpid()) + ")"});
  }
}

// Outside the suite that serves logind: nothing answers, and every action still returns.
TEST(PowerWithoutLogindTest, EveryActionReturns) {
  setSessionId("c7");
  auto& power = linuxPlatform().platform().power;
  power.lockScreen();
  power.restart();
  power.shutDown();
  power.logOut();
  setSessionId(std::nullopt);
  power.lockScreen();
  power.logOut();
}

}  // namespace
}  // namespace velto::testing
