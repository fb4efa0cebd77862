// When the application counts as becoming active: another application's window gives the
// focus back, and the host's own dialogs only borrow it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "desktop_support.h"
#include "folder_chooser.h"
#include "host.h"
#include "platform/linux/desktop/gtk_app_window.h"

namespace velto::testing {
namespace {

// Lets the host act on what happened so far: the application decides on idle whether it became
// active, and the page event that this sends runs from the main queue after that. Each round
// runs the idle callbacks queued before it, and the main queue's work (of a higher priority)
// that they queued.
void settle() {
  for (int round = 0; round < 2; ++round) {
    bool ran = false;
    g_idle_add(
        +[](void* flag) -> int {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &ran);
    spinUntil([&] { return ran; }, 5);
  }
}

// The window manager's part is played by `other`, the way one hands the focus around: to a
// window that is shown, and back to the host's window when its dialog goes away.
class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate = std::make_shared<AppDelegate>(linuxPlatform().platform());
    application().setDelegate(delegate.get());
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitForPage(tab()));
    other.focus(window());
    ASSERT_TRUE(spinUntil([&] { return active(); }, 10));
  }
  void TearDown() override {
    application().setDelegate(nullptr);
    delegate.reset();
    spinFor(0.2);
  }
  Tab& tab() { return *delegate->tabs.at(0); }
  GtkWidget* window() { return static_cast<native::GtkAppWindow&>(*tab().window).widget(); }
  static Application& application() { return linuxPlatform().platform().application; }
  bool active() { return application().isActive(); }
  int resumes() { return std::stoi(evaluate(tab(), "events.resume")); }
  // Away to another application and back: one activation.
  void leaveAndComeBack() {
    other.takeFocus();
    ASSERT_TRUE(spinUntil([&] { return !active(); }, 10));
    settle();
    other.focus(window());
    ASSERT_TRUE(spinUntil([&] { return active(); }, 10));
  }
  // The resumes that reached the page once the host has acted on every focus change so far.
  int settledResumes() {
    settle();
    return resumes();
  }

  std::shared_ptr<AppDelegate> delegate;
  XClient other;
};

TEST_F(ActivationTest, ComingBackFromAnotherApplicationIsOneActivation) {
  const int before = settledResumes();
  leaveAndComeBack();
  EXPECT_EQ(settledResumes(), before + 1);
}

// Each of the host's dialogs: what the page does to open it.
const struct {
  const char* dialog;
  const char* opening;
} dialogs[] = {
    {"folder chooser", "AndroidApp.addFolder()"},
    {"file chooser",
     "(() => { const input = document.createElement('input'); input.type = 'file';"
     " document.body.append(input); input.click(); return null; })()"},
};

TEST_F(ActivationTest, OwnDialogsBorrowTheFocusWithoutAnActivation) {
  for (const auto& [name, opening] : dialogs) {
    const int before = settledResumes();
    ASSERT_EQ(evaluate(tab(), opening), "null") << name;
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = shownWindow(GTK_TYPE_DIALOG)) != nullptr; }, 10))
        << name;
    other.focus(dialog);
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }, 10)) << name;
    settle();
    EXPECT_TRUE(active()) << name;
    // The window manager hands the focus back only after the dialog went.
    ASSERT_TRUE(cancelFolderChooser()) << name;
    settle();
    other.focus(window());
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(window())); }, 10));
    EXPECT_EQ(settledResumes(), before) << name;
  }
}

TEST_F(ActivationTest, ComingBackToAnOwnDialogFromAnotherApplicationIsOneActivation) {
  const auto& [name, opening] = dialogs[0];
  const int before = settledResumes();
  ASSERT_EQ(evaluate(tab(), opening), "null") << name;
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (dialog = shownWindow(GTK_TYPE_DIALOG)) != nullptr; }, 10));
  other.focus(dialog);
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }, 10));
  other.takeFocus();
  ASSERT_TRUE(spinUntil([&] { return !gtk_window_is_active(GTK_WINDOW(dialog)); }, 10));
  settle();
  EXPECT_FALSE(active());
  other.focus(dialog);
  ASSERT_TRUE(spinUntil([&] { return active(); }, 10));
  EXPECT_EQ(settledResumes(), before + 1);
  ASSERT_TRUE(cancelFolderChooser());
}

}  // namespace
}  // namespace velto::testing
