#include "platform/linux/desktop/gtk_app_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "platform/linux/desktop/open_panel.h"
#include "platform/linux/desktop/pointer_events.h"
#include "platform/linux/desktop/webkit_view.h"
#include "platform/linux/glib/keyfile_defaults.h"

namespace velto::native {

namespace {

// Writing on every configure event would rewrite the store many times a second while the
// user drags the window; the frame is kept in memory and written once it settles.
constexpr unsigned frameSaveDelayMs = 400;

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Frame> parseFrame(const std::string& text) {
  Frame frame;
  if (std::sscanf(text.c_str(), "%d %d %d %d", &frame.x, &frame.y, &frame.width, &frame.height) !=
      4)
    return std::nullopt;
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  return frame;
}

// Wayland lets no client place its windows or learn where they are: there only the size of a
// saved frame counts, and its origin stays for the next X11 session.
bool placesWindows() {
  GdkDisplay* display = gdk_display_get_default();
  return !display || !GDK_IS_WAYLAND_DISPLAY(display);
}

// A frame saved on a monitor that is gone would open the window out of sight.
bool onSomeMonitor(const Frame& frame) {
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    const GdkRectangle window{frame.x, frame.y, frame.width, frame.height};
    if (gdk_rectangle_intersect(&area, &window, nullptr)) return true;
  }
  return false;
}

}  // namespace

GtkAppWindow::GtkAppWindow(GtkApplication* application, KeyFileDefaults& store, Size contentSize)
    : window(gtk_application_window_new(application)), defaults(store) {
  g_object_ref_sink(window);
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(contentSize.width),
                              static_cast<int>(contentSize.height));
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkAppWindow::onDelete), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(&GtkAppWindow::onKeyPress), nullptr);
}

GtkAppWindow::~GtkAppWindow() {
  if (saveTimer) g_source_remove(saveTimer);
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_widget_destroy(window);
  g_object_unref(window);
}

