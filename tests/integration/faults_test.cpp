// The host when the machine fails around it: a full disk, a lost X server, a keyring or session
// bus that goes away, a damaged defaults file. Each case ends with the host still answering
// (or, where it cannot, gone by itself) and nothing that was written lost.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "capture_support.h"
#include "folder_chooser.h"
#include "host_page.h"
#include "page_bytes.h"
#include "text/json.h"
#include "tool_output.h"

// After every other header: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string literal(const std::string& text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

bool isDeviceCode(const std::string& code) {
  return std::regex_match(code, std::regex("[1-9][0-9]{8}"));
}

// Whether process `pid` runs (a zombie does not).
bool running(int pid) {
  const std::string stat = contents("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// The code of a defaults file, or nothing when it does not parse or has none.
std::optional<std::string> storedCode(const std::string& path) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  g_autofree gchar* code = g_key_file_get_string(file, "defaults", "code", nullptr);
  return code ? std::optional<std::string>(code) : std::nullopt;
}

// How a child process ended, for failure messages.
std::string described(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return std::string("signal ") + strsignal(WTERMSIG(status)) +
           (WCOREDUMP(status) ? " (core dumped)" : "");
  return "status " + std::to_string(status);
}

// A folder of its own, removed with everything in it when this goes.
class Scratch {
 public:
  Scratch() {
    g_autofree gchar* made = g_dir_make_tmp("velto-faults-XXXXXX", nullptr);
    folder = made ? made : "";
  }
  ~Scratch() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return folder; }

 private:
  std::string folder;
};

class HostPage : public HostPageTest {
 protected:
  std::string call(const std::string& expression) { return evaluate(mainTab(), expression); }
};

// A small tmpfs over `folder` for one scope.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& where) : folder(where) {
    fs::create_directories(folder);
    mounted = shell("mount -t tmpfs -o size=2m tmpfs '" + folder + "' 2>/dev/null") == 0;
  }
  ~SmallDisk() {
    if (mounted && shell("umount '" + folder + "'") != 0) shell("umount -l '" + folder + "'");
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ready() const { return mounted; }

 private:
  std::string folder;
  bool mounted = false;
};

// Appends chunks of a known byte stream until the host refuses one, then, with the stream
// still open on the full disk, asks for other things, and ends the stream.
constexpr const char* fillTheDisk = R"((function (begin, total, chunk, seed) {
  const bytes = xorshiftBytes(seed, total);
  const id = begin();
  let accepted = 0, refused = false;
  while (accepted < total && !refused) {
    const end = Math.min(total, accepted + chunk);
    if (AndroidApp.saveAppend(id, base64(bytes.subarray(accepted, end)))) accepted = end; else refused = true;
  }
  const meanwhile = [AndroidApp.platform(), AndroidApp.deviceCode().length, AndroidApp.shareSize()];
  return {opened: id !== "", accepted, refused, meanwhile, shown: AndroidApp.saveEnd(id)};
}))";

using DiskFullTest = HostPage;

