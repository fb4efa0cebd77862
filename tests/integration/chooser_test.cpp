// The choosers as the user meets them: their title and button, read through the accessibility
// tree, and the folder they open in; the same through the desktop portal, read from the
// portal call's options.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop_support.h"
#include "folder_chooser.h"
#include "host_page.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

std::string accessibleName(GtkWidget* widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name ? name : "";
}

std::string currentFolder(GtkWidget* chooser) {
  g_autofree gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  return folder ? folder : "<none>";
}

// The choosers are opened from the test page with its two file inputs and the bridge.
class ChooserTest : public HostPageTest {
 protected:
  void SetUp() override {
    HostPageTest::SetUp();
    ASSERT_TRUE(showPage("policy.html", "window.policyPage === true"));
  }
  std::string call(const std::string& expression) { return evaluate(mainTab(), expression); }
  void open(const std::string& opener) { call(opener); }
};

const std::string folderOpener = "AndroidApp.addFolder()";
const std::string fileOpener = "document.getElementById('single').click()";
const std::string filesOpener = "document.getElementById('many').click()";

// Without a portal: GtkFileChooserNative's own dialog.
class DialogChooserTest : public ChooserTest {
 protected:
  // The chooser that shows, once it has gone to the folder it opens in.
  GtkWidget* shown() {
    GtkWidget* dialog = nullptr;
    spinUntil([&] { return (dialog = shownWindow(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }, 10);
    if (dialog) spinUntil([&] { return currentFolder(dialog) != "<none>"; }, 5);
    return dialog;
  }
  void cancel(GtkWidget* dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spinUntil([] { return !shownWindow(GTK_TYPE_FILE_CHOOSER_DIALOG); }, 10));
  }
  // Picks `file`, the only file of its folder, and waits for the page to have it.
  void chooseFile(GtkWidget* dialog, const fs::path& file) {
    writeFile(file, "x");
    const std::string before = call("chosen.length");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_current_folder(chooser, file.parent_path().c_str());
    gtk_file_chooser_select_filename(chooser, file.c_str());
    ASSERT_TRUE(spinUntil([&] {
      g_autofree gchar* selected = gtk_file_chooser_get_filename(chooser);
      return selected && file == selected;
    }, 10));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spinUntil([&] { return call("chosen.length") != before; }, 10));
  }
};

// In order: each row opens in the folder the rows before it picked last.
TEST_F(DialogChooserTest, TitledForTheirActionOpeningWhereTheUserPickedLast) {
  const fs::path home = g_get_home_dir();
  const fs::path picked = home / "Picked folder";
  const fs::path filesFolder = home / "Files" / "inner";
  fs::create_directories(picked);
  enum class Then { cancel, pickFolder, pickFile, removeFilesFolder };
  const struct {
    const char* name;
    const std::string& opener;
    std::string title, button;
    fs::path folder;
    Then then;
  } rows[] = {
      {"first folder chooser", folderOpener, "Choose a folder \u2014 Tumo Velto", "Select", home, Then::pickFolder},
      {"folder chooser again", folderOpener, "Choose a folder \u2014 Tumo Velto", "Select", picked, Then::cancel},
      {"file chooser", fileOpener, "Choose a file \u2014 Tumo Velto", "Open", picked, Then::pickFile},
      {"files chooser", filesOpener, "Choose files \u2014 Tumo Velto", "Open", filesFolder, Then::removeFilesFolder},
      {"folder gone", folderOpener, "Choose a folder \u2014 Tumo Velto", "Select", home, Then::cancel},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    open(row.opener);
    GtkWidget* dialog = shown();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(accessibleName(dialog), row.title);
    GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(accept);
    EXPECT_EQ(accessibleName(accept), row.button);
    EXPECT_EQ(currentFolder(dialog), row.folder.string());
    switch (row.then) {
      case Then::cancel:
        cancel(dialog);
        break;
      case Then::pickFolder:
        ASSERT_TRUE(answerFolderChooser(picked.string()));
        break;
      case Then::pickFile:
        chooseFile(dialog, filesFolder / "chosen.txt");
        break;
      case Then::removeFilesFolder:
        cancel(dialog);
        fs::remove_all(filesFolder);
        break;
    }
  }
}

}  // namespace
}  // namespace velto::testing
