#pragma once

#include <optional>

typedef union _GdkEvent GdkEvent;
typedef struct _GtkWidget GtkWidget;

namespace velto::native {

// The left-button press or drag that a web view received while the button is still held:
// X11 has no "current event" once the handler that saw it has returned, so it is kept here.
class PointerEvents {
 public:
  static PointerEvents& shared();
  // Follows button-1 presses, drags and releases on `widget`.
  void watch(GtkWidget* widget);
  // leftMouseDown or leftMouseDragged while the button is held, else nothing.
  std::optional<int> currentType() const;
  // The held event, or nullptr; owned by this object.
  const GdkEvent* held() const { return event; }
  // Drops the held event, for when something else takes the pointer before the release.
  void forget() { clear(); }

 private:
  static int onButton(GtkWidget*, GdkEvent* event, PointerEvents* self);
  static int onMotion(GtkWidget*, GdkEvent* event, PointerEvents* self);
  static int onGrabBroken(GtkWidget*, GdkEvent*, PointerEvents* self);
  void keep(const GdkEvent* source, int type);
  void clear();

  GdkEvent* event = nullptr;
  int type = 0;
};

}  // namespace velto::native
