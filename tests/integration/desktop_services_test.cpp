#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "desktop_support.h"
#include "host_page.h"
#include "platform/linux/desktop/desktop_device.h"
#include "platform/linux/desktop/gtk_app_window.h"
#include "platform/linux/glib/keyfile_defaults.h"

namespace velto::testing {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[maybe_unused]] ::testing::Environment* const systemBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

// Sets environment variables for one scope; a missing value unsets the variable.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = g_getenv(name.c_str());
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      g_setenv(name.c_str(), value->c_str(), TRUE);
    else
      g_unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved;
};

class DesktopServicesTest : public HostPageTest {
 protected:
  static Platform& platform() { return linuxPlatform().platform(); }
  std::string call(const std::string& expression) { return evaluate(mainTab(), expression); }

  // Another client takes the clipboard with `text`.
  void copyElsewhere(const std::string& text) {
    const std::string file = scratch.path() + "/copied";
    writeFile(file, text);
    const auto before = platform().clipboard.changeCount();
    ASSERT_EQ(shell("xclip -selection clipboard -i " + file), 0);
    ASSERT_TRUE(spinUntil([&] { return platform().clipboard.changeCount() != before; }, 5));
  }
  // What another client reads from the clipboard.
  std::optional<std::string> pasteElsewhere() {
    const std::string file = scratch.path() + "/pasted";
    if (shellSpinning("xclip -o -selection clipboard 2>/dev/null > " + file) != 0)
      return std::nullopt;
    return readFile(file);
  }
  // "same" when the page's clipboard text is `expected`, else what differs.
  std::string pageClipboardAgainst(const std::string& expected) {
    return call("(t => t === " + jsString(expected) +
                " ? 'same' : 'differs, length ' + t.length + ': ' + t.slice(0, "
                "40))(AndroidApp.getClipboard())");
  }

  ScratchFolder scratch;
};

const std::vector<std::string> clipboardTexts = {
    "plain text",
    "Grüße, 日本語 und 👩‍👩‍👧‍👦",
    "two\nlines\tand a tab",
};

TEST_F(DesktopServicesTest, TextSetByThePageReachesOtherClients) {
  for (const auto& text : clipboardTexts) {
    EXPECT_EQ(call("AndroidApp.setClipboard(" + jsString(text) + ")"), "null");
    EXPECT_EQ(pasteElsewhere(), text);
    EXPECT_EQ(pageClipboardAgainst(text), "\"same\"");
  }
}

TEST_F(DesktopServicesTest, PageReadsTextCopiedByOtherClients) {
  auto texts = clipboardTexts;
  // Far beyond one X request: the owner hands it over in chunks.
  texts.push_back(repeat("Grüße 👋🏽 ", 100000));
  for (const auto& text : texts) {
    copyElsewhere(text);
    EXPECT_EQ(pageClipboardAgainst(text), "\"same\"") << text.size() << " bytes";
  }
}

TEST_F(DesktopServicesTest, ClipboardWithoutOwnerReadsEmpty) {
  EXPECT_EQ(call("AndroidApp.setClipboard('ours')"), "null");
  const auto before = platform().clipboard.changeCount();
  XClient other;
  other.clearClipboard();
  ASSERT_TRUE(spinUntil([&] { return platform().clipboard.changeCount() != before; }, 5));
  EXPECT_EQ(call("AndroidApp.getClipboard()"), "\"\"");
}