TEST_F(DiskFullTest, BytesWrittenBeforeStayAndTheHostGoesOn) {
  const std::string home = g_get_home_dir();
  const std::string downloads = linuxPlatform().platform().files.downloadsDirectory();
  constexpr std::size_t total = 4 * 1024 * 1024;  // twice the disk
  constexpr std::size_t chunk = 100000;           // not a multiple of a page
  struct Case {
    const char* what;
    std::string disk;    // where the small disk goes
    std::string folder;  // where the file is saved, picked so the page can read it
    std::string begin;   // the page's call that opens the stream
  };
  const Case cases[] = {
      {"a picked folder", home + "/FullFolder", home + "/FullFolder",
       "() => AndroidApp.saveIntoBegin(" + literal(home + "/FullFolder") + ", 'full.bin')"},
      {"the application's folder in Downloads", downloads, downloads + "/Tumo Velto",
       "() => AndroidApp.saveBegin('full.bin')"},
  };
  ASSERT_TRUE(addPageBytes(mainTab()));
  std::uint32_t seed = 0x9E3779B9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SmallDisk disk(c.disk);
    if (!disk.ready())
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root and permission to mount)";
    ASSERT_TRUE(pickListedFolder(mainTab(), c.folder));

    ASSERT_EQ(call("(window.filled = undefined, setTimeout(() => { filled = " +
                   std::string(fillTheDisk) + "(" + c.begin + ", " + std::to_string(total) + ", " +
                   std::to_string(chunk) + ", " + std::to_string(seed) + "); }), 1)"),
              "1");
    ASSERT_TRUE(spinUntil([&] { return call("filled !== undefined") == "true"; }, 60));
    EXPECT_EQ(call("filled.opened"), "true");
    EXPECT_EQ(call("filled.refused"), "true");
    EXPECT_EQ(call("filled.meanwhile"), "[\"mac\",9,\"0,0\"]");
    const std::string path = c.folder + "/full.bin";
    EXPECT_EQ(call("filled.shown"), literal("~" + path.substr(home.size())));

    // Every accepted chunk is in the file, and what the refused one left is its beginning.
    const std::size_t accepted = std::stoul(call("filled.accepted"));
    const std::string onDisk = contents(path);
    const std::string sent = xorshiftBytes(total, seed);
    ASSERT_GT(accepted, 0u);
    ASSERT_GE(onDisk.size(), accepted);
    EXPECT_LT(onDisk.size(), total);
    EXPECT_TRUE(sent.compare(0, onDisk.size(), onDisk) == 0)
        << "the file is not what the page sent";
    EXPECT_EQ(call("AndroidApp.fileSize(" + literal(path) + ")"), std::to_string(onDisk.size()));
    const std::size_t tail = onDisk.size() - 16;
    EXPECT_EQ(call("atob(AndroidApp.readFile(" + literal(path) + ", " + std::to_string(tail) +
                   ", 64)).length"),
              "16");
    EXPECT_EQ(call("AndroidApp.platform()"), "\"mac\"");
    seed = seed * 747796405u + 2891336453u;
  }
  // With room again, saving works as before.
  EXPECT_EQ(
      call("(() => { const id = AndroidApp.saveBegin('after.txt'); const ok = "
           "AndroidApp.saveAppend(id, "
           "btoa('room again')); return [ok, AndroidApp.saveEnd(id)]; })()"),
      "[true," + literal("~" + (downloads + "/Tumo Velto/after.txt").substr(home.size())) + "]");
  EXPECT_EQ(contents(downloads + "/Tumo Velto/after.txt"), "room again");
}

// A copy of the host's bundle with a page of its own, and homes to run it in.
class HostBundle {
 public:
  explicit HostBundle(const std::string& page) {
    const fs::path original(VELTO_HOST_EXECUTABLE);
    fs::copy(original.parent_path(), folder.path() + "/bundle", fs::copy_options::recursive);
    write(folder.path() + "/bundle/web/app.html", page);
    executable = folder.path() + "/bundle/" + original.filename().string();
  }
  std::string executable;

 private:
  Scratch folder;
};

// A home of its own for one run of the host.
class HostHome {
 public:
  std::string defaultsFile() const { return folder.path() + "/.config/velto/defaults.ini"; }
  // What the page saved as code.txt, once complete.
  std::string reportedCode() const {
    const std::string code = contents(folder.path() + "/Downloads/Tumo Velto/code.txt");
    return isDeviceCode(code) ? code : "";
  }
  std::vector<std::string> environment() const {
    const std::string& home = folder.path();
    return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share", "XDG_STATE_HOME=" + home + "/.local/state",
            "XDG_CACHE_HOME=" + home + "/.cache"};
  }

 private:
  Scratch folder;
};

// Tells the test the device code through a saved file, then quits or stays.
std::string codePage(bool quit) {
  return std::string(R"(<!doctype html><meta charset="utf-8"><script>
    const code = AndroidApp.deviceCode();
    const id = AndroidApp.saveBegin('code.txt');
    AndroidApp.saveAppend(id, btoa(code));
    AndroidApp.saveEnd(id);
    )") + (quit ? "AndroidApp.exit();" : "") +
         "\n</script>";
}

