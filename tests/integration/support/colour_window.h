/*
 * Shows a fullscreen GTK window of one colour, which a test sets itself or leaves to a timer. Both
 * ways change the shared colour and queue a redraw; the draw handler then fills the area from the
 * main loop and counts the draw.
 */
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "main_loop.h"

namespace velto::testing {

// A window of one colour over the whole first monitor.
class ColourWindow {
 public:
  ColourWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(&ColourWindow::draw), this);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_widget_show_all(window);
  }
  ~ColourWindow() {
    // The timer holds a plain pointer to this object, so it must go before the window does.
    if (flicker) g_source_remove(flicker);
    gtk_widget_destroy(window);
  }
  ColourWindow(const ColourWindow&) = delete;
  ColourWindow& operator=(const ColourWindow&) = delete;

  // Paints `rgb`; whether it was drawn.
  bool paint(std::uint32_t rgb) {
    colour = rgb;
    // After 7 draws, paint() spins the main loop until the count passes 7, for at most 5 seconds.
    const int before = draws;
    gtk_widget_queue_draw(window);
    return spinUntil([&] { return draws > before; }, 5);
  }
  void keepChanging() {
    flicker = g_timeout_add(
        40,
        +[](void* data) -> gboolean {
          auto* self = static_cast<ColourWindow*>(data);
          // Flips one blue bit: 0x2080ff becomes 0x2080bf, and the next tick restores it.
          self->colour ^= 0x000040;
          gtk_widget_queue_draw(self->window);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  std::uint32_t colour = 0x2080ff;

 private:
  static gboolean draw(GtkWidget*, cairo_t* cairo, ColourWindow* self) {
    cairo_set_source_rgb(cairo, (self->colour >> 16) / 255.0, ((self->colour >> 8) & 0xff) / 255.0,
                         (self->colour & 0xff) / 255.0);
    cairo_paint(cairo);
    ++self->draws;
    return TRUE;
  }

  GtkWidget* window;
  guint flicker = 0;
  int draws = 0;
};

}  // namespace velto::testing
