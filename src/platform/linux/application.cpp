#include "platform/linux/application.h"

#include "platform/linux/pointer_events.h"
#include "platform/linux/window.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

namespace velto::native {

GtkApp::GtkApp(GtkApplication* app, std::function<void()> persistState)
    : application(app), menus(app, [this] { terminate(); }), persist(std::move(persistState)) {
  g_signal_connect(application, "activate", G_CALLBACK(&GtkApp::onActivate), this);
  g_signal_connect(application, "window-added", G_CALLBACK(&GtkApp::onWindowAdded), this);
}

GtkApp::~GtkApp() {
  if (activityCheck) g_source_remove(activityCheck);
  g_signal_handlers_disconnect_by_data(application, this);
}

int GtkApp::run() { return g_application_run(G_APPLICATION(application), 0, nullptr); }

void GtkApp::onActivate(GtkApplication*, GtkApp* self) {
  if (!self->owner) return;
  if (self->launched) {
    // A second launch hands over to this instance: the user wants the application up.
    self->owner->applicationShouldHandleReopen(gtk_application_get_active_window(self->application));
    return;
  }
  self->launched = true;
  // Closing every window must not end the application: only an explicit request does.
  if (!self->owner->applicationShouldTerminateAfterLastWindowClosed())
    g_application_hold(G_APPLICATION(self->application));
  self->owner->applicationDidFinishLaunching();
}

void GtkApp::onWindowAdded(GtkApplication*, void* window, GtkApp* self) {
  g_signal_connect_swapped(window, "notify::is-active",
                           G_CALLBACK(+[](GtkApp* app) { app->windowActivityChanged(); }), self);
}

void GtkApp::windowActivityChanged() {
  // Focus moving between two of our windows passes through a moment where none is active;
  // deciding on idle sees only where it settled.
  if (activityCheck) return;
  activityCheck = g_idle_add(
      +[](void* data) -> int {
        auto* self = static_cast<GtkApp*>(data);
        self->activityCheck = 0;
        const bool active = self->isActive();
        const bool becameActive = active && !self->wasActive;
        if (active) self->clearAttention();
        self->wasActive = active;
        if (becameActive && self->owner) self->owner->applicationDidBecomeActive();
        return G_SOURCE_REMOVE;
      },
      this);
}

std::optional<int> GtkApp::currentEventType() const { return PointerEvents::shared().currentType(); }

// X11's counterpart of a bouncing icon: the urgency hint, until a window is active again.
void GtkApp::requestUserAttention(int) {
  for (GList* item = gtk_application_get_windows(application); item; item = item->next)
    gtk_window_set_urgency_hint(GTK_WINDOW(item->data), TRUE);
}

void GtkApp::clearAttention() {
  for (GList* item = gtk_application_get_windows(application); item; item = item->next)
    gtk_window_set_urgency_hint(GTK_WINDOW(item->data), FALSE);
}

void GtkApp::activate() {
  GtkWindow* window = gtk_application_get_active_window(application);
  if (window) presentNow(window);
}

bool GtkApp::isActive() const {
  for (GList* item = gtk_application_get_windows(application); item; item = item->next) {
    if (gtk_window_is_active(GTK_WINDOW(item->data))) return true;
  }
  return false;
}

void GtkApp::terminate() {
  persist();
  std::fflush(nullptr);
  // Ends at once, inside the caller, so a page that asked to quit gets no reply.
  _exit(0);
}

}  // namespace velto::native
