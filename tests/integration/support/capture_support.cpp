/*
 * Gives capture tests a private X server, patches of known colour to show on a display, and
 * recorders for what a stream delivers. ColourPatch draws over its own connection, and Flicker
 * repaints such a patch from a worker thread. FrameLog's callback copies each sample into a BGRA
 * Picture under a lock and wakes the waiters, so a test can wait for a frame count and then check
 * pixels with rgb() and near(). HeldQueue keeps posted tasks until the test runs or drops them.
 */
#include "capture_support.h"

#include <fcntl.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace velto::testing {

namespace {

// The display number Xvfb writes to the -displayfd pipe once it accepts connections.
std::string readDisplay(int fd) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    // Polling in slices of 100 ms lets the deadline be checked even while Xvfb writes nothing.
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    // End of file means that the write end has closed, as when Xvfb exits on a busy number, so the
    // wait ends at once.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return ":" + number;
    number += c;
  }
  return {};
}

// The sample as the encoder sees it: at its output size, in BGRA.
Picture outputPicture(const Sample& sample) {
  Picture picture;
  picture.width = sample.outputWidth > 0 ? sample.outputWidth : sample.width;
  picture.height = sample.outputHeight > 0 ? sample.outputHeight : sample.height;
  picture.stride = picture.width * 4;
  picture.pixels.resize(static_cast<std::size_t>(picture.stride) * picture.height);
  // Scaling treats the four bytes of a pixel alike, so it can run before the channel order is
  // settled.
  libyuv::ARGBScale(sample.pixels, sample.stride, sample.width, sample.height,
                    picture.pixels.data(), picture.stride, picture.width, picture.height,
                    libyuv::kFilterBox);
  // libyuv names formats by little-endian word: its ABGR is R, G, B, A in memory and its ARGB is
  // B, G, R, A. The call swaps red and blue in place.
  if (sample.order == PixelOrder::rgba)
    libyuv::ABGRToARGB(picture.pixels.data(), picture.stride, picture.pixels.data(), picture.stride,
                       picture.width, picture.height);
  return picture;
}

}  // namespace

PrivateXServer::PrivateXServer(const std::string& geometry) {
  // Numbers far above the ones the harnesses' servers take from 0 upwards, so a killed server's
  // number is not handed to a parallel test's server; a busy number makes Xvfb exit, and the next
  // one is tried.
  const int first = 40000 + static_cast<int>(getpid() % 10000) * 2;
  // Pid 12345 gives 40000 + 2345 * 2, so the numbers 44690 to 44709 are tried in turn.
  for (int number = first; number < first + 20 && display.empty(); ++number)
    start(number, geometry);
  if (display.empty()) throw std::runtime_error("Xvfb did not start");
}

void PrivateXServer::start(int number, const std::string& geometry) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // pipe() leaves its descriptors open across exec, so the child has the write end under this same
  // number.
  const std::string fd = std::to_string(fds[1]);
  const std::string name = ":" + std::to_string(number);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb",           name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                        geometry.c_str(), "-nolisten",  "tcp",        "-noreset", nullptr};
  const int spawned =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // This must come before the read: while the parent holds a write end, the pipe reports no end of
  // file when Xvfb dies, and readDisplay() would wait out its deadline.
  close(fds[1]);
  if (spawned != 0) pid = -1;
  if (pid > 0) display = readDisplay(fds[0]);
  close(fds[0]);
  // The child is reaped here, and with an empty display name holdNumber() returns without touching
  // a lock file.
  if (display.empty()) kill();
}

PrivateXServer::~PrivateXServer() {
  kill();
  if (!heldLock.empty()) unlink(heldLock.c_str());
}

int PrivateXServer::run(const std::string& command) const {
  return std::system(("export DISPLAY=" + display + "; " + command).c_str());
}

void PrivateXServer::kill() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Makes a second call do nothing, so the destructor can follow an explicit kill().
  pid = -1;
  holdNumber();
}

// A dead server's lock names a dead process, so the next X server started by a parallel test
// would take the number. Naming this process in it keeps the display dead for this object's life.
void PrivateXServer::holdNumber() {
  if (display.size() < 2 || display[0] != ':') return;
  const std::string lock = "/tmp/.X" + display.substr(1) + "-lock";
  char pidText[16];
  // Pid 12345 becomes five spaces, the digits and a newline, 11 bytes: the fixed-width form X
  // servers use in their lock files.
  const int length = std::snprintf(pidText, sizeof pidText, "%10d\n", static_cast<int>(getpid()));
  const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
  if (fd < 0) return;
  if (write(fd, pidText, static_cast<size_t>(length)) == length) heldLock = lock;
  close(fd);
}

