// What the start-up benchmark holds the host against: a bare GTK 3 window of the host's size,
// centred, with one WebKitGTK web view showing a page, everything at WebKit's defaults.
//   velto_bench_bare_view PAGE [--application]
// With --application the window belongs to a GtkApplication, as the host's windows do.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

namespace {

const char* page = nullptr;

void show(GtkWidget* window) {
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 720);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* web = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), web);
  gchar* uri = g_filename_to_uri(page, nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), uri);
  g_free(uri);
  gtk_widget_show_all(window);
}

int bareWindow() {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  show(window);
  gtk_main();
  return 0;
}

int applicationWindow() {
  GtkApplication* application =
      gtk_application_new("com.tumo.VeltoBareView", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* app, void*) {
                     show(gtk_application_window_new(app));
                   }),
                   nullptr);
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  g_object_unref(application);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE [--application]\n", argv[0]);
    return 2;
  }
  page = argv[1];
  return argc > 2 && std::string_view(argv[2]) == "--application" ? applicationWindow()
                                                                  : bareWindow();
}
