#include "platform/linux/x11/x11_clipboard.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>

namespace velto::native {

namespace {

// GTK hands over what this process owns inside the request itself; an answer that would come
// only later is not waited for.
std::optional<std::string> textOfThisProcess(GtkClipboard* clipboard) {
  using Answer = std::shared_ptr<std::optional<std::string>>;
  auto answer = std::make_shared<std::optional<std::string>>();
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        auto* held = static_cast<Answer*>(data);
        if (text) **held = text;
        delete held;
      },
      new Answer(answer));
  return *answer;
}

}  // namespace

X11Clipboard::X11Clipboard(GdkDisplay* display)
    : display(display),
      reader(gdk_display_get_name(display)),
      selection(display, [this] { ++count; }) {}

std::optional<std::string> X11Clipboard::text() {
  if (selection.held()) return selection.held();
  if (ownedByThisProcess()) return textOfThisProcess(selection.clipboard());
  return reader.read();
}

// Whether a window of this process owns the clipboard; one GTK made for another of its users,
// such as a web view, counts too.
bool X11Clipboard::ownedByThisProcess() const {
  const Window owner =
      XGetSelectionOwner(gdk_x11_display_get_xdisplay(display),
                         gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
  if (owner == None) return false;
  // GDK also keeps stand-ins for other clients' windows it has heard of.
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, owner);
  return window && gdk_window_get_window_type(window) != GDK_WINDOW_FOREIGN;
}

}  // namespace velto::native
