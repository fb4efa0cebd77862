/*
 * Reads and writes text through GTK's clipboard object and counts its owner changes, so a caller
 * can detect new content by comparing counts.
 */
#include "platform/linux/clipboard.h"

#include <gtk/gtk.h>

namespace velto::native {

GtkClipboardService::GtkClipboardService() : clipboard(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {
  g_signal_connect_swapped(clipboard, "owner-change",
                           G_CALLBACK(+[](GtkClipboardService* self) { ++self->count; }), this);
}

std::optional<std::string> GtkClipboardService::text() {
  // This runs the main loop until the owner answers, so other handlers, the counting one included,
  // may run before it returns.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (!text) return std::nullopt;
  std::string result = text;
  g_free(text);
  return result;
}

void GtkClipboardService::setText(const std::string& text) {
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<int>(text.size()));
}

GtkClipboardService::~GtkClipboardService() {
  g_signal_handlers_disconnect_by_data(clipboard, this);
}

}  // namespace velto::native
