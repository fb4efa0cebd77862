// Keep-awake against a mocked logind on the program's private system bus (registered in
// power_test.cpp) and a mocked session manager and desktop portal on the session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "desktop_support.h"
#include "host.h"

namespace velto::testing {
namespace {

constexpr const char* login = "org.freedesktop.login1";
constexpr const char* loginPath = "/org/freedesktop/login1";
const std::string heldLock = "idle:sleep|Tumo Velto|Remote session|block";

// logind's inhibitors as "what|who|why|mode".
std::vector<std::string> inhibitors() {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      systemBusConnection(), login, loginPath, "org.freedesktop.login1.Manager", "ListInhibitors",
      nullptr, G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return {"<no answer>"};
  std::vector<std::string> held;
  g_autoptr(GVariantIter) list = nullptr;
  g_variant_get(reply, "(a(ssssuu))", &list);
  const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
  guint32 uid = 0, pid = 0;
  while (g_variant_iter_next(list, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
    held.push_back(std::string(what) + "|" + who + "|" + why + "|" + mode);
  return held;
}

bool noInhibitors() {
  return inhibitors().empty();
}

constexpr const char* portalRequest = "/org/freedesktop/portal/desktop/request/1_0/t";

// The desktop portal's inhibit interface, which answers every call with the same request.
std::unique_ptr<DBusMock> inhibitPortal() {
  auto portal = std::make_unique<DBusMock>(
      sessionBus(), false, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      std::vector<std::string>{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                               "org.freedesktop.portal.Inhibit"});
  if (!portal->ready()) return nullptr;
  const std::string answer = std::string("ret = '") + portalRequest + "'";
  if (!portal->control("AddMethod", g_variant_new("(sssss)", "org.freedesktop.portal.Inhibit",
                                                  "Inhibit", "sua{sv}", "o", answer.c_str())) ||
      !portal->control("AddObject",
                       g_variant_new_parsed("(%o, 'org.freedesktop.portal.Request', @a{sv} {}, "
                                            "[('Close', '', '', '')])",
                                            portalRequest)))
    return nullptr;
  return portal;
}

class KeepAwakeLocksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    logind = std::make_unique<DBusMock>(systemBusConnection(), true, login, loginPath,
                                        std::vector<std::string>{"--template", "logind"});
    ASSERT_TRUE(logind->ready());
  }
  static void TearDownTestSuite() { logind.reset(); }
  void keepAwake(int on) {
    EXPECT_EQ(bridge.handle("[\"keepAwake\",[" + std::to_string(on) + "]]"), "[null]");
  }

  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
  static std::unique_ptr<DBusMock> logind;
};

std::unique_ptr<DBusMock> KeepAwakeLocksTest::logind;

TEST_F(KeepAwakeLocksTest, OnHoldsOneLogindLockUntilOff) {
  ASSERT_TRUE(noInhibitors());
  keepAwake(1);
  EXPECT_EQ(inhibitors(), std::vector<std::string>{heldLock});
  keepAwake(1);
  EXPECT_EQ(inhibitors(), std::vector<std::string>{heldLock});
  keepAwake(0);
  EXPECT_TRUE(spinUntil(noInhibitors, 10));
  keepAwake(0);
  EXPECT_TRUE(noInhibitors());
  // And again after that.
  keepAwake(1);
  EXPECT_EQ(inhibitors(), std::vector<std::string>{heldLock});
  keepAwake(0);
  EXPECT_TRUE(spinUntil(noInhibitors, 10));
}

TEST_F(KeepAwakeLocksTest, OnAsksTheSessionManagerToo) {
  DBusMock manager(
      sessionBus(), false, "org.gnome.SessionManager", "/org/gnome/SessionManager",
      {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"});
  ASSERT_TRUE(manager.ready());
  ASSERT_TRUE(manager.control("AddMethod", g_variant_new("(sssss)", "org.gnome.SessionManager",
                                                         "Inhibit", "susu", "u", "ret = 42")));
  ASSERT_TRUE(manager.control(
      "AddMethod", g_variant_new("(sssss)", "org.gnome.SessionManager", "Uninhibit", "u", "", "")));
  const auto portal = inhibitPortal();
  ASSERT_TRUE(portal);
  keepAwake(1);
  // Against idleness (8) and suspend (4), for no window in particular.
  EXPECT_EQ(
      manager.calls("Inhibit"),
      (std::vector<std::vector<std::string>>{{"com.tumo.Velto", "0", "Remote session", "12"}}));
  EXPECT_EQ(inhibitors(), std::vector<std::string>{heldLock});
  keepAwake(0);
  EXPECT_TRUE(spinUntil([&] { return !manager.calls("Uninhibit").empty(); }, 5));
  EXPECT_EQ(manager.calls("Uninhibit"), (std::vector<std::vector<std::string>>{{"42"}}));
  EXPECT_TRUE(spinUntil(noInhibitors, 10));
  // The session manager holds the inhibition; the portal would only hand it on to it again.
  EXPECT_TRUE(portal->calls("Inhibit").empty());
}

// As on sway: no session manager or screen saver, but the desktop portal.
TEST_F(KeepAwakeLocksTest, WithoutSessionServicesOnAsksThePortal) {
  const auto portal = inhibitPortal();
  ASSERT_TRUE(portal);
  keepAwake(1);
  keepAwake(1);
  // Against suspend (4) and idleness (8), for no window in particular.
  EXPECT_EQ(portal->calls("Inhibit"),
            (std::vector<std::vector<std::string>>{{"", "12", "{'reason': <'Remote session'>}"}}));
  EXPECT_EQ(inhibitors(), std::vector<std::string>{heldLock});
  EXPECT_TRUE(portal->calls("Close", portalRequest).empty());
  keepAwake(0);
  EXPECT_TRUE(spinUntil([&] { return !portal->calls("Close", portalRequest).empty(); }, 5));
  EXPECT_EQ(portal->calls("Close", portalRequest), (std::vector<std::vector<std::string>>{{}}));
  EXPECT_TRUE(spinUntil(noInhibitors, 10));
}

// A session service mock at the path its name spells, giving `cookie` for every inhibition.
std::unique_ptr<DBusMock> cookieService(const std::string& name, const std::string& inhibit,
                                        const std::string& release, const std::string& cookie) {
  std::string path = "/" + name;
  std::replace(path.begin(), path.end(), '.', '/');
  auto service = std::make_unique<DBusMock>(sessionBus(), false, name, path,
                                            std::vector<std::string>{name, path, name});
  if (!service->ready()) return nullptr;
  const std::string answer = "ret = " + cookie;
  if (!service->control("AddMethod", g_variant_new("(sssss)", name.c_str(), "Inhibit",
                                                   inhibit.c_str(), "u", answer.c_str())) ||
      !service->control("AddMethod",
                        g_variant_new("(sssss)", name.c_str(), release.c_str(), "u", "", "")))
    return nullptr;
  return service;
}

enum class Service { logind, sessionManager, screenSaver };
using Calls = std::vector<std::vector<std::string>>;

// The three services keep-awake asks, each started when a test wants it there.
class LateServices {
 public:
  bool start(Service service) {
    switch (service) {
      case Service::logind:
        logind = std::make_unique<DBusMock>(systemBusConnection(), true, login, loginPath,
                                            std::vector<std::string>{"--template", "logind"});
        return logind->ready();
      case Service::sessionManager:
        manager = cookieService("org.gnome.SessionManager", "susu", "Uninhibit", "42");
        return manager != nullptr;
      case Service::screenSaver:
        saver = cookieService("org.freedesktop.ScreenSaver", "ss", "UnInhibit", "7");
        return saver != nullptr;
    }
    return false;
  }
  void stop(Service service) {
    if (service == Service::logind) logind.reset();
    if (service == Service::sessionManager) manager.reset();
    if (service == Service::screenSaver) saver.reset();
  }
  // Whether each service that runs holds exactly one inhibition of the host's.
  bool eachHoldsOne() {
    return (!logind || inhibitors() == std::vector<std::string>{heldLock}) &&
           (!manager || manager->calls("Inhibit").size() == 1) &&
           (!saver || saver->calls("Inhibit").size() == 1);
  }
  // Whether each service that runs was given its inhibition back, once.
  bool eachReleased() {
    return (!logind || noInhibitors()) &&
           (!manager || manager->calls("Uninhibit") == Calls{{"42"}}) &&
           (!saver || saver->calls("UnInhibit") == Calls{{"7"}});
  }
  DBusMock* sessionManager() { return manager.get(); }

 private:
  std::unique_ptr<DBusMock> logind, manager, saver;
};

class KeepAwakeLateServicesTest : public ::testing::Test {
 protected:
  void keepAwake(int on) {
    EXPECT_EQ(bridge.handle("[\"keepAwake\",[" + std::to_string(on) + "]]"), "[null]");
  }

  Bridge bridge{std::weak_ptr<Tab>(), linuxPlatform().platform()};
};

// Keep-awake is turned on while only some of the services run; the others come later. With
// nothing to hold, the page's next call asks again; with something held, the others are asked
// as they come.
TEST_F(KeepAwakeLateServicesTest, ServicesThatComeLaterAreAskedAndReleasedExactly) {
  using S = Service;
  const struct {
    const char* name;
    std::vector<Service> first, later;
    bool pageAsksAgain;
  } cases[] = {
      {"none, then all", {}, {S::logind, S::sessionManager, S::screenSaver}, true},
      {"logind, then the session services",
       {S::logind},
       {S::sessionManager, S::screenSaver},
       false},
      {"the session manager, then the others",
       {S::sessionManager},
       {S::logind, S::screenSaver},
       false},
      {"the screen saver, then logind", {S::screenSaver}, {S::logind}, false},
  };
  for (const auto& c : cases) {
    LateServices services;
    for (const auto service : c.first) ASSERT_TRUE(services.start(service)) << c.name;
    keepAwake(1);
    for (const auto service : c.later) ASSERT_TRUE(services.start(service)) << c.name;
    if (c.pageAsksAgain) keepAwake(1);
    EXPECT_TRUE(spinUntil([&] { return services.eachHoldsOne(); }, 10)) << c.name;
    keepAwake(1);
    spinFor(0.3);
    EXPECT_TRUE(services.eachHoldsOne()) << c.name;
    keepAwake(0);
    EXPECT_TRUE(spinUntil([&] { return services.eachReleased(); }, 10)) << c.name;
  }
}

// A session manager that restarts has forgotten the inhibition: the new one is asked, and only
// it gets the cookie back. One that starts after keep-awake is off is asked nothing.
TEST_F(KeepAwakeLateServicesTest, ARestartedSessionManagerIsAskedAgain) {
  LateServices services;
  ASSERT_TRUE(services.start(Service::logind));
  ASSERT_TRUE(services.start(Service::sessionManager));
  keepAwake(1);
  ASSERT_TRUE(services.eachHoldsOne());
  services.stop(Service::sessionManager);
  ASSERT_TRUE(services.start(Service::sessionManager));
  EXPECT_TRUE(spinUntil([&] { return services.eachHoldsOne(); }, 10));
  keepAwake(0);
  EXPECT_TRUE(spinUntil([&] { return services.eachReleased(); }, 10));
  services.stop(Service::sessionManager);
  ASSERT_TRUE(services.start(Service::sessionManager));
  spinFor(0.5);
  EXPECT_TRUE(services.sessionManager()->calls("Inhibit").empty());
}

// A portal backend that inhibits idleness only (as some do) refuses idle and suspend together
// after the request was made, with the request's Response: idleness and suspend are then asked
// for one by one, and both held until off.
TEST_F(KeepAwakeLocksTest, APortalThatRefusesBothTogetherIsAskedForEachAlone) {
  const std::string requests = "/org/freedesktop/portal/desktop/request/1_0/";
  auto portal = std::make_unique<DBusMock>(
      sessionBus(), false, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      std::vector<std::string>{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                               "org.freedesktop.portal.Inhibit"});
  ASSERT_TRUE(portal->ready());
  for (const char* name : {"both", "idle", "suspend"})
    ASSERT_TRUE(portal->control(
        "AddObject", g_variant_new_parsed("(%o, 'org.freedesktop.portal.Request', @a{sv} {}, "
                                          "[('Close', '', '', '')])",
                                          (requests + name).c_str())));
  // The refusal comes a moment after the reply, as the portal's backend answers it.
  const std::string answer =
      "from gi.repository import GLib\n"
      "ret = '" +
      requests +
      "' + {12: 'both', 8: 'idle', 4: 'suspend'}[args[1]]\n"
      "if args[1] == 12:\n"
      "    GLib.timeout_add(50, lambda path=ret: "
      "objects[path].EmitSignal('org.freedesktop.portal.Request',"
      " 'Response', 'ua{sv}', [dbus.UInt32(2), dbus.Dictionary({}, signature='sv')]) and False)";
  ASSERT_TRUE(
      portal->control("AddMethod", g_variant_new("(sssss)", "org.freedesktop.portal.Inhibit",
                                                 "Inhibit", "sua{sv}", "o", answer.c_str())));
  keepAwake(1);
  const auto flags = [&] {
    std::vector<std::string> asked;
    for (const auto& call : portal->calls("Inhibit")) asked.push_back(call.at(1));
    return asked;
  };
  EXPECT_TRUE(spinUntil([&] { return flags().size() == 3; }, 5));
  EXPECT_EQ(flags(), (std::vector<std::string>{"12", "8", "4"}));
  keepAwake(0);
  EXPECT_TRUE(
      spinUntil([&] { return portal->calls("Close", requests + "suspend").size() == 1; }, 5));
  EXPECT_EQ(portal->calls("Close", requests + "idle").size(), 1u);
  EXPECT_TRUE(portal->calls("Close", requests + "both").empty());
  EXPECT_TRUE(spinUntil(noInhibitors, 10));
}

// The host asked to quit by its page while keep-awake is on leaves no lock behind.
TEST_F(KeepAwakeLocksTest, ExitReleasesTheLock) {
  const ScratchFolder folder;
  const std::filesystem::path original(VELTO_HOST_EXECUTABLE);
  std::filesystem::copy(original.parent_path(), folder.path() + "/bundle",
                        std::filesystem::copy_options::recursive);
  writeFile(folder.path() + "/bundle/web/app.html", R"(<!doctype html><meta charset="utf-8"><script>
    AndroidApp.keepAwake(1);
    setInterval(() => { if (AndroidApp.getClipboard() === 'quit now') AndroidApp.exit(); }, 50);
  </script>)");
  Background host(
      {folder.path() + "/bundle/" + original.filename().string()},
      {"XDG_CONFIG_HOME=" + folder.path() + "/config", "XDG_DATA_HOME=" + folder.path() + "/data",
       "XDG_CACHE_HOME=" + folder.path() + "/cache"});
  ASSERT_TRUE(spinUntil([] { return inhibitors() == std::vector<std::string>{heldLock}; }, 60));

  writeFile(folder.path() + "/quit", "quit now");
  ASSERT_EQ(shellSpinning("xclip -selection clipboard -i '" + folder.path() + "/quit'"), 0);
  ASSERT_TRUE(spinUntil([&] { return host.exited(); }, 30));
  EXPECT_EQ(host.exitStatus(), 0);
  EXPECT_TRUE(spinUntil(noInhibitors, 10));
}

}  // namespace
}  // namespace velto::testing