void GtkAppWindow::setTitle(const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

void GtkAppWindow::setMinSize(Size size) {
  minSize = size;
  applyMinSize();
  if (placesWindows()) return;
  // On Wayland GTK counts its own decorations (shadows, title bar) into the minimum size but
  // not into the window's size, which would leave the content smaller than the minimum: the
  // minimum grows by what the decorations take, once they are known.
  g_signal_connect_swapped(window, "size-allocate",
                           G_CALLBACK(+[](GtkAppWindow* self) { self->followDecorations(); }),
                           this);
}

void GtkAppWindow::followDecorations() {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  width = std::max(0, gtk_widget_get_allocated_width(window) - width);
  height = std::max(0, gtk_widget_get_allocated_height(window) - height);
  if (width == decorationWidth && height == decorationHeight) return;
  decorationWidth = width;
  decorationHeight = height;
  applyMinSize();
}

void GtkAppWindow::applyMinSize() {
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(minSize.width) + decorationWidth;
  hints.min_height = static_cast<int>(minSize.height) + decorationHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void GtkAppWindow::setContentView(WebView& web) {
  gtk_container_add(GTK_CONTAINER(window), static_cast<WebKitView&>(web).widget());
}

void GtkAppWindow::center() {
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
}

void GtkAppWindow::setFrameAutosaveName(const std::string& name) {
  autosaveKey = "frame " + name;
  restoreFrame();
  g_signal_connect(window, "configure-event", G_CALLBACK(&GtkAppWindow::onConfigure), this);
}

bool GtkAppWindow::restoreFrame() {
  const auto saved = defaults.string(autosaveKey);
  const auto frame = saved ? parseFrame(*saved) : std::nullopt;
  if (!frame) return false;
  if (!placesWindows()) {
    gtk_window_set_default_size(GTK_WINDOW(window), frame->width, frame->height);
    return true;
  }
  if (!onSomeMonitor(*frame)) return false;
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
  gtk_window_set_default_size(GTK_WINDOW(window), frame->width, frame->height);
  gtk_window_move(GTK_WINDOW(window), frame->x, frame->y);
  return true;
}

int GtkAppWindow::onConfigure(GtkWidget*, void*, GtkAppWindow* self) {
  self->stageFrame();
  return FALSE;
}

void GtkAppWindow::stageFrame() {
  Frame frame;
  if (placesWindows()) {
    gtk_window_get_position(GTK_WINDOW(window), &frame.x, &frame.y);
  } else if (const auto saved = defaults.string(autosaveKey)) {
    if (const auto before = parseFrame(*saved)) frame = *before;
  }
  gtk_window_get_size(GTK_WINDOW(window), &frame.width, &frame.height);
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", frame.x, frame.y, frame.width, frame.height);
  defaults.stage(autosaveKey, text);
  if (saveTimer) g_source_remove(saveTimer);
  saveTimer = g_timeout_add(
      frameSaveDelayMs,
      +[](void* data) -> int {
        auto* self = static_cast<GtkAppWindow*>(data);
        self->saveTimer = 0;
        self->defaults.flush();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkAppWindow::addTabbedWindowAbove(Window& other) {
  // X11 has no native tab groups: the new window takes this one's place and size, on top.
  GtkWindow* below = GTK_WINDOW(window);
  GtkWindow* above = GTK_WINDOW(static_cast<GtkAppWindow&>(other).window);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(below, &x, &y);
  gtk_window_get_size(below, &width, &height);
  gtk_window_set_position(above, GTK_WIN_POS_NONE);
  gtk_window_set_default_size(above, width, height);
  gtk_window_resize(above, width, height);
  gtk_window_move(above, x, y);
}

// Stamped with the server's time now, not the last input event's: a focus change since
// that event (another window closed, another client took the focus) would make the X
// server or window manager ignore an older request.
void presentNow(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface && GDK_IS_X11_WINDOW(surface))
    gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
  else
    gtk_window_present(window);
}

void GtkAppWindow::makeKeyAndOrderFront() {
  gtk_widget_show_all(window);
  presentNow(GTK_WINDOW(window));
}

bool GtkAppWindow::isKeyWindow() const {
  return gtk_window_is_active(GTK_WINDOW(window));
}

void GtkAppWindow::beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) {
  showOpenPanel(GTK_WINDOW(window), options, std::move(done));
}

void GtkAppWindow::performWindowDragWithCurrentEvent() {
  const GdkEvent* event = PointerEvents::shared().held();
  if (!event) return;
  double rootX = 0, rootY = 0;
  gdk_event_get_root_coords(event, &rootX, &rootY);
  gtk_window_begin_move_drag(GTK_WINDOW(window), GDK_BUTTON_PRIMARY, static_cast<int>(rootX),
                             static_cast<int>(rootY), gdk_event_get_time(event));
  // The window system moves the window from here on; the web view sees no release.
  PointerEvents::shared().forget();
}

// GTK runs a window's accelerators before its focus widget sees the key, so a page that forwards
// the keyboard (to a remote computer) would lose every Control combination of the menu. The
// order is turned round: the web view answers a key at once and hands it to the page, and a key
// the page did not take (no preventDefault) comes back to this window, WebKit's own re-dispatch,
// when the web view lets it pass. Only then do the accelerators and the window's bindings run.
// Always handled here: GTK's own handler would give the key to the web view once more.
int GtkAppWindow::onKeyPress(GtkWidget* widget, GdkEventKey* event, void*) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (!gtk_window_propagate_key_event(window, event) && !gtk_window_activate_key(window, event))
    gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

int GtkAppWindow::onDelete(GtkWidget*, void*, GtkAppWindow* self) {
  // A closed window is only hidden, so it can be shown again with its page intact.
  gtk_widget_hide(self->window);
  if (self->owner) self->owner->windowWillClose();
  return TRUE;
}

}  // namespace velto::native
