// The clipboard contract on mutter. GNOME tells only the focused client of the clipboard and
// takes a selection only from it: the host's window has the focus, and the other clients take
// it for a moment to copy or paste, then hand it back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "clipboard_contract.h"
#include "clipboard_owner_process.h"
#include "desktop_support.h"
#include "host_page.h"
#include "platform/linux/desktop/webkit_view.h"

namespace velto::testing {
namespace {

class MutterClipboard : public HostPageTest {
 protected:
  static const char* gap(ClipboardCase which) {
    switch (which) {
      case ClipboardCase::notUtf8:
        return "the other client here is a GTK one, which offers UTF-8 only";
      case ClipboardCase::noOwner:
        return "left open: on GNOME the host reads the page's own last text back while the "
               "desktop's selection is empty (as GNOME takes no selection from an unfocused "
               "window), also once another client took the clipboard and went";
      default:
        return nullptr;
    }
  }

  void SetUp() override {
    HostPageTest::SetUp();
    ASSERT_TRUE(focused());
  }
  void TearDown() override {
    owner.reset();
    HostPageTest::TearDown();
  }
  Clipboard& clipboard() { return linuxPlatform().platform().clipboard; }
  void copyElsewhere(const std::string& bytes) {
    const std::string file = scratch.path() + "/copied";
    writeFile(file, bytes);
    owner = std::make_unique<ClipboardOwner>(std::vector<std::string>{"--from", file});
    ASSERT_TRUE(spinUntil([&] { return owner->set(); }, 10));
    ASSERT_TRUE(focused());
  }
  // The owner's selection goes with it.
  void clearElsewhere() {
    copyElsewhere("to be cleared");
    owner.reset();
  }
  std::optional<std::string> pastedElsewhere() {
    const std::string file = scratch.path() + "/pasted";
    const int status =
        shellSpinning("/usr/bin/python3 -c \"" + std::string(pasteScript) + "\" > " + file, 20);
    if (!focused() || status != 0) return std::nullopt;
    return readFile(file);
  }

 private:
  // A window that pastes once it has the focus, and goes.
  static constexpr const char* pasteScript =
      "import sys, gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk\n"
      "def pasted(clipboard, text, data): sys.stdout.write(text or ''); Gtk.main_quit()\n"
      "def focused(*args): Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).request_text(pasted, "
      "None); return False\n"
      "w = Gtk.Window(); w.connect('focus-in-event', focused); w.show(); Gtk.main()";
  // Whether the host's window has the focus (back).
  bool focused() {
    GtkWidget* view = GTK_WIDGET(static_cast<native::WebKitView&>(*mainTab().web).view());
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(view));
    return spinUntil([&] { return gtk_window_is_active(window) == TRUE; }, 10);
  }

  ScratchFolder scratch;
  std::unique_ptr<ClipboardOwner> owner;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Mutter, ClipboardContract, MutterClipboard);

}  // namespace
}  // namespace velto::testing
