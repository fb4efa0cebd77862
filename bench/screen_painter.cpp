// Keeps the whole X screen changing, like a busy desktop, for the sharing benchmarks:
//   velto_bench_screen_painter [changes-per-second]   (default 10)
// Covers the screen with a window above all others and shows a new picture in it that many
// times a second until it is ended by a signal. Prints "ready" once the first one shows.
// It is a process of its own, so its work never counts as the measured program's.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int pictures = 4;

volatile std::sig_atomic_t stopping = 0;

// A cheap reproducible noise, so every run shows the same pictures.
std::uint32_t noise(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

// A desktop as JPEG sees one: a gradient background, windows of text lines and a photo-like
// area; `phase` scrolls the text and moves the photo, so consecutive pictures differ.
std::vector<std::uint32_t> picture(int width, int height, int phase) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const int photoLeft = width / 2, photoTop = height / 8, photoRight = width * 15 / 16,
            photoBottom = height * 5 / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t r = 40 + 60 * x / width, g = 60 + 80 * y / height, b = 120;
      const bool window =
          (x > width / 16 && x < width * 7 / 16 && y > height / 10 && y < height * 9 / 10) ||
          (x > width / 3 && x < width * 3 / 4 && y > height * 2 / 3 && y < height * 19 / 20);
      if (window) {
        r = g = b = 245;
        const int line = (y + phase * 16) / 16, inLine = (y + phase * 16) % 16;
        // Words of glyph-sized marks on every line, different on every line.
        if (inLine >= 3 && inLine < 12) {
          const std::uint32_t h = noise(static_cast<std::uint32_t>(line * 7919 + x / 6));
          if (h % 5 != 0 && noise(static_cast<std::uint32_t>(line * 131 + x)) % 3 != 0)
            r = g = b = 30;
        }
      }
      if (x >= photoLeft && x < photoRight && y >= photoTop && y < photoBottom) {
        const double u = (x + phase * 24) * 0.013, v = y * 0.017;
        const double shade =
            0.5 + 0.25 * std::sin(u) * std::cos(v) + 0.25 * std::sin(u * 3.1 + v * 1.7);
        const int grain =
            static_cast<int>(noise(static_cast<std::uint32_t>(y * width + x + phase)) % 24) - 12;
        const auto channel = [&](double tint) {
          return static_cast<std::uint32_t>(
              std::clamp(static_cast<int>(shade * tint) + grain, 0, 255));
        };
        r = channel(230);
        g = channel(190);
        b = channel(140);
      }
      pixels[static_cast<std::size_t>(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return pixels;
}

// Uploads in strips that fit in a request of the core protocol's size.
void upload(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, const xcb_screen_t* screen,
            const std::vector<std::uint32_t>& pixels) {
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  const int rows = std::max(1, 200000 / (width * 4));
  for (int y = 0; y < height; y += rows) {
    const int count = std::min(rows, height - y);
    xcb_put_image(
        c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(count), 0, static_cast<std::int16_t>(y), 0, screen->root_depth,
        static_cast<std::uint32_t>(width * count * 4),
        reinterpret_cast<const std::uint8_t*>(pixels.data() + static_cast<std::size_t>(y) * width));
  }
}

void sync(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  const double rate = argc > 1 ? std::atof(argv[1]) : 10;
  if (rate <= 0) {
    std::fprintf(stderr, "usage: %s [changes-per-second]\n", argv[0]);
    return 2;
  }
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });
  int number = 0;
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(nullptr, &number), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number && screens.rem; ++i) xcb_screen_next(&screens);
  const xcb_screen_t* screen = screens.data;
  const auto width = screen->width_in_pixels, height = screen->height_in_pixels;

  const xcb_window_t window = xcb_generate_id(c);
  // Override-redirect: no window manager moves it, and it stays where it is put.
  const std::uint32_t values[] = {0, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  std::vector<xcb_pixmap_t> pixmaps;
  for (int i = 0; i < pictures; ++i) {
    pixmaps.push_back(xcb_generate_id(c));
    xcb_create_pixmap(c, screen->root_depth, pixmaps.back(), window, width, height);
    upload(c, pixmaps.back(), gc, screen, picture(width, height, i));
  }
  xcb_map_window(c, window);
  sync(c);

  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1 / rate));
  auto next = std::chrono::steady_clock::now();
  for (int step = 0; !stopping; ++step) {
    xcb_copy_area(c, pixmaps[step % pictures], window, gc, 0, 0, 0, 0, width, height);
    // Waits for the server, so the pictures never pile up in its queue.
    sync(c);
    if (step == 0) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    next += interval;
    std::this_thread::sleep_until(next);
  }
  return 0;
}
