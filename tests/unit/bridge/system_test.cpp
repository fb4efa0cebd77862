/*
 * Tests the bridge commands that reach the system: identity, device facts, keep-awake, clipboard,
 * opening addresses, notifications, settings, and ending or restarting the app. Each call goes in
 * as JSON text, and the test then reads what the fake platform recorded. Some commands act during
 * the call, while restart and newTab only queue their work, so those tests check the state before
 * and after running the main queue. Tab commands need a real tab; the others run on a bridge
 * without one.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/app_delegate.h"
#include "bridge/bridge.h"
#include "fake_platform.h"

namespace velto {
namespace {

class SystemCommandsTest : public ::testing::Test {
 protected:
  // `arguments` is raw JSON, inserted unquoted, so tests can pass numbers, booleans or too few
  // values.
  std::string call(const std::string& name, const std::string& arguments = "[]") {
    return bridge.handle("[\"" + name + "\", " + arguments + "]");
  }
  fakes::FakePlatform fake;
  Bridge bridge{std::weak_ptr<Page>(), fake.platform};
};

TEST_F(SystemCommandsTest, FirstIdentityCallCreatesBothKeysTogether) {
  const std::string machine = call("machineId");
  ASSERT_EQ(fake.defaults.values.size(), 2u);
  const std::string code = fake.defaults.values.at("code");
  // Nine digits, the first not zero, so the code keeps its length when read as a number.
  EXPECT_TRUE(std::regex_match(code, std::regex("[1-9][0-9]{8}"))) << code;
  EXPECT_TRUE(std::regex_match(
      fake.defaults.values.at("machine"),
      std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  EXPECT_EQ(machine, "[\"" + fake.defaults.values.at("machine") + "\"]");
  EXPECT_EQ(call("deviceCode"), "[\"" + code + "\"]");
  EXPECT_EQ(call("machineId"), machine);
}

TEST_F(SystemCommandsTest, StoredIdentityRules) {
  // Identity is made only when the machine id is asked for or missing in a way the rules allow: a
  // stored code is kept even alone, while a lone machine id is replaced along with a new code.
  fake.defaults.values = {{"code", "12ab"}};
  EXPECT_EQ(call("deviceCode"), R"(["12ab"])");  // whatever its form
  EXPECT_EQ(call("machineId"), R"([""])");       // a lone code is not repaired
  fake.defaults.values = {{"machine", "OLD"}};
  call("machineId");
  EXPECT_NE(fake.defaults.values.at("machine"), "OLD");  // a lone machine id is replaced
  EXPECT_EQ(fake.defaults.values.count("code"), 1u);
}

TEST_F(SystemCommandsTest, DeviceCodesAreSpreadOverTheWholeRange) {
  std::set<char> firstDigits;
  for (int i = 0; i < 200; ++i) {
    // Without clearing, the stored code would come back and the loop would see one digit 200
    // times.
    fake.defaults.values.clear();
    // Index 2 skips the opening bracket and quote of the reply.
    firstDigits.insert(call("deviceCode")[2]);
  }
  // Nine first digits are possible; requiring eight leaves room for chance.
  EXPECT_GE(firstDigits.size(), 8u);
  EXPECT_EQ(firstDigits.count('0'), 0u);
}

TEST_F(SystemCommandsTest, DeviceFacts) {
  EXPECT_EQ(call("deviceName"), R"(["Mac"])");
  fake.device.hostName = std::string(45, 'n');
  EXPECT_EQ(call("deviceName"), "[\"" + std::string(40, 'n') + "\"]");
  // The family emoji is several code points joined into one visible character. It is the 40th, so
  // it stays whole and only "tail" is cut.
  fake.device.hostName = std::string(39, 'n') + "👨‍👩‍👧" + "tail";
  EXPECT_EQ(call("deviceName"), "[\"" + std::string(39, 'n') + "👨‍👩‍👧\"]");
  EXPECT_EQ(call("language"), R"(["en"])");
  fake.device.languages = {"zh-Hans-CN", "en-US"};
  EXPECT_EQ(call("language"), R"(["zh-Hans-CN"])");
  EXPECT_EQ(call("version"), R"(["1.2.3"])");
  EXPECT_EQ(call("touchAllowed"), "[false]");
  fake.device.trusted = true;
  fake.device.captureAllowed = true;
  EXPECT_EQ(call("touchAllowed"), "[true]");
  EXPECT_EQ(call("screenAllowed"), "[true]");
}

TEST_F(SystemCommandsTest, KeepAwakeHoldsAtMostOneActivity) {
  // Switching off with nothing held must not end an activity.
  EXPECT_EQ(call("keepAwake", "[0]"), "[null]");
  EXPECT_TRUE(fake.workspace.ended.empty());
  call("keepAwake", "[1]");
  call("keepAwake", "[true]");
  ASSERT_EQ(fake.workspace.activities.size(), 1u);
  EXPECT_EQ(fake.workspace.activities[0].options, 1099528404991u);
  EXPECT_EQ(fake.workspace.activities[0].reason, "Remote session");
  call("keepAwake", R"(["1"])");  // text reads as 0: off
  EXPECT_EQ(fake.workspace.ended, std::vector<std::uint64_t>{1});
  call("keepAwake");
  EXPECT_EQ(fake.workspace.ended.size(), 1u);
  // Any number but zero switches it on; cutting -0.5 to a whole number first would give 0 and
  // leave it off.
  call("keepAwake", "[-0.5]");
  EXPECT_EQ(fake.workspace.activities.size(), 2u);
}

// Nothing holds the first ones; once something does, that one activity stays.
TEST_F(SystemCommandsTest, KeepAwakeAsksAgainWhileNothingHoldsIt) {
  // The fake now starts activities that hold nothing, so each request tries again and switching
  // off has nothing to end. Once one holds, the next request adds none: 2 + 1 = 3 activities, and
  // only the third is ended.
  fake.workspace.activitiesHoldNothing = true;
  call("keepAwake", "[1]");
  call("keepAwake", "[1]");
  EXPECT_EQ(fake.workspace.activities.size(), 2u);
  call("keepAwake", "[0]");
  EXPECT_TRUE(fake.workspace.ended.empty());
  fake.workspace.activitiesHoldNothing = false;
  call("keepAwake", "[1]");
  call("keepAwake", "[1]");
  EXPECT_EQ(fake.workspace.activities.size(), 3u);
  call("keepAwake", "[0]");
  EXPECT_EQ(fake.workspace.ended, std::vector<std::uint64_t>{3});
}

TEST_F(SystemCommandsTest, Clipboard) {
  EXPECT_EQ(call("getClipboard"), R"([""])");
  EXPECT_EQ(call("setClipboard", R"(["héllo\n"])"), "[null]");
  EXPECT_EQ(fake.clipboard.content, "héllo\n");
  EXPECT_EQ(call("getClipboard"), R"(["héllo\n"])");
  // A number is not text and reads as empty, which clears the earlier content.
  call("setClipboard", "[5]");
  EXPECT_EQ(fake.clipboard.content, "");
}

TEST_F(SystemCommandsTest, OpenPassesOnlyThreeSchemes) {
  // The scheme must match in lower case, so "HTTPS:" is refused like "http:", and so is an address
  // with a space in it.
  for (const char* url :
       {"https://example.com/a", "mailto:a@b.c", "tel:+1555", "http://example.com",
        "HTTPS://example.com", "file:///etc/passwd", "javascript:alert(1)", "example.com", "",
        "https://bad host", "x-apple.systempreferences:x"})
    call("open", std::string("[\"") + url + "\"]");
  call("open", "[42]");
  EXPECT_EQ(fake.workspace.opened,
            (std::vector<std::string>{"https://example.com/a", "mailto:a@b.c", "tel:+1555"}));
}

// A page asking without pause starts only a few programs and posts only a few notifications;
// once the span has passed it may again.
TEST_F(SystemCommandsTest, OpeningAndNotifyingStopAtTheirBudgets) {
  // Notifications are posted only from the background; an active app would leave the second budget
  // untested.
  fake.application.active = false;
  for (int i = 0; i < 100; ++i) {
    call("open", R"(["https://example.com/"])");
    call("notify", R"(["t", "b"])");
  }
  EXPECT_EQ(fake.workspace.opened.size(), 5u);
  EXPECT_EQ(fake.workspace.notifications.size(), 10u);
  // The fake clock stands still during the loop, so the 100 rounds fall in one span. Ten seconds
  // later one more of each gets through.
  fake.clock.seconds = fake.clock.seconds + 10;
  call("open", R"(["https://example.com/"])");
  call("notify", R"(["t", "b"])");
  EXPECT_EQ(fake.workspace.opened.size(), 6u);
  EXPECT_EQ(fake.workspace.notifications.size(), 11u);
}

TEST_F(SystemCommandsTest, NotifyOnlyFromTheBackground) {
  fake.application.active = true;
  call("notify", R"(["t", "b"])");
  EXPECT_TRUE(fake.workspace.notifications.empty());
  EXPECT_TRUE(fake.application.attentionRequests.empty());

  fake.application.active = false;
  // The flag is two code points but one character, the 60th, so the title keeps it whole and loses
  // "cut".
  const std::string title = std::string(59, 't') + "🇩🇪" + "cut";
  const std::string body(200, 'b');
  call("notify", "[\"" + title + "\", \"" + body + "\"]");
  call("notify");
  ASSERT_EQ(fake.workspace.notifications.size(), 2u);
  EXPECT_EQ(fake.workspace.notifications[0].title, std::string(59, 't') + "🇩🇪");
  EXPECT_EQ(fake.workspace.notifications[0].body, std::string(160, 'b'));
  EXPECT_EQ(fake.workspace.notifications[1].title, "");
  // With equal identifiers the later notification would replace the earlier one.
  EXPECT_NE(fake.workspace.notifications[0].identifier, fake.workspace.notifications[1].identifier);
  EXPECT_EQ(fake.application.attentionRequests, (std::vector<int>{10, 10}));
}

TEST_F(SystemCommandsTest, PermissionsAndSettings) {
  EXPECT_EQ(call("askNotifications"), "[null]");
  EXPECT_EQ(fake.workspace.authorizationRequests, std::vector<std::uint64_t>{6});
  call("openTouchSettings");
  call("openScreenSettings");
  EXPECT_EQ(fake.device.accessibilityRequests, 1);
  EXPECT_EQ(fake.device.captureRequests, 1);
  EXPECT_EQ(fake.workspace.settingsOpened,
            (std::vector<std::string>{
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"}));
}

TEST_F(SystemCommandsTest, RestartLaunchesThenEndsAfterTheReply) {
  EXPECT_EQ(call("restart"), "[null]");
  // The reply has to get out before the app ends, so launching and terminating wait on the main
  // queue.
  EXPECT_TRUE(fake.application.events.empty());
  fake.workspace.launchSucceeds = false;  // ends even when the launch failed
  fake.mainQueue.runPending();
  EXPECT_EQ(fake.application.events, (std::vector<std::string>{"launch", "terminate"}));
}

TEST_F(SystemCommandsTest, ExitEndsDuringTheCall) {
  call("exit");
  EXPECT_EQ(fake.application.events, std::vector<std::string>{"terminate"});
}

TEST(SystemTabCommandsTest, NewTabOpensAfterTheReply) {
  fakes::FakePlatform fake;
  auto delegate = std::make_shared<AppDelegate>(fake.platform);
  fake.application.setDelegate(delegate.get());
  delegate->applicationDidFinishLaunching();
  EXPECT_EQ(delegate->tabs[0]->bridge().handle(R"(["newTab", []])"), "[null]");
  // Still one tab: the new one is made only when the queue runs.
  EXPECT_EQ(delegate->tabs.size(), 1u);
  fake.mainQueue.runPending();
  EXPECT_EQ(delegate->tabs.size(), 2u);
}

TEST(SystemTabCommandsTest, DragWindowOnlyWhileTheLeftButtonIsHeld) {
  fakes::FakePlatform fake;
  auto tab = std::make_shared<Tab>(fake.platform, false);
  auto& window = static_cast<fakes::FakeWindow&>(*tab->window);
  // No current event and other event types must not start a drag; only the last two of the six do.
  const std::optional<int> types[] = {std::nullopt, 2, 3, 5, leftMouseDown, leftMouseDragged};
  for (const auto& type : types) {
    fake.application.eventType = type;
    tab->bridge().handle(R"(["dragWindow", []])");
  }
  EXPECT_EQ(window.drags, 2);
}

TEST(SystemTabCommandsTest, DragWindowWithoutTheTabDoesNothing) {
  fakes::FakePlatform fake;
  Bridge orphan(std::weak_ptr<Page>(), fake.platform);
  // The event alone would allow a drag, so it is the missing tab that stops it.
  fake.application.eventType = leftMouseDown;
  EXPECT_EQ(orphan.handle(R"(["dragWindow", []])"), "[null]");
}

}  // namespace
}  // namespace velto
