/*
 * Supplies desktop tests with files, child processes, D-Bus mocks, a private system bus and a
 * second X client. Shell commands, the bus daemon and the mocks run as Background children, which
 * are polled for their exit and stopped on destruction. waitUntil() blocks its thread, while
 * shellSpinning() keeps the main loop turning so that the command can talk to this process.
 * PrivateSystemBus has to be set up before the first systemBusConnection(), which reads the
 * address once and keeps its result.
 */
#include "desktop_support.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host.h"
#include "text/json.h"

// After every other header: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace velto::testing {

namespace {

// The system's own interpreter, which has python3-dbusmock whatever python3 PATH finds first.
constexpr const char* python = "/usr/bin/python3";

// The condition is tried before the deadline is checked, so it runs at least once even with zero
// seconds.
bool waitUntil(const std::function<bool()>& done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_usleep(10000);
  }
  return true;
}

// Even when the test process is killed, its helpers do not outlive it.
void endWithParent(gpointer) {
  // GLib calls this in the child just before exec, and the setting survives the exec. The kernel
  // counts the spawning thread as the parent, so that thread should live as long as the helper is
  // needed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

std::string besideThisProgram(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::string jsString(std::string_view text) {
  std::string literal;
  json::appendString(literal, text);
  return literal;
}

ScratchFolder::ScratchFolder() {
  gchar* made = g_dir_make_tmp("velto-test-XXXXXX", nullptr);
  // On failure the path stays empty, which the destructor checks before it removes anything.
  folder = made ? made : "";
  g_free(made);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

Background::Background(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) {
  std::vector<gchar*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<gchar*>(argument.c_str()));
  arguments.push_back(nullptr);
  gchar** env = g_get_environ();
  for (const auto& entry : environment) {
    const auto equals = entry.find('=');
    // Splits at the first equals sign: "A=b=c" sets A to "b=c". The call may move the array, so
    // its result replaces env.
    env = g_environ_setenv(env, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(),
                           TRUE);
  }
  GPid pid = -1;
  GError* error = nullptr;
  if (g_spawn_async(nullptr, arguments.data(), env,
                    static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                    &endWithParent, nullptr, &pid, &error))
    child = pid;
  else
    g_printerr("cannot start %s: %s\n", argv.front().c_str(), error->message);
  g_clear_error(&error);
  g_strfreev(env);
}

Background::~Background() {
  // A child that never started has no process to signal, and exited() may reap one that has
  // already ended.
  if (child <= 0 || exited()) return;
  kill(child, SIGTERM);
  if (!waitUntil([this] { return exited(); }, 5)) {
    kill(child, SIGKILL);
    waitUntil([this] { return exited(); }, 5);
  }
}

bool Background::exited() {
  // Once reaped, the pid may belong to another process, so the stored status answers from then on.
  // A child that never started counts as exited but has no status.
  if (status || child <= 0) return true;
  int raw = 0;
  if (waitpid(child, &raw, WNOHANG) != child) return false;
  // Death by a signal is reported as shells do it: SIGKILL, number 9, gives 137.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

int shellSpinning(const std::string& command, double seconds) {
  Background shell({"/bin/sh", "-c", command});
  // On a timeout the shell object goes out of scope here, and its destructor stops the process.
  if (!spinUntil([&] { return shell.exited(); }, seconds)) return -1;
  return *shell.exitStatus();
}

bool running(int pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces or a ")", so the last ")" is
  // the one that ends it. In "42 (a) b) S 1" the state S is two characters after that.
  const auto end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

int sessionOf(int pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 1));
  std::string state;
  int parent = 0, group = 0, session = -1;
  // From "42 (sh) S 1 42 40" this reads state S, parent 1, group 42 and session 40.
  fields >> state >> parent >> group >> session;
  return session;
}

void stop(int pid) {
  kill(pid, SIGTERM);
  // Only a parent can reap a process, so this watches /proc instead of calling waitpid(); a zombie
  // already counts as ended.
  if (waitUntil([pid] { return !running(pid); }, 5)) return;
  kill(pid, SIGKILL);
  waitUntil([pid] { return !running(pid); }, 5);
}

std::vector<int> processesOf(const std::string& path) {
  std::vector<int> found;
  std::error_code error;
  const auto wanted = std::filesystem::canonical(path, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process can end during the scan or deny access to its link; the error code keeps that from
    // throwing.
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) == wanted &&
        running(std::stoi(name)))
      found.push_back(std::stoi(name));
  }
  return found;
}

