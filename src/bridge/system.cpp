#include "bridge/system.h"

#include <openssl/rand.h>

#include <random>

#include "page/page.h"
#include "text/unicode.h"
#include "text/url.h"
#include "text/uuid.h"

namespace velto {

namespace {

constexpr std::size_t deviceNameLength = 40;
constexpr std::size_t titleLength = 60;
constexpr std::size_t bodyLength = 160;
// User initiated, with idle system and display sleep disabled.
constexpr std::uint64_t keepAwakeOptions = 0x10000FFFFFFull;
constexpr std::uint64_t notificationOptions = 6;  // sound and alert
constexpr int informationalRequest = 10;
// How many programs (a browser, a mail client, the settings) a page may start, and how many
// notifications it may post, within `spanSeconds`.
constexpr std::size_t launchesPerSpan = 5;
constexpr std::size_t notificationsPerSpan = 10;
constexpr double spanSeconds = 10;
constexpr std::string_view settingsPrefix =
    "x-apple.systempreferences:com.apple.preference.security?";

std::uint32_t secureRandom32() {
  std::uint32_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) == 1) return value;
  return std::random_device()();
}

// Uniform in [0, bound): values past the last whole multiple of `bound` are drawn again.
std::uint32_t secureRandomBelow(std::uint32_t bound) {
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  std::uint32_t value = secureRandom32();
  while (value >= limit) value = secureRandom32();
  return value % bound;
}

}  // namespace

System::System(std::weak_ptr<Page> app, Platform& platform)
    : app(std::move(app)),
      system(platform),
      store(platform.defaults),
      launches(launchesPerSpan, spanSeconds),
      notifications(notificationsPerSpan, spanSeconds) {}

// The web application was written for this host's first platform and keys on this answer.
json::Value System::platformName(const Args&) {
  return std::string("mac");
}

json::Value System::version(const Args&) {
  return system.bundle.shortVersion();
}

json::Value System::deviceName(const Args&) {
  return firstCharacters(system.device.localizedHostName().value_or("Mac"), deviceNameLength);
}

json::Value System::language(const Args&) {
  const auto languages = system.device.preferredLanguages();
  return languages.empty() ? std::string("en") : languages.front();
}

std::string System::deviceCode() {
  if (auto stored = store.string("code")) return *stored;
  const std::string code = std::to_string(secureRandomBelow(900000000) + 100000000);
  store.setString("code", code);
  store.setString("machine", newUUID());
  return code;
}

json::Value System::deviceCodeCommand(const Args&) {
  return deviceCode();
}

json::Value System::machineId(const Args&) {
  deviceCode();
  return store.string("machine").value_or("");
}

json::Value System::keepAwake(const Args& a) {
  const bool on = a.n(0) != 0;
  if (on && !awake) {
    // An activity that could not be begun is asked for again by the next call.
    if (const auto token = system.workspace.beginActivity(keepAwakeOptions, "Remote session"))
      awake = token;
  } else if (!on && awake) {
    system.workspace.endActivity(*awake);
    awake.reset();
  }
  return std::monostate();
}

json::Value System::getClipboard(const Args&) {
  return system.clipboard.text().value_or("");
}

json::Value System::setClipboard(const Args& a) {
  system.clipboard.setText(std::string(a.s(0)));
  return std::monostate();
}

json::Value System::open(const Args& a) {
  const std::string_view url = a.s(0);
  const auto scheme = urlScheme(url);
  if (scheme && (*scheme == "https" || *scheme == "mailto" || *scheme == "tel") &&
      launches.take(system.clock.now()))
    system.workspace.openURL(std::string(url));
  return std::monostate();
}

json::Value System::dragWindow(const Args&) {
  const auto type = system.application.currentEventType();
  if (!type || (*type != leftMouseDown && *type != leftMouseDragged)) return std::monostate();
  if (const auto tab = app.lock()) tab->dragWindow();
  return std::monostate();
}

json::Value System::askNotifications(const Args&) {
  system.workspace.requestNotificationAuthorization(notificationOptions);
  return std::monostate();
}

json::Value System::notifyCommand(const Args& a) {
  notify(a.s(0), a.s(1));
  return std::monostate();
}

// Only while the user is elsewhere: in front, the page shows its own news.
void System::notify(std::string_view title, std::string_view body) {
  if (system.application.isActive() || !notifications.take(system.clock.now())) return;
  system.application.requestUserAttention(informationalRequest);
  system.workspace.postNotification(newUUID(), firstCharacters(title, titleLength),
                                    firstCharacters(body, bodyLength));
}

json::Value System::touchAllowed(const Args&) {
  return system.device.accessibilityTrusted();
}

json::Value System::screenAllowed(const Args&) {
  return system.device.screenCaptureAllowed();
}

json::Value System::openTouchSettings(const Args&) {
  system.device.requestAccessibility();
  settings("Privacy_Accessibility");
  return std::monostate();
}

json::Value System::openScreenSettings(const Args&) {
  system.device.requestScreenCapture();
  settings("Privacy_ScreenCapture");
  return std::monostate();
}

void System::settings(std::string_view anchor) {
  if (!launches.take(system.clock.now())) return;
  system.workspace.openSettingsURL(std::string(settingsPrefix) + std::string(anchor));
}

json::Value System::restartCommand(const Args&) {
  restart();
  return std::monostate();
}

// After the reply, so the page's call completes before the application goes.
void System::restart() {
  Platform& platform = system;
  system.mainQueue.post([&platform] {
    platform.workspace.launchNewInstance();
    platform.application.terminate();
  });
}

json::Value System::newTab(const Args&) {
  system.mainQueue.post([weak = app] {
    if (const auto tab = weak.lock()) tab->openTab();
  });
  return std::monostate();
}

json::Value System::exit(const Args&) {
  system.application.terminate();
  return std::monostate();
}

}  // namespace velto
