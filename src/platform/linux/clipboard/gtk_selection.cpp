#include "platform/linux/clipboard/gtk_selection.h"

#include <gtk/gtk.h>

namespace velto::native {

GtkSelection::GtkSelection(GdkDisplay* display, std::function<void()> ownerChanged)
    : selection(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)),
      ownerChanged(std::move(ownerChanged)) {
  g_signal_connect_swapped(selection, "owner-change",
                           G_CALLBACK(+[](GtkSelection* self) { self->ownerChanged(); }), this);
}

GtkSelection::~GtkSelection() {
  g_signal_handlers_disconnect_by_data(selection, this);
  // GTK would call back into this object when the next owner takes over.
  if (own) gtk_clipboard_clear(selection);
}

void GtkSelection::hold(const std::string& text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int size = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &size);
  gtk_target_list_unref(list);
  // Replacing our own content first releases the old one, so `own` is set only afterwards.
  if (gtk_clipboard_set_with_data(selection, targets, static_cast<guint>(size), &provide, &release,
                                  this))
    own = text;
  gtk_target_table_free(targets, size);
}

void GtkSelection::provide(::GtkClipboard*, GtkSelectionData* data, unsigned int, void* self) {
  const auto& text = static_cast<GtkSelection*>(self)->own;
  if (text) gtk_selection_data_set_text(data, text->data(), static_cast<int>(text->size()));
}

void GtkSelection::release(::GtkClipboard*, void* self) {
  static_cast<GtkSelection*>(self)->own.reset();
}

}  // namespace velto::native
