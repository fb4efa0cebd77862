/*
 * Keeps a copy of the latest primary-button press or drag in one slot shared by the watched
 * widgets. GTK's signals fill it through keep() and empty it through clear(). The handlers return
 * FALSE, so the widgets still handle the events themselves.
 */
#include "platform/linux/desktop/pointer_events.h"

#include <gtk/gtk.h>

#include "platform/application.h"

namespace velto::native {

PointerEvents& PointerEvents::shared() {
  static PointerEvents events;
  return events;
}

void PointerEvents::watch(GtkWidget* widget) {
  gtk_widget_add_events(widget,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(&PointerEvents::onButton), this);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(&PointerEvents::onButton), this);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(&PointerEvents::onMotion), this);
  // Another grab (a window drag, a menu) means the widget will not see the release.
  g_signal_connect(widget, "grab-broken-event", G_CALLBACK(&PointerEvents::onGrabBroken), this);
}

int PointerEvents::onButton(GtkWidget*, GdkEvent* event, PointerEvents* self) {
  if (event->button.button != GDK_BUTTON_PRIMARY) return FALSE;
  // A double click's extra GDK_2BUTTON_PRESS matches neither branch, so the press kept just before
  // it stays.
  if (event->type == GDK_BUTTON_PRESS)
    self->keep(event, leftMouseDown);
  else if (event->type == GDK_BUTTON_RELEASE)
    self->clear();
  return FALSE;
}

int PointerEvents::onMotion(GtkWidget*, GdkEvent* event, PointerEvents* self) {
  // A release that never reached the widget shows up here as motion without the button.
  if (event->motion.state & GDK_BUTTON1_MASK)
    self->keep(event, leftMouseDragged);
  else
    self->clear();
  return FALSE;
}

int PointerEvents::onGrabBroken(GtkWidget*, GdkEvent*, PointerEvents* self) {
  self->clear();
  return FALSE;
}

void PointerEvents::keep(const GdkEvent* source, int eventType) {
  clear();
  // GTK frees its own event once it has been handled, so the slot needs a copy.
  event = gdk_event_copy(source);
  type = eventType;
}

void PointerEvents::clear() {
  if (event) gdk_event_free(event);
  event = nullptr;
  type = 0;
}

std::optional<int> PointerEvents::currentType() const {
  if (!event) return std::nullopt;
  return type;
}

}  // namespace velto::native
