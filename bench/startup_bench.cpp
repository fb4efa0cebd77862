// Time from process start to the first painted page pixel: the host against a bare GTK 3
// window with one web view loading the same page (and the same inside a GtkApplication).
// Every run gets a new session bus; "fresh" runs a new HOME each time, "warm" one HOME that an
// unmeasured run filled first. Painted means on the X screen: the bench reads the screen's
// middle row until the page's background colour shows in it.
//   velto_bench_startup [RUNS [HOST]]   (default 9 runs of the built host; needs a display,
//   e.g. under with-display)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double paintTimeout = 40;
// A page pixel is a run of this many pixels in the page's colour, not a stray match.
constexpr int runOfPixels = 16;

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The page's background, as its style sheet names it.
std::optional<Rgb> pageColour(const fs::path& styleSheet) {
  std::ifstream in(styleSheet);
  std::stringstream text;
  text << in.rdbuf();
  std::smatch found;
  const std::string css = text.str();
  if (!std::regex_search(css, found, std::regex("--bg:\\s*#([0-9a-fA-F]{6})"))) return {};
  const unsigned long value = std::stoul(found[1].str(), nullptr, 16);
  return Rgb{static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xff),
             static_cast<int>(value & 0xff)};
}

// Reads one row of the X screen, as the X server shows it.
class ScreenRow {
 public:
  ScreenRow() : connection(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    if (xcb_connection_has_error(connection.get())) throw std::runtime_error("no X display");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    root = screen->root;
    width = screen->width_in_pixels;
    row = screen->height_in_pixels / 2;
  }
  bool shows(const Rgb& colour) const {
    const auto cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0,
                                      static_cast<int16_t>(row), width, 1, ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(connection.get(), cookie, nullptr), &std::free);
    if (!image || image->depth != 24) return false;
    const uint8_t* pixels = xcb_get_image_data(image.get());
    const int count = xcb_get_image_data_length(image.get()) / 4;
    int run = 0;
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = pixels + 4 * i;
      const bool match = near(p[2], colour.r) && near(p[1], colour.g) && near(p[0], colour.b);
      run = match ? run + 1 : 0;
      if (run >= runOfPixels) return true;
    }
    return false;
  }

 private:
  static bool near(int a, int b) { return std::abs(a - b) <= 2; }

  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection;
  xcb_window_t root = 0;
  uint16_t width = 0;
  int row = 0;
};

// A child in a process group of its own, so it goes with everything it started.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        int output = -1) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pid < 0) throw std::runtime_error("cannot start " + arguments[0]);
  }
  ~Child() {
    kill(-pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid = -1;
};

// The environment of one run: this one's with a HOME of its own and its XDG folders in it.
std::vector<std::string> environmentFor(const fs::path& home) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_") ||
        entry.starts_with("DBUS_SESSION_BUS_ADDRESS="))
      continue;
    environment.push_back(entry);
  }
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  environment.push_back("HOME=" + home.string());
  environment.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
  return environment;
}

// A new session bus for one run, with the system's usual activatable services.
class SessionBus {
 public:
  explicit SessionBus(std::vector<std::string>& environment) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    daemon.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--print-address=1"},
                   environment, fds[1]);
    close(fds[1]);
    std::string address;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (address.empty()) throw std::runtime_error("dbus-daemon gave no address");
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
  }

 private:
  std::optional<Child> daemon;
};

// Every mount point below `folder`, as the kernel lists them.
std::vector<std::string> mountsBelow(const fs::path& folder) {
  std::ifstream table("/proc/self/mountinfo");
  std::vector<std::string> points;
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point.starts_with(folder.string() + "/")) points.push_back(point);
  }
  return points;
}