// Whoever owns the clipboard, a read runs nothing else of the application meanwhile, and an
// owner that never answers costs a bounded wait.
TEST_F(DesktopServicesTest, ReadingTheClipboardRunsNothingElse) {
  struct Case {
    std::string owner;
    std::function<void()> take;
    std::optional<std::string> expected;
  };
  XClient silent;
  const std::vector<Case> cases = {
      {"another client", [&] { copyElsewhere("from xclip"); }, "from xclip"},
      {"this process",
       [] {
         gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "from a web view", -1);
       },
       "from a web view"},
      {"a silent client", [&] { silent.ownClipboardSilently(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    c.take();
    spinFor(0.2);
    int ran = 0;
    g_idle_add(
        +[](void* count) -> gboolean {
          ++*static_cast<int*>(count);
          return G_SOURCE_REMOVE;
        },
        &ran);
    const auto start = Clock::now();
    EXPECT_EQ(platform().clipboard.text(), c.expected) << c.owner;
    EXPECT_LT(secondsSince(start), 2.0) << c.owner;
    EXPECT_EQ(ran, 0) << c.owner;
    ASSERT_TRUE(spinUntil([&] { return ran == 1; }, 5));
  }
}

TEST_F(DesktopServicesTest, DeviceCodeAndMachineIdAreKeptInTheDefaultsFile) {
  EXPECT_EQ(call("/^[1-9][0-9]{8}$/.test(AndroidApp.deviceCode())"), "true");
  EXPECT_EQ(call("/^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/"
                 ".test(AndroidApp.machineId())"),
            "true");
  const native::KeyFileDefaults reread;
  EXPECT_EQ(call("AndroidApp.deviceCode()"), jsString(reread.string("code").value_or("")));
  EXPECT_EQ(call("AndroidApp.machineId()"), jsString(reread.string("machine").value_or("")));
}

TEST_F(DesktopServicesTest, OpenReachesTheDefaultHandlerOnlyForAllowedSchemes) {
  const std::string log = scratch.path() + "/opened";
  const std::string handler = scratch.path() + "/handler";
  writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
  std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
  const std::string desktop =
      std::string(g_get_user_data_dir()) + "/applications/velto-test-handler.desktop";
  const std::string defaults = std::string(g_get_user_config_dir()) + "/mimeapps.list";
  const std::vector<std::string> schemes = {"mailto", "tel", "https", "http", "file"};
  std::string types, choices;
  for (const auto& scheme : schemes) {
    types += "x-scheme-handler/" + scheme + ";";
    choices += "x-scheme-handler/" + scheme + "=velto-test-handler.desktop\n";
  }
  writeFile(desktop,
            "[Desktop Entry]\nType=Application\nName=Velto test handler\nNoDisplay=true\nExec=" +
                handler + " %u\nMimeType=" + types + "\n");
  writeFile(defaults, "[Default Applications]\n" + choices);
  // Until the desktop files are indexed anew, the default would be whatever was there before.
  ASSERT_TRUE(spinUntil(
      [] {
        GAppInfo* info = g_app_info_get_default_for_uri_scheme("http");
        const bool ours =
            info && std::string(g_app_info_get_id(info)) == "velto-test-handler.desktop";
        if (info) g_object_unref(info);
        return ours;
      },
      10));

  for (const char* url : {"http://x", "mailto:a@b.c", "file:///etc/hostname", "tel:+4930123",
                          "https://example.test/a?b=c"})
    EXPECT_EQ(call("AndroidApp.open(" + jsString(url) + ")"), "null") << url;
  const auto lines = [&] {
    std::vector<std::string> opened;
    std::istringstream text(readFile(log));
    for (std::string line; std::getline(text, line);) opened.push_back(line);
    std::sort(opened.begin(), opened.end());
    return opened;
  };
  EXPECT_TRUE(spinUntil([&] { return lines().size() >= 3; }, 10));
  spinFor(1.0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"https://example.test/a?b=c", "mailto:a@b.c",
                                               "tel:+4930123"}));
  std::filesystem::remove(desktop);
  std::filesystem::remove(defaults);
}

class NotificationTest : public DesktopServicesTest {
 protected:
  GtkWindow* window() {
    return GTK_WINDOW(static_cast<native::GtkAppWindow&>(*mainTab().window).widget());
  }
  bool active() { return platform().application.isActive(); }

  DBusMock daemon{sessionBus(),
                  false,
                  "org.freedesktop.Notifications",
                  "/org/freedesktop/Notifications",
                  {"--template", "notification_daemon"}};
};

