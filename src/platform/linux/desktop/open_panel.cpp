#include "platform/linux/desktop/open_panel.h"

#include <gtk/gtk.h>

#include <string>

namespace velto::native {

namespace {

constexpr const char* applicationName = "Tumo Velto";

// A chooser that is showing. It ends once: with the user's answer, or with nothing when its
// window goes away first.
struct OpenPanel {
  GtkFileChooserNative* chooser;
  GtkWidget* parent;
  bool folders;
  OpenPanelDone done;
};

// The folder the user picked last, or the one that held the files they picked last.
std::string& lastFolder() {
  static std::string folder = g_get_home_dir();
  return folder;
}

void remember(const std::vector<std::string>& chosen, bool folders) {
  if (chosen.empty()) return;
  if (folders) {
    lastFolder() = chosen.front();
    return;
  }
  g_autofree gchar* parent = g_path_get_dirname(chosen.front().c_str());
  lastFolder() = parent;
}

std::optional<std::vector<std::string>> chosenFiles(GtkFileChooser* chooser, int response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next)
    paths.emplace_back(static_cast<char*>(item->data));
  g_slist_free_full(files, g_free);
  return paths;
}

void endOpenPanel(OpenPanel* panel, std::optional<std::vector<std::string>> chosen) {
  g_signal_handlers_disconnect_by_data(panel->parent, panel);
  g_signal_handlers_disconnect_by_data(panel->chooser, panel);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(panel->chooser));
  g_object_unref(panel->chooser);
  if (chosen) remember(*chosen, panel->folders);
  const OpenPanelDone done = std::move(panel->done);
  delete panel;
  done(std::move(chosen));
}

std::string titleFor(const OpenPanelOptions& options, bool folders) {
  const char* action = folders                           ? "Choose a folder"
                       : options.allowsMultipleSelection ? "Choose files"
                                                         : "Choose a file";
  return std::string(action) + " \u2014 " + applicationName;
}

}  // namespace

// GTK's own words for the buttons, in the user's language: a folder is selected, files are
// opened.
void showOpenPanel(GtkWindow* parent, const OpenPanelOptions& options, OpenPanelDone done) {
  const bool folders = options.canChooseDirectories && !options.canChooseFiles;
  const GtkFileChooserAction action =
      folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = g_dgettext("gtk30", folders ? "_Select" : "_Open");
  auto* panel = new OpenPanel{gtk_file_chooser_native_new(titleFor(options, folders).c_str(),
                                                          parent, action, accept, nullptr),
                              GTK_WIDGET(parent), folders, std::move(done)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel->chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel->chooser), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.allowsMultipleSelection);
  // Before it shows, so that the portal gets it too. Without a folder to open in, GTK's own
  // chooser opens in "Recent".
  const bool lastThere = g_file_test(lastFolder().c_str(), G_FILE_TEST_IS_DIR);
  gtk_file_chooser_set_current_folder(chooser, lastThere ? lastFolder().c_str() : g_get_home_dir());
  g_signal_connect(panel->chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* chooser, int response, OpenPanel* open) {
                     endOpenPanel(open, chosenFiles(GTK_FILE_CHOOSER(chooser), response));
                   }),
                   panel);
  g_signal_connect(
      panel->parent, "destroy",
      G_CALLBACK(+[](GtkWidget*, OpenPanel* open) { endOpenPanel(open, std::nullopt); }), panel);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel->chooser));
}

}  // namespace velto::native