// A run's HOME goes with what the bus started in it: the document portal mounts its FUSE
// folder in the runtime folder and, killed with the bus, leaves the mount behind, which no
// removal gets through. Such a mount is detached first; a folder that still stays is named.
void removeHome(const fs::path& home) {
  for (const auto& point : mountsBelow(home)) {
    if (umount2(point.c_str(), MNT_DETACH) == 0) continue;
    // Without the right to unmount, FUSE's own helper may still.
    const char* const arguments[] = {"fusermount3", "-u", "-z", point.c_str(), nullptr};
    pid_t helper = -1;
    if (posix_spawnp(&helper, arguments[0], nullptr, nullptr, const_cast<char* const*>(arguments),
                     environ) == 0)
      waitpid(helper, nullptr, 0);
  }
  std::error_code error;
  fs::remove_all(home, error);
  if (error) std::fprintf(stderr, "cannot remove %s: %s\n", home.c_str(), error.message().c_str());
}

struct Program {
  std::string name;
  std::vector<std::string> command;
};

// Seconds from the start of `program` to its page's colour on the screen; nothing on timeout.
std::optional<double> firstPaint(const Program& program, const fs::path& home, const Rgb& colour,
                                 const ScreenRow& screen) {
  // The window of the run before goes with its X connection, a moment after its process.
  for (const double since = now(); screen.shows(colour) && now() - since < 5;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> environment = environmentFor(home);
  SessionBus bus(environment);
  const double start = now();
  Child child(program.command, environment);
  while (now() - start < paintTimeout) {
    if (screen.shows(colour)) return now() - start;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Series {
  std::vector<double> times;
  int missed = 0;
};

void measure(const char* label, const std::vector<Program>& programs, int runs, const Rgb& colour,
             const ScreenRow& screen, const fs::path& scratch, bool warm) {
  std::vector<Series> series(programs.size());
  std::vector<fs::path> homes;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    homes.push_back(scratch / ("warm-" + std::to_string(p)));
    if (warm) firstPaint(programs[p], homes[p], colour, screen);
  }
  // In turn, so a machine that slows down meanwhile slows every program alike.
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const fs::path home =
          warm ? homes[p] : scratch / ("fresh-" + std::to_string(run) + "-" + std::to_string(p));
      const auto seconds = firstPaint(programs[p], home, colour, screen);
      if (seconds) {
        series[p].times.push_back(*seconds);
      } else {
        ++series[p].missed;
      }
      if (!warm) removeHome(home);
    }
  }
  std::printf("%s HOME, new session bus each run, %d runs:\n", label, runs);
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const auto& times = series[p].times;
    std::printf("  %-44s median %6.3f s", programs[p].name.c_str(), median(times));
    if (!times.empty())
      std::printf("  (min %.3f, max %.3f)", *std::min_element(times.begin(), times.end()),
                  *std::max_element(times.begin(), times.end()));
    if (series[p].missed) std::printf("  %d runs never painted", series[p].missed);
    std::printf("\n");
  }
  if (!series[0].times.empty() && !series[1].times.empty())
    std::printf("  host / bare window %.2f\n", median(series[0].times) / median(series[1].times));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: %s [runs [host]]\n", argv[0]);
    return 2;
  }
  const fs::path host = argc > 2 ? argv[2] : VELTO_HOST;
  const fs::path page = host.parent_path() / "web" / "app.html";
  const auto colour = pageColour(host.parent_path() / "web" / "app.css");
  if (!colour) {
    std::fprintf(stderr, "no page colour in %s\n", (host.parent_path() / "web").c_str());
    return 1;
  }
  const ScreenRow screen;
  if (screen.shows(*colour)) {
    std::fprintf(stderr, "the page's colour is on the screen before any program runs\n");
    return 1;
  }
  char folder[] = "/tmp/velto-startup.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const fs::path scratch = folder;
  const std::vector<Program> programs{
      {"host", {host.string()}},
      {"bare GTK window + web view", {VELTO_BARE_VIEW, page.string()}},
      {"bare GtkApplication window + web view", {VELTO_BARE_VIEW, page.string(), "--application"}},
  };
  std::printf("first painted page pixel (%s, background #%02x%02x%02x) from process start\n",
              page.c_str(), colour->r, colour->g, colour->b);
  measure("fresh", programs, runs, *colour, screen, scratch, false);
  measure("warm", programs, runs, *colour, screen, scratch, true);
  removeHome(scratch);
  return 0;
}
