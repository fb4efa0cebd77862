#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velto::testing {

// What a window saw of the pointer and keyboard, in GDK's root coordinates: the screen's on
// X11, the toplevel surface's on Wayland.
struct SeenInput {
  struct Button {
    unsigned button;
    bool down;
    double x, y;
  };
  std::vector<std::pair<double, double>> moves;
  std::vector<Button> buttons;
  // Net steps, +1 for each step down or right; smooth and discrete ones apart, since a
  // toolkit may report one wheel step as both.
  int smoothDown = 0, smoothRight = 0;
  int discreteDown = 0, discreteRight = 0;
  std::vector<std::pair<unsigned, bool>> keys;
  int leaves = 0;
};

// A window of this process with a focused text view that records every pointer and key event
// before GTK hands it on; buttons stay with it, so that no menu takes the pointer.
struct TargetPlacement {
  bool fullScreen = false;
  // Where, without a window manager to place it.
  std::optional<GdkRectangle> at;
};

class InputTarget {
 public:
  InputTarget() : InputTarget(TargetPlacement{}) {}
  explicit InputTarget(TargetPlacement placement);
  ~InputTarget();
  InputTarget(const InputTarget&) = delete;
  InputTarget& operator=(const InputTarget&) = delete;

  // Waits until the window is active and its view has the focus.
  bool focused();
  // The window's frame, in root coordinates.
  GdkRectangle extents();
  std::string text();
  void clear();
  // The smooth steps where there were any, else the discrete ones.
  std::pair<int, int> scrolled() const;

  SeenInput seen;
  // Taken over each key event before GTK handles it, as by a busy application: GDK reads the
  // display's next events only after that.
  std::chrono::milliseconds keyLag{0};

 private:
  static void onEvent(GdkEvent* event, void* data);
  void record(GdkEvent* event);

  GtkWidget* window;
  GtkWidget* view;
};

// The first monitor's geometry, in GDK's logical pixels.
GdkRectangle firstMonitor();

}  // namespace velto::testing