GDBusConnection* sessionBus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

std::optional<int> ownerPid(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  // No reply means that the name has no owner, or that the call failed or took over 2 seconds.
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<int>(pid);
}

DBusMock::DBusMock(GDBusConnection* bus, bool system, const std::string& name,
                   const std::string& path, const std::vector<std::string>& arguments)
    : bus(bus), name(name), path(path), process([&] {
        std::vector<std::string> argv{python, "-m", "dbusmock"};
        if (system) argv.push_back("--system");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
      }()) {
  // The wait also ends when the process exits, so a mock that fails at startup does not cost 20
  // seconds; the second check then keeps ready() false.
  serving = waitUntil([&] { return ownerPid(bus, name).has_value() || process.exited(); }, 20) &&
            !process.exited();
}

bool DBusMock::control(const char* method, GVariant* parameters) {
  // The call consumes a floating `parameters`, so a caller can pass g_variant_new() directly and
  // has nothing to release.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Mock", method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

namespace {

std::string asText(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
    return std::to_string(g_variant_get_int32(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    return std::to_string(g_variant_get_uint32(value));
  gchar* printed = g_variant_print(value, FALSE);
  std::string text = printed;
  g_free(printed);
  return text;
}

}  // namespace

std::vector<std::vector<std::string>> DBusMock::calls(const std::string& method,
                                                      const std::string& object) {
  std::vector<std::vector<std::string>> found;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), (object.empty() ? path : object).c_str(), "org.freedesktop.DBus.Mock",
      "GetMethodCalls", g_variant_new("(s)", method.c_str()), G_VARIANT_TYPE("(a(tav))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return found;
  GVariantIter* each = nullptr;
  g_variant_get(reply, "(a(tav))", &each);
  guint64 time = 0;
  GVariantIter* arguments = nullptr;
  // Each round allocates a new iterator for the inner array, and each "v" read from it yields a
  // new reference; both are released by hand below.
  while (g_variant_iter_next(each, "(tav)", &time, &arguments)) {
    std::vector<std::string> call;
    GVariant* argument = nullptr;
    while (g_variant_iter_next(arguments, "v", &argument)) {
      call.push_back(asText(argument));
      g_variant_unref(argument);
    }
    g_variant_iter_free(arguments);
    found.push_back(std::move(call));
  }
  g_variant_iter_free(each);
  g_variant_unref(reply);
  return found;
}

XClient::XClient() : display(XOpenDisplay(nullptr)) {
  // The window stays unmapped until takeFocus(); owning a selection needs only its id.
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
}

XClient::~XClient() {
  XCloseDisplay(display);
}

void XClient::ownClipboardSilently() {
  // Nothing in this class reads events, so requests for the clipboard's content stay unanswered in
  // the queue.
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
  XSync(display, False);
}

void XClient::clearClipboard() {
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), 0, CurrentTime);
  XSync(display, False);
}

void XClient::takeFocus() {
  // X refuses the focus to a window that is not viewable, so mapping has to come first.
  XMapRaised(display, window);
  XSync(display, False);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

// As when the user clicks the window: the window manager focuses it, and the click becomes the
// host's latest user input, whose time the host's own later requests for the focus carry.
void XClient::focus(GtkWidget* hostWindow) {
  GdkWindow* target = gtk_widget_get_window(hostWindow);
  // The server's own time is used because a focus request older than the last focus change is
  // ignored.
  const guint32 now = gdk_x11_get_server_time(target);
  XSetInputFocus(display, gdk_x11_window_get_xid(target), RevertToPointerRoot, now);
  XSync(display, False);
  gdk_x11_window_set_user_time(target, now);
}

void PrivateSystemBus::SetUp() {
  const std::string socket = folder.path() + "/system_bus_socket";
  const std::string address = "unix:path=" + socket;
  daemon = std::make_unique<Background>(std::vector<std::string>{
      "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  // Waits up to 1000 * 10 ms, or 10 seconds, for the daemon to create its socket.
  for (int i = 0; i < 1000 && !std::filesystem::exists(socket); ++i) g_usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(socket));
  // Background copies the environment at each spawn, so mocks started after this with --system
  // find the private bus.
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
}

void PrivateSystemBus::TearDown() {
  daemon.reset();
}

GDBusConnection* systemBusConnection() {
  // The message bus flag makes GLib send the Hello call that gives the connection its unique name.
  static GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SYSTEM_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  return bus;
}

}  // namespace velto::testing
