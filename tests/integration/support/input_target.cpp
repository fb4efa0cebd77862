/*
 * Opens a window with a text view and records the pointer and key events that reach this process.
 * GDK hands each event to onEvent, which passes it to record, waits out keyLag for keys, and then
 * lets GTK handle it unless it is a button event. Tests read the results from seen, or from the
 * text view for typed text. The events arrive only while the main loop runs.
 */
#include "input_target.h"

#include <gdk/gdkx.h>

#include <thread>

#include "main_loop.h"
#include "text_view.h"

namespace velto::testing {

InputTarget::InputTarget(TargetPlacement placement) {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK);
  if (placement.at) {
    gtk_window_set_default_size(GTK_WINDOW(window), placement.at->width, placement.at->height);
    gtk_window_move(GTK_WINDOW(window), placement.at->x, placement.at->y);
  }
  if (placement.fullScreen) gtk_window_fullscreen(GTK_WINDOW(window));
  // GDK has one event handler per process, and this replaces GTK's own. Events for other windows
  // of the process are recorded too, and a second InputTarget would take the events away from the
  // first.
  gdk_event_handler_set(&InputTarget::onEvent, this, nullptr);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(view);
}

InputTarget::~InputTarget() {
  // GTK's plain dispatch is put back before the window is destroyed, since a later event must not
  // reach onEvent with a pointer to this dead object.
  gdk_event_handler_set(
      +[](GdkEvent* event, void*) { gtk_main_do_event(event); }, nullptr, nullptr);
  gtk_widget_destroy(window);
}

bool InputTarget::focused() {
  // Without a window manager the focus is given only to a window that is already mapped.
  const bool x11 = GDK_IS_X11_DISPLAY(gdk_display_get_default());
  return spinUntil(
      [&] {
        // The condition runs again after each main loop iteration, so the request is repeated
        // until the window becomes active.
        if (x11 && gtk_widget_get_mapped(window) && !gtk_window_is_active(GTK_WINDOW(window)))
          gtk_window_present(GTK_WINDOW(window));
        return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(view);
      },
      10);
}

GdkRectangle InputTarget::extents() {
  GdkRectangle area{};
  // Before the window is realized there is no GdkWindow, and the rectangle stays all zero.
  if (GdkWindow* own = gtk_widget_get_window(window)) gdk_window_get_frame_extents(own, &area);
  return area;
}

std::string InputTarget::text() {
  return textViewText(view);
}

void InputTarget::clear() {
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "", 0);
}

std::pair<int, int> InputTarget::scrolled() const {
  // Smooth steps that cancel out, such as one down and one up, also lead to the discrete counts.
  if (seen.smoothDown != 0 || seen.smoothRight != 0) return {seen.smoothDown, seen.smoothRight};
  return {seen.discreteDown, seen.discreteRight};
}

void InputTarget::onEvent(GdkEvent* event, void* data) {
  auto* self = static_cast<InputTarget*>(data);
  self->record(event);
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)
    std::this_thread::sleep_for(self->keyLag);
  const bool button = event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE ||
                      event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS;
  // A double click leaves four entries in seen.buttons (press, release, press, release): the
  // additional GDK_2BUTTON_PRESS is held back from GTK here, but record ignores it.
  if (!button) gtk_main_do_event(event);
}

namespace {

int sign(double value) {
  return value > 0 ? 1 : value < 0 ? -1 : 0;
}

}  // namespace

void InputTarget::record(GdkEvent* event) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      seen.moves.emplace_back(event->motion.x_root, event->motion.y_root);
      break;
    // The first move onto the window enters it.
    case GDK_ENTER_NOTIFY:
      seen.moves.emplace_back(event->crossing.x_root, event->crossing.y_root);
      break;
    case GDK_LEAVE_NOTIFY:
      ++seen.leaves;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      seen.buttons.push_back({event->button.button, event->type == GDK_BUTTON_PRESS,
                              event->button.x_root, event->button.y_root});
      break;
    case GDK_SCROLL:
      switch (event->scroll.direction) {
        // The smooth deltas carry the axis values as they came (GTK 3 on Wayland turns the
        // discrete horizontal direction around).
        case GDK_SCROLL_SMOOTH:
          // Each event counts as one step whatever its size: deltas of 0.5 and 1.5 add 2, and a
          // delta of zero adds nothing.
          seen.smoothDown += sign(event->scroll.delta_y);
          seen.smoothRight += sign(event->scroll.delta_x);
          break;
        case GDK_SCROLL_UP:
          --seen.discreteDown;
          break;
        case GDK_SCROLL_DOWN:
          ++seen.discreteDown;
          break;
        case GDK_SCROLL_LEFT:
          --seen.discreteRight;
          break;
        case GDK_SCROLL_RIGHT:
          ++seen.discreteRight;
          break;
      }
      break;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      seen.keys.emplace_back(event->key.keyval, event->type == GDK_KEY_PRESS);
      break;
    default:
      break;
  }
}

GdkRectangle firstMonitor() {
  GdkRectangle area{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
  return area;
}

}  // namespace velto::testing