TEST_F(NotificationTest, ShownOnlyWhileTheApplicationIsInactive) {
  ASSERT_TRUE(daemon.ready());
  XClient other;
  other.focus(GTK_WIDGET(window()));
  ASSERT_TRUE(spinUntil([&] { return active(); }, 10));
  EXPECT_EQ(call("AndroidApp.notify('in front', 'the page shows it')"), "null");
  spinFor(1.0);
  EXPECT_TRUE(daemon.calls("Notify").empty());
  EXPECT_FALSE(gtk_window_get_urgency_hint(window()));

  other.takeFocus();
  ASSERT_TRUE(spinUntil([&] { return !active(); }, 10));
  // Each emoji with its modifier or joiners is one character.
  EXPECT_EQ(call("AndroidApp.notify(" + jsString(repeat("👍🏽", 70)) + ", " +
                 jsString(repeat("a👨‍👩‍👧", 100)) + ")"),
            "null");
  ASSERT_TRUE(spinUntil([&] { return daemon.calls("Notify").size() == 1; }, 5));
  const auto notify = daemon.calls("Notify").at(0);
  ASSERT_EQ(notify.size(), 8u);
  EXPECT_EQ(notify[0], "Tumo Velto");
  EXPECT_EQ(notify[1], "0");
  EXPECT_EQ(notify[3], repeat("👍🏽", 60));
  EXPECT_EQ(notify[4], repeat("a👨‍👩‍👧", 80));
  EXPECT_EQ(notify[6], "{'desktop-entry': <'com.tumo.Velto'>}");
  EXPECT_EQ(notify[7], "-1");
  EXPECT_TRUE(gtk_window_get_urgency_hint(window()));

  // Coming back to the application answers the attention request.
  other.focus(GTK_WIDGET(window()));
  ASSERT_TRUE(spinUntil([&] { return active(); }, 10));
  EXPECT_TRUE(spinUntil([&] { return !gtk_window_get_urgency_hint(window()); }, 5));
}

class KeepAwakeTest : public DesktopServicesTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screenSaver.ready());
    ASSERT_TRUE(screenSaver.control(
        "AddMethod",
        g_variant_new("(sssss)", "org.freedesktop.ScreenSaver", "Inhibit", "ss", "u", "ret = 7")));
    ASSERT_TRUE(screenSaver.control(
        "AddMethod",
        g_variant_new("(sssss)", "org.freedesktop.ScreenSaver", "UnInhibit", "u", "", "")));
    DesktopServicesTest::SetUp();
  }

  DBusMock screenSaver{sessionBus(),
                       false,
                       "org.freedesktop.ScreenSaver",
                       "/org/freedesktop/ScreenSaver",
                       {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                        "org.freedesktop.ScreenSaver"}};
};

TEST_F(KeepAwakeTest, HoldsOneInhibitionAtMost) {
  EXPECT_EQ(call("AndroidApp.keepAwake(1)"), "null");
  EXPECT_EQ(call("AndroidApp.keepAwake(1)"), "null");
  EXPECT_EQ(screenSaver.calls("Inhibit"),
            (std::vector<std::vector<std::string>>{{"Tumo Velto", "Remote session"}}));
  EXPECT_TRUE(screenSaver.calls("UnInhibit").empty());

  EXPECT_EQ(call("AndroidApp.keepAwake(0)"), "null");
  ASSERT_TRUE(spinUntil([&] { return !screenSaver.calls("UnInhibit").empty(); }, 5));
  EXPECT_EQ(call("AndroidApp.keepAwake(0)"), "null");
  spinFor(0.5);
  EXPECT_EQ(screenSaver.calls("UnInhibit"), (std::vector<std::vector<std::string>>{{"7"}}));
}

TEST_F(DesktopServicesTest, KeepAwakeWithoutAScreenSaverAnswersAtOnce) {
  const auto start = Clock::now();
  EXPECT_EQ(call("AndroidApp.keepAwake(1)"), "null");
  EXPECT_EQ(call("AndroidApp.keepAwake(0)"), "null");
  EXPECT_LT(secondsSince(start), 2.0);
}