ColourPatch::ColourPatch(const std::string& display, Rect place, std::uint32_t rgb) : rect(place) {
  auto connected = native::connectDisplay(display);
  if (!connected) throw std::runtime_error("no display " + display);
  x = std::move(*connected);
  xcb_connection_t* c = x.connection.get();
  window = xcb_generate_id(c);
  // Override-redirect: no window manager moves it, and it shows where it is put.
  const std::uint32_t values[] = {rgb, 1};
  // xcb takes the values in ascending order of their mask bits, so the background pixel must stay
  // ahead of the override-redirect flag.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.screen->root,
                    static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                    static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height),
                    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, window);
  sync();
}

ColourPatch::~ColourPatch() {
  xcb_destroy_window(x.connection.get(), window);
  sync();
}

void ColourPatch::paint(std::uint32_t rgb) {
  xcb_connection_t* c = x.connection.get();
  xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &rgb);
  // A new background does not repaint what is already shown; clearing does, and a width and height
  // of zero reach to the window's edges.
  xcb_clear_area(c, 0, window, 0, 0, 0, 0);
  sync();
}

void ColourPatch::sync() {
  xcb_connection_t* c = x.connection.get();
  // The server handles one connection's requests in order, so a reply to this one shows that the
  // earlier ones were processed. The focus itself is of no interest.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

Flicker::Flicker(const std::string& display, ColourPatch::Rect place, double interval)
    : worker([this, display, place, interval] {
        // The patch is made on the worker thread, so its connection is used by that thread alone.
        ColourPatch patch(display, place, 0x102030);
        for (std::uint32_t step = 0; !stopping.load(); ++step) {
          patch.paint(step % 2 ? 0x102030 : 0x203040);
          std::this_thread::sleep_for(std::chrono::duration<double>(interval));
        }
      }) {}

Flicker::~Flicker() {
  // The flag is read between sleeps, so the join can take about one interval.
  stopping.store(true);
  worker.join();
}

std::uint32_t Picture::rgb(int x, int y) const {
  const unsigned char* p =
      pixels.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  // The bytes 30 20 10 ff (hex) in memory give 0x102030.
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int difference =
        static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    // With a tolerance of 8, 0x102030 matches 0x182030 but not 0x192030.
    if (std::abs(difference) > tolerance) return false;
  }
  return true;
}

std::optional<Picture> decodeJpeg(const std::vector<unsigned char>& jpeg) {
  const std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), &tjDestroy);
  int width = 0, height = 0, subsampling = 0, colours = 0;
  if (!decoder || tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &width, &height,
                                      &subsampling, &colours) != 0)
    return std::nullopt;
  Picture picture{width, height, width * 4,
                  std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
  if (tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), picture.pixels.data(), width,
                    picture.stride, height, TJPF_BGRA, 0) != 0)
    return std::nullopt;
  return picture;
}

std::function<void(const Sample&)> FrameLog::output() {
  // The callback holds a plain pointer to this log, so the log must outlive whatever may still
  // call it.
  return [this](const Sample& sample) {
    std::lock_guard hold(lock);
    ++frames;
    on = std::this_thread::get_id();
    picture = outputPicture(sample);
    arrived.notify_all();
  };
}

int FrameLog::count() {
  std::lock_guard hold(lock);
  return frames;
}

Picture FrameLog::last() {
  std::lock_guard hold(lock);
  return picture;
}

std::thread::id FrameLog::thread() {
  std::lock_guard hold(lock);
  return on;
}

bool FrameLog::waitFor(int wanted, double seconds) {
  std::unique_lock hold(lock);
  // Returns at once when the count is already reached; on a timeout the result is the condition's
  // last value.
  return arrived.wait_for(hold, std::chrono::duration<double>(seconds),
                          [&] { return frames >= wanted; });
}

void HeldQueue::post(std::function<void()> task) {
  std::lock_guard hold(lock);
  tasks.push_back(std::move(task));
}

std::size_t HeldQueue::waiting() {
  std::lock_guard hold(lock);
  return tasks.size();
}

void HeldQueue::runAll() {
  std::vector<std::function<void()>> taken;
  {
    // The tasks are taken under the lock but run outside it, so a task may call post() without
    // deadlocking. What it posts waits for the next runAll().
    std::lock_guard hold(lock);
    taken.swap(tasks);
  }
  for (auto& task : taken) task();
}

void HeldQueue::dropAll() {
  // Declared before the lock guard and so destroyed after it: the dropped tasks' destructors run
  // with the lock free and may use this queue.
  std::vector<std::function<void()>> taken;
  std::lock_guard hold(lock);
  taken.swap(tasks);
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace velto::testing
