// The choosers as the user meets them: their title and button, read through the accessibility
// tree, and the folder they open in; the same through the desktop portal, read from the
// portal call's options.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <memory>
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
    ASSERT_TRUE(spinUntil(
        [&] {
          g_autofree gchar* selected = gtk_file_chooser_get_filename(chooser);
          return selected && file == selected;
        },
        10));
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
      {"first folder chooser", folderOpener, "Choose a folder \u2014 Tumo Velto", "Select", home,
       Then::pickFolder},
      {"folder chooser again", folderOpener, "Choose a folder \u2014 Tumo Velto", "Select", picked,
       Then::cancel},
      {"file chooser", fileOpener, "Choose a file \u2014 Tumo Velto", "Open", picked,
       Then::pickFile},
      {"files chooser", filesOpener, "Choose files \u2014 Tumo Velto", "Open", filesFolder,
       Then::removeFilesFolder},
      {"folder gone", folderOpener, "Choose a folder \u2014 Tumo Velto", "Select", home,
       Then::cancel},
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

// Run with GTK_USE_PORTAL=1: the desktop portal's FileChooser, a mock that records each call
// and answers it through one request object.
class PortalChooserTest : public ChooserTest {
 protected:
  void SetUp() override {
    portal = std::make_unique<DBusMock>(
        sessionBus(), false, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        std::vector<std::string>{"org.freedesktop.portal.Desktop",
                                 "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.FileChooser"});
    ASSERT_TRUE(portal->ready());
    // Each call's request is the one GTK listens on for the answer: named after this process'
    // connection and the call's token.
    const std::string answer = "ret = '" + requestPrefix() + "' + args[2]['handle_token']";
    // Version 3 offers choosing folders.
    ASSERT_TRUE(
        portal->control("AddProperty", g_variant_new("(ssv)", "org.freedesktop.portal.FileChooser",
                                                     "version", g_variant_new_uint32(3))));
    ASSERT_TRUE(
        portal->control("AddMethod", g_variant_new("(sssss)", "org.freedesktop.portal.FileChooser",
                                                   "OpenFile", "ssa{sv}", "o", answer.c_str())));
    ChooserTest::SetUp();
  }
  static std::string requestPrefix() {
    std::string sender = g_dbus_connection_get_unique_name(sessionBus()) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return "/org/freedesktop/portal/desktop/request/" + sender + "/";
  }
  // The title and options of each OpenFile call so far.
  std::vector<std::vector<std::string>> openCalls() { return portal->calls("OpenFile"); }
  // The user answers the request of the call with `options`: with `uri` chosen, or cancelled
  // with none (GTK 3 reads the list of chosen files even then), from the call's request. Sent
  // to this process alone, as the portal does.
  void answer(const std::string& options, const std::string& uri) {
    const std::string key = "'handle_token': <'";
    const auto at = options.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::string token =
        options.substr(at + key.size(), options.find('\'', at + key.size()) - at - key.size());
    const std::string request = requestPrefix() + token;
    ASSERT_TRUE(portal->control(
        "AddObject",
        g_variant_new_parsed("(%o, 'org.freedesktop.portal.Request', @a{sv} {}, @a(ssss) [])",
                             request.c_str())));
    GVariant* results = uri.empty() ? g_variant_new_parsed("{'uris': <@as []>}")
                                    : g_variant_new_parsed("{'uris': <[%s]>}", uri.c_str());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        sessionBus(), "org.freedesktop.portal.Desktop", request.c_str(),
        "org.freedesktop.DBus.Mock", "EmitSignalDetailed",
        g_variant_new("(sss@av@a{sv})", "org.freedesktop.portal.Request", "Response", "ua{sv}",
                      g_variant_new_parsed("[<%u>, <%v>]", uri.empty() ? 1u : 0u, results),
                      g_variant_new_parsed("{'destination': <%s>}",
                                           g_dbus_connection_get_unique_name(sessionBus()))),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(reply) << (error ? error->message : "");
  }

  std::unique_ptr<DBusMock> portal;
};

// What the page opens, and what the portal is asked: the title, the chooser's kind, its
// button and the folder it opens in, which is where the user picked last.
TEST_F(PortalChooserTest, ThePortalIsAskedForTheTitleButtonAndFolder) {
  const fs::path home = g_get_home_dir();
  const fs::path picked = home / "Through the portal";
  fs::create_directories(picked);
  g_autofree gchar* pickedUri = g_filename_to_uri(picked.c_str(), nullptr, nullptr);
  const struct {
    const char* name;
    const std::string& opener;
    std::string title;
    std::vector<std::string> options;
    std::string answer;
  } rows[] = {
      {"folder chooser",
       folderOpener,
       "Choose a folder \u2014 Tumo Velto",
       {"'directory': <true>", "'accept_label': <'_Select'>",
        "'current_folder': <b'" + home.string() + "'>"},
       pickedUri},
      {"file chooser",
       fileOpener,
       "Choose a file \u2014 Tumo Velto",
       {"'multiple': <false>", "'accept_label': <'_Open'>",
        "'current_folder': <b'" + picked.string() + "'>"},
       ""},
      {"files chooser",
       filesOpener,
       "Choose files \u2014 Tumo Velto",
       {"'multiple': <true>", "'current_folder': <b'" + picked.string() + "'>"},
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = openCalls().size();
    open(row.opener);
    ASSERT_TRUE(spinUntil([&] { return openCalls().size() == before + 1; }, 10));
    const auto call = openCalls().back();
    ASSERT_EQ(call.size(), 3u);
    EXPECT_EQ(call[1], row.title);
    for (const auto& option : row.options)
      EXPECT_NE(call[2].find(option), std::string::npos) << option << " in " << call[2];
    EXPECT_EQ(call[2].find("'directory': <true>") != std::string::npos,
              &row.opener == &folderOpener)
        << call[2];
    answer(call[2], row.answer);
    // The folder picked reaches the page; a cancelled chooser lets the input open another.
    spinFor(0.3);
  }
}

}  // namespace
}  // namespace velto::testing