// The host executable in a process group of its own, which goes with everything in it when
// this does.
class HostProcess {
 public:
  HostProcess(const HostBundle& bundle, const HostHome& home,
              const std::vector<std::string>& extra = {}) {
    gchar** env = g_get_environ();
    std::vector<std::string> settings = home.environment();
    settings.insert(settings.end(), extra.begin(), extra.end());
    for (const auto& entry : settings) {
      const auto equals = entry.find('=');
      env = g_environ_setenv(env, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(),
                             TRUE);
    }
    gchar* argv[] = {const_cast<gchar*>(bundle.executable.c_str()), nullptr};
    GPid started = -1;
    if (g_spawn_async(
            nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, +[](gpointer) { setpgid(0, 0); },
            nullptr, &started, nullptr))
      pid = started;
    g_strfreev(env);
  }
  ~HostProcess() {
    if (pid <= 0) return;
    killpg(pid, SIGKILL);
    if (!status) waitpid(pid, nullptr, 0);
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool started() const { return pid > 0; }
  // Reaps the host once it has ended.
  bool ended() {
    int raw = 0;
    if (!status && pid > 0 && waitpid(pid, &raw, WNOHANG) == pid) status = raw;
    return status.has_value();
  }
  int waitStatus() const { return status.value_or(-1); }

 private:
  int pid = -1;
  std::optional<int> status;
};

// The X server holding the windows dies: the host cannot go on without it and must end by
// itself, without a crash, leaving the defaults file as it was last written.
TEST(XServerGoneTest, HostEndsByItselfAndTheDefaultsFileIsIntact) {
  const HostBundle bundle(codePage(false));
  const HostHome home;
  PrivateXServer server;
  HostProcess host(bundle, home, {"DISPLAY=" + server.name()});
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(waitUntil([&] { return !home.reportedCode().empty() || host.ended(); }, 60));
  ASSERT_FALSE(host.ended()) << described(host.waitStatus());
  const std::string code = home.reportedCode();
  ASSERT_EQ(storedCode(home.defaultsFile()), code);
  const std::string before = contents(home.defaultsFile());

  server.kill();
  ASSERT_TRUE(waitUntil([&] { return host.ended(); }, 20))
      << "the host still runs without its X server";
  EXPECT_TRUE(WIFEXITED(host.waitStatus())) << described(host.waitStatus());
  EXPECT_EQ(storedCode(home.defaultsFile()), code);
  EXPECT_EQ(contents(home.defaultsFile()), before);
}

// A defaults file damaged by something else: the code is kept when its line survived, and a
// new one is made only when it is really gone; the damaged original is set aside unchanged.
TEST(DamagedDefaultsTest, HostKeepsASurvivingCodeAndMakesOneOnlyWhenItIsGone) {
  const HostBundle bundle(codePage(true));
  const std::string kept = "123456789";
  const std::string machine = "machine=0f8c2a4e-7d11-4b6a-9a35-2f0c1e9d8b77\n";
  struct Case {
    const char* what;
    std::string file;
    bool keepsCode;
    bool setAside;
  };
  const Case cases[] = {
      {"binary garbage",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\xff\xfe garbage\n\x01\x02\x03",
                   24),
       false, true},
      {"garbage around the entries",
       std::string("\xff\xfe\0junk\n", 9) + "[defaults]\ncode=" + kept + "\n" + machine +
           "\x01\x02 trailing",
       true, true},
      {"cut inside a later entry", "[defaults]\ncode=" + kept + "\nmach", true, true},
      {"cut before the header", "code=" + kept + "\n" + machine, true, true},
      {"cut inside the code's name", "[defaults]\nco", false, true},
      {"cut inside the header", "[defau", false, true},
      {"cut to nothing", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostHome home;
    write(home.defaultsFile(), c.file);
    HostProcess host(bundle, home);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitUntil([&] { return host.ended(); }, 60)) << "the page did not quit the host";
    EXPECT_EQ(host.waitStatus(), 0) << described(host.waitStatus());
    const std::string code = home.reportedCode();
    if (c.keepsCode) {
      EXPECT_EQ(code, kept);
    } else {
      EXPECT_TRUE(isDeviceCode(code)) << "no new code but \"" << code << "\"";
    }
    EXPECT_EQ(storedCode(home.defaultsFile()), code);
    const std::string aside = home.defaultsFile() + ".damaged";
    EXPECT_EQ(fs::exists(aside), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(contents(aside), c.file);
    }
  }
}

