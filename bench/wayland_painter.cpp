// Keeps a Wayland screen changing, like a busy desktop, for the sharing benchmarks there:
//   velto_bench_wayland_painter [changes-per-second]   (default 10)
// Covers the monitor with a full-screen window and shows a new picture in it that many times
// a second until it is ended by a signal. Prints "ready" once the first one shows. It is a
// process of its own, so its work never counts as the measured program's.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int pictures = 4;

// A cheap reproducible noise, so every run shows the same pictures.
std::uint32_t noise(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Blocks of noise with a gradient, which compresses about as a desktop does.
cairo_surface_t* picture(int number, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  auto* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t block =
          noise(static_cast<std::uint32_t>((y / 16) * 4096 + x / 16 + number * 7919));
      row[x] = (block & 0xe0e0e0) | static_cast<std::uint32_t>((x + y) * 255 / (width + height));
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

struct Painter {
  GtkWidget* window = nullptr;
  std::vector<cairo_surface_t*> shown;
  int current = 0;
  bool announced = false;
};

int draw(GtkWidget* widget, cairo_t* cr, Painter* painter) {
  const int width = gtk_widget_get_allocated_width(widget),
            height = gtk_widget_get_allocated_height(widget);
  if (painter->shown.empty())
    for (int i = 0; i < pictures; ++i) painter->shown.push_back(picture(i, width, height));
  cairo_set_source_surface(cr, painter->shown[static_cast<std::size_t>(painter->current)], 0, 0);
  cairo_paint(cr);
  if (!painter->announced) {
    painter->announced = true;
    std::puts("ready");
    std::fflush(stdout);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const double rate = argc > 1 ? std::atof(argv[1]) : 10;
  Painter painter;
  painter.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_app_paintable(painter.window, TRUE);
  g_signal_connect(painter.window, "draw", G_CALLBACK(&draw), &painter);
  gtk_window_fullscreen(GTK_WINDOW(painter.window));
  gtk_widget_show(painter.window);
  g_timeout_add(
      static_cast<unsigned>(1000 / (rate > 0 ? rate : 10)),
      +[](void* data) -> int {
        auto* painter = static_cast<Painter*>(data);
        painter->current = (painter->current + 1) % pictures;
        gtk_widget_queue_draw(painter->window);
        return G_SOURCE_CONTINUE;
      },
      &painter);
  g_unix_signal_add(
      SIGTERM,
      +[](void*) -> int {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  for (auto* surface : painter.shown) cairo_surface_destroy(surface);
}
