// velto_clipboard_owner TEXT | --from FILE: another client that puts TEXT, or the text of
// FILE, on the clipboard. A Wayland
// compositor takes a selection only from the client with the keyboard focus, so it shows a
// window, sets the text once focused, hides the window again (handing the focus back) and
// prints "set". It keeps offering the text until it is killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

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
  const bool fromFile = argc == 3 && std::string(argv[1]) == "--from";
  if (argc != 2 && !fromFile) {
    std::fprintf(stderr, "usage: velto_clipboard_owner TEXT | --from FILE\n");
    return 2;
  }
  gchar* text = argv[1];
  if (fromFile && !g_file_get_contents(argv[2], &text, nullptr, nullptr)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&onFocus), text);
  gtk_widget_show(window);
  gtk_main();
}
