#pragma once

#include <gtk/gtk.h>

#include <string>

namespace velto::testing {

// Everything a GTK text view holds now.
inline std::string textViewText(GtkWidget* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* content = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string result(content);
  g_free(content);
  return result;
}

}  // namespace velto::testing
