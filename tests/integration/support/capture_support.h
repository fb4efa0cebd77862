#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture.h"
#include "platform/linux/x11/x11_connection.h"

namespace velto::testing {

// An X server of the test's own, which the test may kill.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& geometry = "1280x720x24");
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& name() const { return display; }
  bool running() const { return pid > 0; }
  // Runs an X client against this server; its exit status.
  int run(const std::string& command) const;
  // Stops the server; its display number stays taken, and so unreachable, until destruction.
  void kill();

 private:
  void start(int number, const std::string& geometry);
  void holdNumber();

  pid_t pid = -1;
  std::string display;
  std::string heldLock;
};

// A solid rectangle on the screen: a window above all others, of one colour.
class ColourPatch {
 public:
  struct Rect {
    int x, y, width, height;
  };
  ColourPatch(const std::string& display, Rect place, std::uint32_t rgb);
  ~ColourPatch();
  ColourPatch(const ColourPatch&) = delete;
  ColourPatch& operator=(const ColourPatch&) = delete;

  // Repaints in `rgb` and waits until the server has done it.
  void paint(std::uint32_t rgb);
  const Rect& place() const { return rect; }

 private:
  void sync();

  native::XcbDisplay x;
  xcb_window_t window = 0;
  Rect rect;
};

// Repaints a patch in alternating colours until destroyed, so the screen keeps changing.
class Flicker {
 public:
  Flicker(const std::string& display, ColourPatch::Rect place, double interval = 0.05);
  ~Flicker();

 private:
  std::atomic<bool> stopping{false};
  std::thread worker;
};

// BGRA pixels of one frame, copied out of the output call.
struct Picture {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<unsigned char> pixels;
  // 0xRRGGBB at (x, y).
  std::uint32_t rgb(int x, int y) const;
};

// Whether two colours are within `tolerance` in every channel.
bool near(std::uint32_t a, std::uint32_t b, int tolerance);

// Decodes a JPEG into BGRA; nothing when it is no JPEG.
std::optional<Picture> decodeJpeg(const std::vector<unsigned char>& jpeg);

// Records the frames of a stream's output: how many, on which thread, the last one.
class FrameLog {
 public:
  std::function<void(const Sample&)> output();
  int count();
  Picture last();
  std::thread::id thread();
  // Waits until at least `frames` came; whether they did within `seconds`.
  bool waitFor(int frames, double seconds = 10);

 private:
  std::mutex lock;
  std::condition_variable arrived;
  int frames = 0;
  Picture picture;
  std::thread::id on;
};

// A queue that keeps its tasks until the test runs or drops them.
class HeldQueue final : public TaskQueue {
 public:
  void post(std::function<void()> task) override;
  std::size_t waiting();
  void runAll();
  void dropAll();

 private:
  std::mutex lock;
  std::vector<std::function<void()>> tasks;
};

// Waits for `done` on this thread, without a main loop; whether it held within `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds = 10);

}  // namespace velto::testing