const std::string scripts = VELTO_TEST_SCRIPTS;

int keyring(const std::string& command) {
  return toolOutput({scripts + "/keyring.sh", command}).status;
}
std::string storedKey() {
  return toolOutput({scripts + "/keyring.sh", "get"}).text;
}

// The process that owns `name` on the session bus.
std::optional<int> ownerOf(const std::string& name) {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  return static_cast<int>(pid);
}

// A gnome-keyring daemon with an unlocked login keyring on the harness's bus, where the bus
// starts another one (locked) on demand.
class KeyringGoneTest : public HostPage {
 protected:
  void SetUp() override {
    ASSERT_EQ(keyring("start"), 0);
    keyring("clear");
    HostPage::SetUp();
  }
  void TearDown() override {
    HostPage::TearDown();
    stopSecretService();
    keyring("stop");
  }
  // Ends whichever daemon serves the secrets now, the one the bus started included.
  static void stopSecretService() {
    const auto owner = ownerOf("org.freedesktop.secrets");
    if (!owner) return;
    kill(*owner, SIGTERM);
    waitUntil([&] { return !running(*owner) && !ownerOf("org.freedesktop.secrets"); }, 10);
  }
};

TEST_F(KeyringGoneTest, DaemonKilledBetweenTwoCallsKeepsTheKey) {
  const std::string sealed = call("AndroidApp.protect('before')");
  ASSERT_NE(sealed, "\"\"");
  const std::string key = storedKey();
  ASSERT_EQ(key.size(), 64u);

  const int daemon = std::stoi(contents(std::string(g_get_home_dir()) + "/keyring-daemon.pid"));
  ASSERT_EQ(kill(daemon, SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return !running(daemon); }, 10));
  EXPECT_EQ(call("AndroidApp.protect('after')"), "\"\"");
  EXPECT_EQ(call("AndroidApp.unprotect(" + sealed + ")"), "\"\"");
  EXPECT_EQ(call("AndroidApp.platform()"), "\"mac\"");

  // The keyring back, unlocked: the same key opens what was protected before.
  stopSecretService();
  ASSERT_EQ(keyring("start"), 0);
  EXPECT_EQ(storedKey(), key);
  EXPECT_EQ(call("AndroidApp.unprotect(" + sealed + ")"), "\"before\"");
}

// A session bus of the test's own, which the test may kill. The host must be made after it:
// the GTK application registers on the bus when the platform starts. It starts no services,
// so none outlives it.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    const std::string config = "--config-file=" + scripts + "/bare-bus.conf";
    const char* argv[] = {"dbus-daemon", config.c_str(),      "--nofork",
                          "--nopidfile", "--print-address=1", nullptr};
    GPid started = -1;
    int out = -1;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr,
                                  nullptr, &started, nullptr, &out, nullptr, nullptr))
      return;
    pid = started;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
  }
  ~PrivateSessionBus() { kill(); }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& name() const { return address; }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  int pid = -1;
  std::string address;
};

// python-dbusmock serving `name` on the bus at `address`, for as long as this lives.
class BusMock {
 public:
  BusMock(const std::string& address, const std::string& name, const std::string& path,
          const std::vector<std::string>& arguments)
      : name(name), path(path) {
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    std::vector<gchar*> argv{const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>("-m"),
                             const_cast<gchar*>("dbusmock")};
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    GPid started = -1;
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL);
    if (bus &&
        g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &started, nullptr))
      pid = started;
    serving = pid > 0 && waitUntil([&] { return owned(); }, 20);
  }
  ~BusMock() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (bus) g_object_unref(bus);
  }
  BusMock(const BusMock&) = delete;
  BusMock& operator=(const BusMock&) = delete;

  bool ready() const { return serving; }
  bool control(const char* method, GVariant* parameters) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Mock", method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    return reply != nullptr;
  }
  // How many times `method` was called.
  int calls(const char* method) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Mock", "GetMethodCalls",
        g_variant_new("(s)", method), G_VARIANT_TYPE("(a(tav))"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!reply) return -1;
    g_autoptr(GVariant) list = g_variant_get_child_value(reply, 0);
    return static_cast<int>(g_variant_n_children(list));
  }

 private:
  bool owned() {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean has = FALSE;
    if (reply) g_variant_get(reply, "(b)", &has);
    return has;
  }

  std::string name, path;
  GDBusConnection* bus = nullptr;
  int pid = -1;
  bool serving = false;
};

