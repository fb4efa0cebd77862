// velto_clipboard_owner TEXT: another client that puts TEXT on the clipboard. A Wayland
// compositor takes a selection only from the client with the keyboard focus, so it shows a
// window, sets the text once focused, hides the window again (handing the focus back) and
// prints "set". It keeps offering the text until it is killed.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

int onFocus(GtkWidget* window, GdkEvent*, const char* text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
  gtk_widget_hide(window);
  std::puts("set");
  std::fflush(stdout);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&onFocus),
                                       const_cast<char*>(text));
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velto_clipboard_owner TEXT\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&onFocus), argv[1]);
  gtk_widget_show(window);
  gtk_main();
}
