#pragma once

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture_support.h"
#include "desktop_support.h"
#include "host.h"

// What the Wayland tests and benchmarks need of the desktop around the host: the monitor,
// pictures of it and a user who answers the portal's dialog.
namespace velto::testing {

// The monitor's size, as the harness made it.
struct Extent {
  int width = 0;
  int height = 0;
};

inline Extent monitor() {
  Extent size{1920, 1080};
  if (const char* geometry = std::getenv("VELTO_TEST_SCREEN")) {
    char x = 0;
    std::istringstream(geometry) >> size.width >> x >> size.height;
  }
  return size;
}

// The monitor's scale, as the harness set it: pictures of the monitor are in its pixels.
inline double deskScale() {
  const char* scale = std::getenv("VELTO_TEST_SCALE");
  return scale ? std::atof(scale) : 1.0;
}

// The bounding box of the pixels near `rgb`.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Within `area`.
inline Box boxWithin(const Picture& picture, std::uint32_t rgb, Box area, int tolerance) {
  Box box{area.right, area.bottom, -1, -1};
  for (int y = std::max(0, area.top); y <= std::min(area.bottom, picture.height - 1); ++y)
    for (int x = std::max(0, area.left); x <= std::min(area.right, picture.width - 1); ++x)
      if (near(picture.rgb(x, y), rgb, tolerance)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// The longest unbroken run of `rgb` in row `y` between `left` and `right`, as a box one row high.
inline Box longestRun(const Picture& picture, std::uint32_t rgb, int y, int left, int right,
                      int tolerance) {
  Box best{0, y, -1, y};
  int start = -1;
  for (int x = left; x <= right + 1; ++x) {
    if (x <= right && near(picture.rgb(x, y), rgb, tolerance)) {
      if (start < 0) start = x;
    } else if (start >= 0) {
      if (x - start > best.width()) best = {start, y, x - 1, y};
      start = -1;
    }
  }
  return best;
}

// The topmost band of at least `rows` rows within `area` whose longest runs of `rgb` are `least`
// to `most` pixels long: one control of a dialog, apart from frames and lines of its colour and
// from other controls further down. Empty if none.
inline Box firstBand(const Picture& picture, std::uint32_t rgb, Box area, int tolerance, int least,
                     int most, int rows) {
  const Box none{area.right, area.bottom, -1, -1};
  const int left = std::max(0, area.left), right = std::min(area.right, picture.width - 1);
  Box band = none;
  for (int y = std::max(0, area.top); y <= std::min(area.bottom, picture.height - 1); ++y) {
    const Box run = longestRun(picture, rgb, y, left, right, tolerance);
    if (run.width() >= least && run.width() <= most) {
      band = band.bottom < 0
                 ? run
                 : Box{std::min(band.left, run.left), band.top, std::max(band.right, run.right), y};
      continue;
    }
    if (band.height() >= rows) return band;
    band = none;
  }
  return band.height() >= rows ? band : none;
}

inline Box boxOf(const Picture& picture, std::uint32_t rgb) {
  return boxWithin(picture, rgb, {0, 0, picture.width - 1, picture.height - 1}, 24);
}

// mutter's remote desktop tool, where the harness says it is.
inline const char* mutterSessionTool() {
  const char* tool = std::getenv("VELTO_MUTTER_SESSION");
  return tool ? tool : "mutter_session.py";
}

// The user at the compositor: mutter's own remote desktop interface moves its pointer and
// records its monitor (GNOME-private and open in plain mutter, so a test tool only). It
// approves the portal's dialog as a user would.
class Desk {
 public:
  Desk() {
    gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"),
                     const_cast<gchar*>(mutterSessionTool()),
                     const_cast<gchar*>("--remote-desktop"), nullptr};
    int in = -1, out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, &in, &out, nullptr, nullptr))
      return;
    // Processes started later (WebKit's) must not hold the tool's input open.
    fcntl(in, F_SETFD, FD_CLOEXEC);
    fcntl(out, F_SETFD, FD_CLOEXEC);
    commands = fdopen(in, "w");
    answers = fdopen(out, "r");
    char line[32] = {};
    if (!std::fgets(line, sizeof line, answers) || std::sscanf(line, "node %d", &node) != 1)
      node = -1;
  }
  ~Desk() {
    if (commands) std::fclose(commands);
    if (answers) std::fclose(answers);
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  void click(int x, int y) {
    send("move " + std::to_string(x) + " " + std::to_string(y));
    send("button 272 1");
    send("button 272 0");
  }
  // A key of the user's own keyboard, as a keysym.
  void key(unsigned long keysym, bool down) {
    send("key " + std::to_string(keysym) + (down ? " 1" : " 0"));
  }
  // The monitor as it shows now. Mutter sends a recording's consumer a frame only when the
  // screen changes, so the pointer (drawn in) wiggles in the corner until one comes.
  std::optional<Picture> screenshot() {
    const Extent size = monitor();
    const std::string file = std::string(g_get_user_runtime_dir()) + "/screenshot.bgrx";
    if (node < 0) return std::nullopt;
    Background recorder({"gst-launch-1.0", "-q", "pipewiresrc", "path=" + std::to_string(node),
                         "num-buffers=1", "!", "videoconvert", "!", "video/x-raw,format=BGRx", "!",
                         "filesink", "location=" + file});
    int step = 0;
    const bool recorded = spinUntil(
        [&] {
          if (recorder.exited()) return true;
          send("move " + std::to_string(step % 2) + " 0");
          ++step;
          spinFor(0.05);
          return false;
        },
        10);
    if (!recorded || recorder.exitStatus() != 0) return std::nullopt;
    Picture picture{size.width, size.height, size.width * 4, {}};
    const std::string bytes = readFile(file);
    if (bytes.size() != static_cast<std::size_t>(picture.stride) * size.height) return std::nullopt;
    picture.pixels.assign(bytes.begin(), bytes.end());
    return picture;
  }

 private:
  bool send(const std::string& line) {
    char answer[16] = {};
    return commands && std::fprintf(commands, "%s\n", line.c_str()) > 0 &&
           std::fflush(commands) == 0 && std::fgets(answer, sizeof answer, answers) &&
           std::string(answer) == "ok\n";
  }

  GPid pid = 0;
  int node = -1;
  FILE* commands = nullptr;
  FILE* answers = nullptr;
};

// The colours of GNOME's dialog: the suggested button, the same while it cannot be pressed yet
// (GNOME 48), a switch that is off, and a monitor's frame in GNOME 48's list of monitors.
constexpr std::uint32_t suggestedBlue = 0x3584e4;
constexpr std::uint32_t unavailableBlue = 0x97bfef;
constexpr std::uint32_t switchOffGrey = 0xe1e1e1;
constexpr std::uint32_t monitorFrameGrey = 0xcccccc;

// Lengths of the dialog, given in its logical pixels, in the monitor's.
inline int deskPixels(int logical) {
  return static_cast<int>(std::lround(logical * deskScale()));
}

// The middles of the narrow runs of `rgb` in row `y` between `left` and `right`: where the row
// crosses the sides of frames.
inline std::vector<int> frameSides(const Picture& picture, std::uint32_t rgb, int y, int left,
                                   int right) {
  std::vector<int> sides;
  int start = -1;
  for (int x = left; x <= right + 1; ++x) {
    if (x <= right && near(picture.rgb(x, y), rgb, 3)) {
      if (start < 0) start = x;
      continue;
    }
    const int width = x - start;
    if (start >= 0 && width >= deskPixels(2) && width <= deskPixels(6))
      sides.push_back((start + x - 1) / 2);
    start = -1;
  }
  return sides;
}

// GNOME 48 offers several monitors with none chosen, its Share button unavailable until one is:
// chooses the first, the leftmost frame in the list below the button (the topmost row that
// crosses two frames). Whether there was one to click.
inline bool chooseFirstMonitor(Desk& desk, const Picture& shot, const Box& button) {
  const int left = std::max(0, button.right - deskPixels(700));
  const int right = std::min(shot.width - 1, button.right);
  for (int y = button.bottom; y < std::min(shot.height, button.bottom + deskPixels(500)); ++y) {
    const auto sides = frameSides(shot, monitorFrameGrey, y, left, right);
    if (sides.size() < 4) continue;
    desk.click((sides[0] + sides[1]) / 2, y + deskPixels(20));
    return true;
  }
  return false;
}

// Approves the portal's dialog once it shows: its Share button (the topmost control in the
// suggested colour), after its "Allow remote interaction" switch below when `interaction` (the
// topmost switch below the button: GNOME 43 shows it under the monitors, GNOME 48 above), and
// after the first monitor where none is chosen yet. Whether it was there and answered.
inline bool approveDialog(Desk& desk, bool interaction) {
  Box share, before;
  // GNOME 48 brings its dialog in with an animation: the button counts once it holds still.
  const bool shown = spinUntil(
      [&] {
        const auto shot = desk.screenshot();
        if (!shot) return false;
        const Box whole{0, 0, shot->width - 1, shot->height - 1};
        before = share;
        share = firstBand(*shot, suggestedBlue, whole, 12, 10, 400, 15);
        const Box unavailable = firstBand(*shot, unavailableBlue, whole, 4, 10, 400, 15);
        const bool waiting = unavailable.width() > 40 && unavailable.height() > 20;
        if (waiting) share = unavailable;
        const bool still = share.width() > 40 && share.height() > 20 && share.left == before.left &&
                           share.top == before.top && share.right == before.right &&
                           share.bottom == before.bottom;
        if (!still || !waiting) return still;
        // Looked at afresh once the dialog took the choice.
        if (chooseFirstMonitor(desk, *shot, share)) share = Box{};
        return false;
      },
      15);
  if (!shown) return false;
  if (interaction) {
    const auto shot = desk.screenshot();
    if (!shot) return false;
    const auto px = deskPixels;
    const Box below{share.left - px(450), share.bottom + px(40), share.right,
                    share.bottom + px(320)};
    const Box off = firstBand(*shot, switchOffGrey, below, 3, px(10), px(80), px(12));
    if (off.width() < px(20)) return false;
    desk.click((off.left + off.right) / 2, (off.top + off.bottom) / 2);
    const bool on = spinUntil(
        [&] {
          const auto now = desk.screenshot();
          return now && boxWithin(*now, suggestedBlue, off, 12).width() >= off.width() / 2;
        },
        5);
    if (!on) return false;
  }
  desk.click((share.left + share.right) / 2, (share.top + share.bottom) / 2);
  return true;
}

}  // namespace velto::testing