TEST(LanguageTagTest, LocaleNamesBecomeBcp47Tags) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"en_US.UTF-8", "en-US"},
      {"de", "de"},
      {"pt_BR", "pt-BR"},
      {"EN_us", "en-US"},
      {"es_419", "es-419"},
      {"ast_ES.UTF-8", "ast-ES"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"uz_UZ@cyrillic", "uz-Cyrl-UZ"},
      {"de_DE.ISO-8859-15@euro", "de-DE"},
      {"ca_ES@valencia", "ca-ES"},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"", std::nullopt},
      {"english", std::nullopt},
      {"en_USA", std::nullopt},
      {"e1_US", std::nullopt},
  };
  for (const auto& [locale, tag] : cases) EXPECT_EQ(native::languageTag(locale), tag) << locale;
}

TEST_F(DesktopServicesTest, LanguageFollowsTheLocaleVariables) {
  using Variables = std::map<std::string, std::optional<std::string>>;
  struct Case {
    Variables variables;
    std::vector<std::string> languages;
  };
  const std::vector<Case> cases = {
      {{{"LANGUAGE", "de_AT:de::en"},
        {"LC_ALL", std::nullopt},
        {"LC_MESSAGES", std::nullopt},
        {"LANG", "en_US.UTF-8"}},
       {"de-AT", "de", "en", "en-US"}},
      {{{"LANGUAGE", std::nullopt},
        {"LC_ALL", "C"},
        {"LC_MESSAGES", "fr_FR.UTF-8"},
        {"LANG", "C.UTF-8"}},
       {"fr-FR"}},
      {{{"LANGUAGE", "sr_RS@latin"},
        {"LC_ALL", "sr_RS.UTF-8@latin"},
        {"LC_MESSAGES", std::nullopt},
        {"LANG", "POSIX"}},
       {"sr-Latn-RS"}},
      {{{"LANGUAGE", std::nullopt},
        {"LC_ALL", std::nullopt},
        {"LC_MESSAGES", std::nullopt},
        {"LANG", std::nullopt}},
       {}},
  };
  for (const auto& c : cases) {
    const ScopedEnvironment environment(c.variables);
    EXPECT_EQ(platform().device.preferredLanguages(), c.languages);
    EXPECT_EQ(call("AndroidApp.language()"),
              jsString(c.languages.empty() ? "en" : c.languages.front()));
  }
}

std::string hostName() {
  return std::string(g_get_host_name()).substr(0, 40);
}

TEST_F(DesktopServicesTest, DeviceNameIsTheHostNameWithoutAHostnameService) {
  EXPECT_EQ(call("AndroidApp.deviceName()"), jsString(hostName()));
}

TEST_F(DesktopServicesTest, DeviceNameIsThePrettyHostNameCut) {
  DBusMock hostnamed(
      systemBusConnection(), true, "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
      {"org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.hostname1"});
  ASSERT_TRUE(hostnamed.ready());
  ASSERT_TRUE(
      hostnamed.control("AddProperty", g_variant_new("(ssv)", "org.freedesktop.hostname1",
                                                     "PrettyHostname", g_variant_new_string(""))));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ada’s laptop", "Ada’s laptop"},
      {"Ada’s " + repeat("👩🏽‍💻", 50), "Ada’s " + repeat("👩🏽‍💻", 34)},
      {"", hostName()},
  };
  for (const auto& [pretty, expected] : cases) {
    GVariant* set = g_dbus_connection_call_sync(
        systemBusConnection(), "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
        "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.freedesktop.hostname1", "PrettyHostname",
                      g_variant_new_string(pretty.c_str())),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
    g_variant_unref(set);
    EXPECT_EQ(call("AndroidApp.deviceName()"), jsString(expected)) << pretty;
  }
  // Each call's connection of its own is closed again.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openFiles();
  for (int i = 0; i < 20; ++i) platform().device.localizedHostName();
  EXPECT_LT(openFiles() - before, 5);
}