// Runs in a test program of its own: the bus it kills is the one the whole process uses.
TEST(SessionBusGoneTest, DesktopCallsBecomeNoOpsAndNothingHangs) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.name().empty());
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.name().c_str(), TRUE);
  BusMock screenSaver(bus.name(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver"});
  ASSERT_TRUE(screenSaver.ready());
  ASSERT_TRUE(screenSaver.control(
      "AddMethod",
      g_variant_new("(sssss)", "org.freedesktop.ScreenSaver", "Inhibit", "ss", "u", "ret = 7")));
  ASSERT_TRUE(screenSaver.control(
      "AddMethod",
      g_variant_new("(sssss)", "org.freedesktop.ScreenSaver", "UnInhibit", "u", "", "")));
  BusMock notifications(bus.name(), "org.freedesktop.Notifications",
                        "/org/freedesktop/Notifications", {"--template", "notification_daemon"});
  ASSERT_TRUE(notifications.ready());

  Platform& platform = linuxPlatform().platform();
  auto delegate = std::make_shared<AppDelegate>(platform);
  delegate->applicationDidFinishLaunching();
  Tab& tab = *delegate->tabs.at(0);
  ASSERT_TRUE(waitForPage(tab));
  // Nothing of the host has the focus, so notifications are shown.
  XSetInputFocus(gdk_x11_get_default_xdisplay(), None, RevertToNone, CurrentTime);
  XSync(gdk_x11_get_default_xdisplay(), False);
  ASSERT_TRUE(spinUntil([&] { return !platform.application.isActive(); }, 10));
  const std::string saved = evaluate(tab,
                                     "(() => { const id = AndroidApp.saveBegin('Velto-1.jpg'); "
                                     "AndroidApp.saveAppend(id, btoa('jpeg'));"
                                     " return AndroidApp.saveEnd(id); })()");
  ASSERT_NE(saved, "\"\"");

  // The calls reach the bus while it is there.
  EXPECT_EQ(evaluate(tab, "AndroidApp.keepAwake(1)"), "null");
  EXPECT_EQ(evaluate(tab, "AndroidApp.notify('before', 'the bus is there')"), "null");
  EXPECT_TRUE(spinUntil([&] { return notifications.calls("Notify") == 1; }, 5));
  EXPECT_EQ(screenSaver.calls("Inhibit"), 1);

  // A process that ends here, by SIGTERM, went with the bus.
  bus.kill();
  spinFor(1);
  const struct {
    const char* call;
    const char* answer;
  } afterwards[] = {
      {"AndroidApp.keepAwake(0)", "null"},
      {"AndroidApp.keepAwake(1)", "null"},
      {"AndroidApp.keepAwake(0)", "null"},
      {"AndroidApp.notify('after', 'the bus is gone')", "null"},
      {"AndroidApp.protect('text')", "\"\""},
      {"AndroidApp.platform()", "\"mac\""},
      {"AndroidApp.deviceCode().length", "9"},
  };
  for (const auto& c : afterwards) EXPECT_EQ(evaluate(tab, c.call), c.answer) << c.call;
  EXPECT_EQ(evaluate(tab, "AndroidApp.reveal(" + saved + ")"), "null");
  spinFor(1);
  EXPECT_EQ(evaluate(tab, "AndroidApp.platform()"), "\"mac\"");
  delegate.reset();
  spinFor(0.2);
}

}  // namespace
}  // namespace velto::testing
