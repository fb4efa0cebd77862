#include "platform/linux/clipboard.h"

#include <gtk/gtk.h>

namespace velto::native {

GtkClipboardService::GtkClipboardService() : clipboard(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {
  g_signal_connect_swapped(clipboard, "owner-change",
                           G_CALLBACK(+[](GtkClipboardService* self) { ++self->count; }), this);
}

GtkClipboardService::~GtkClipboardService() {
  g_signal_handlers_disconnect_by_data(clipboard, this);
}

}  // namespace velto::native
