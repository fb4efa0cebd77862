#include "folder_chooser.h"

#include <gtk/gtk.h>

#include <filesystem>

#include "host.h"

namespace velto::testing {

GtkWidget* shownWindow(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && gtk_widget_get_visible(window)) found = window;
  }
  g_list_free(windows);
  return found;
}

namespace {

// Without a desktop portal GtkFileChooserNative shows a plain GtkFileChooserDialog.
GtkDialog* openChooser() {
  GtkWidget* dialog = shownWindow(GTK_TYPE_FILE_CHOOSER_DIALOG);
  return dialog ? GTK_DIALOG(dialog) : nullptr;
}

GtkDialog* waitForChooser(double seconds) {
  GtkDialog* dialog = nullptr;
  spinUntil([&] { return (dialog = openChooser()) != nullptr; }, seconds);
  return dialog;
}

bool inSomeFolder(GtkFileChooser* chooser) {
  g_autofree gchar* current = gtk_file_chooser_get_current_folder(chooser);
  return current != nullptr;
}

bool selected(GtkFileChooser* chooser, const std::string& folder) {
  gchar* name = gtk_file_chooser_get_filename(chooser);
  const bool same = name && folder == name;
  g_free(name);
  return same;
}

}  // namespace

bool answerFolderChooser(const std::string& folder, double seconds) {
  GtkDialog* dialog = waitForChooser(seconds);
  if (!dialog) return false;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The chooser loads the parent folder before it can select a row in it. It goes to the
  // folder it opens in first, and a selection asked for while it still loads that one can be
  // lost: asked again until it holds.
  if (!spinUntil([&] { return inSomeFolder(chooser); }, seconds)) return false;
  bool held = false;
  for (double waited = 0; !held && waited < seconds; waited += 1) {
    gtk_file_chooser_select_filename(chooser, folder.c_str());
    held = spinUntil([&] { return selected(chooser, folder); }, 1);
  }
  if (!held) return false;
  GtkWidget* accept = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_ACCEPT);
  if (!accept) return false;
  gtk_button_clicked(GTK_BUTTON(accept));
  return spinUntil([] { return openChooser() == nullptr; }, seconds);
}

bool cancelFolderChooser(double seconds) {
  GtkDialog* dialog = waitForChooser(seconds);
  if (!dialog) return false;
  gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  return spinUntil([] { return openChooser() == nullptr; }, seconds);
}

bool pickFolder(Tab& tab, const std::string& folder) {
  return evaluate(tab, "AndroidApp.addFolder()") == "null" && answerFolderChooser(folder);
}

bool pickListedFolder(Tab& tab, const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // The listing is JSON text within the JSON of the answer: its quotes come escaped.
  const std::string entry = "\\\"" + folder + "\\\"";
  return pickFolder(tab, folder) &&
         spinUntil(
             [&] {
               return evaluate(tab, "AndroidApp.listFolder('')").find(entry) != std::string::npos;
             },
             5);
}

}  // namespace velto::testing