// A bus that accepts the connection but never says a word.
TEST_F(DesktopServicesTest, DeviceNameDoesNotWaitForASilentSystemBus) {
  const std::string path = scratch.path() + "/silent_bus";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  {
    const ScopedEnvironment environment({{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path}});
    const auto start = Clock::now();
    EXPECT_EQ(call("AndroidApp.deviceName()"), jsString(hostName()));
    EXPECT_LT(secondsSince(start), 2.0);
  }
  close(listener);
}

TEST_F(DesktopServicesTest, InputAndScreenAreAllowedOnX11) {
  EXPECT_EQ(call("AndroidApp.touchAllowed()"), "true");
  EXPECT_EQ(call("AndroidApp.screenAllowed()"), "true");
}

// A copy of the host's bundle with a page of its own and its own configuration folder.
class BundleCopy {
 public:
  explicit BundleCopy(const std::string& page) {
    const std::filesystem::path original(VELTO_HOST_EXECUTABLE);
    std::filesystem::copy(original.parent_path(), folder.path() + "/bundle",
                          std::filesystem::copy_options::recursive);
    writeFile(folder.path() + "/bundle/web/app.html", page);
    executable = folder.path() + "/bundle/" + original.filename().string();
    for (const char* home : {"config", "data", "cache"})
      std::filesystem::create_directories(folder.path() + "/" + home);
  }
  std::string defaultsFile() const { return folder.path() + "/config/velto/defaults.ini"; }
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    extra.push_back("XDG_CONFIG_HOME=" + folder.path() + "/config");
    extra.push_back("XDG_DATA_HOME=" + folder.path() + "/data");
    extra.push_back("XDG_CACHE_HOME=" + folder.path() + "/cache");
    return extra;
  }
  std::optional<std::string> storedCode() const {
    GKeyFile* file = g_key_file_new();
    std::optional<std::string> code;
    if (g_key_file_load_from_file(file, defaultsFile().c_str(), G_KEY_FILE_NONE, nullptr)) {
      gchar* value = g_key_file_get_string(file, "defaults", "code", nullptr);
      if (value) code = value;
      g_free(value);
    }
    g_key_file_free(file);
    return code;
  }

  std::string executable;

 private:
  ScratchFolder folder;
};

constexpr const char* applicationId = "com.tumo.Velto";

class RelaunchTest : public DesktopServicesTest {
 protected:
  bool owns(const Background& instance) {
    return ownerPid(sessionBus(), applicationId) == instance.pid();
  }
};

// The page asks for a restart only while another client offers "restart please"; the instance
// it starts finds the clipboard empty and reports the device code instead.
TEST_F(RelaunchTest, RestartStartsANewInstanceAndEndsThisOne) {
  const BundleCopy bundle(R"(<!doctype html><meta charset="utf-8"><script>
    const code = AndroidApp.deviceCode();
    if (AndroidApp.getClipboard() === 'restart please') {
      AndroidApp.setClipboard('restarting');
      AndroidApp.restart();
    } else {
      AndroidApp.setClipboard('running ' + code);
    }
  </script>)");
  copyElsewhere("restart please");
  // With something to read on standard input, which the new instance must not get.
  Background first({"/bin/sh", "-c", "exec \"$0\" < \"$0\"", bundle.executable},
                   bundle.environment());
  ASSERT_TRUE(spinUntil([&] { return first.exited(); }, 60));
  EXPECT_EQ(first.exitStatus(), 0);
  int relaunched = 0;
  ASSERT_TRUE(spinUntil(
      [&] {
        const auto instances = processesOf(bundle.executable);
        relaunched = instances.size() == 1 ? instances[0] : 0;
        return relaunched && ownerPid(sessionBus(), applicationId) == relaunched;
      },
      60));
  // Started afresh: a session of its own, and nothing to read on standard input.
  EXPECT_EQ(sessionOf(relaunched), relaunched);
  std::error_code unreadable;
  EXPECT_EQ(
      std::filesystem::read_symlink("/proc/" + std::to_string(relaunched) + "/fd/0", unreadable),
      "/dev/null");
  const auto code = bundle.storedCode();
  ASSERT_TRUE(code.has_value());
  EXPECT_TRUE(spinUntil([&] { return pasteElsewhere() == "running " + *code; }, 60));
  // It restarts no further.
  spinFor(1.0);
  EXPECT_EQ(processesOf(bundle.executable), std::vector<int>{relaunched});
  stop(relaunched);
}

TEST_F(RelaunchTest, AReplacingInstanceTakesOverAndALaterLaunchHandsOver) {
  const BundleCopy bundle("<!doctype html><p>stays</p>");
  Background first({bundle.executable}, bundle.environment());
  ASSERT_TRUE(spinUntil([&] { return owns(first); }, 60));
  Background replacing({bundle.executable}, bundle.environment({"VELTO_REPLACE_INSTANCE=1"}));
  ASSERT_TRUE(spinUntil([&] { return first.exited() && owns(replacing); }, 60));
  EXPECT_EQ(first.exitStatus(), 0);
  Background later({bundle.executable}, bundle.environment());
  ASSERT_TRUE(spinUntil([&] { return later.exited(); }, 60));
  EXPECT_EQ(later.exitStatus(), 0);
  EXPECT_FALSE(replacing.exited());
  EXPECT_TRUE(owns(replacing));
}

// The running host's page tells when it is brought back; each later launch, with arguments or
// without, brings it back while another client has the focus.
TEST_F(RelaunchTest, ALaterLaunchWithArgumentsHandsOverAsAPlainOneDoes) {
  const BundleCopy bundle(R"(<!doctype html><script>
    AndroidApp.setClipboard('ready');
    window.onAppResume = () => AndroidApp.setClipboard('resumed');
  </script>)");
  Background host({bundle.executable}, bundle.environment());
  ASSERT_TRUE(spinUntil([&] { return owns(host) && pasteElsewhere() == "ready"; }, 60));
  // The focus it took when its window first showed reaches the page first, if at all.
  spinFor(1.0);
  const struct {
    std::vector<std::string> arguments;
    int status;
  } launches[] = {
      {{}, 0},
      {{"https://example.com/connect"}, 2},
      {{"/tmp/some file.txt", "second"}, 2},
      {{"--", "--version"}, 2},
  };
  XClient other;
  const std::string errors = bundle.executable + ".err";
  for (const auto& launch : launches) {
    const std::string name = launch.arguments.empty() ? "no argument" : launch.arguments.back();
    copyElsewhere("away");
    other.takeFocus();
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors,
                                  bundle.executable};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    Background later(argv, bundle.environment());
    ASSERT_TRUE(spinUntil([&] { return later.exited(); }, 60)) << name;
    EXPECT_EQ(later.exitStatus(), launch.status) << name;
    const std::string said = readFile(errors);
    if (launch.status == 0) {
      EXPECT_EQ(said, "") << name;
    } else {
      EXPECT_EQ(said.rfind("velto: takes no arguments", 0), 0u) << name << ": " << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << name << ": " << said;
    }
    EXPECT_TRUE(spinUntil([&] { return pasteElsewhere() == "resumed"; }, 30)) << name;
    EXPECT_TRUE(owns(host)) << name;
  }
}

TEST_F(RelaunchTest, AHandWrittenDeviceCodeIsKept) {
  const BundleCopy bundle(R"(<!doctype html><script>
    AndroidApp.setClipboard('code ' + AndroidApp.deviceCode());
  </script>)");
  writeFile(bundle.defaultsFile(), "[defaults]\ncode=000000042\n");
  Background host({bundle.executable}, bundle.environment());
  EXPECT_TRUE(spinUntil([&] { return pasteElsewhere() == "code 000000042"; }, 60));
  EXPECT_EQ(bundle.storedCode(), "000000042");
}

}  // namespace
}  // namespace velto::testing
