// The clipboard contract on X11: xclip is the other client.
#include "clipboard_contract.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop_support.h"
#include "host.h"

namespace velto::testing {
namespace {

class X11Clipboard : public ::testing::Test {
 protected:
  static const char* gap(ClipboardCase) { return nullptr; }

  Clipboard& clipboard() { return linuxPlatform().platform().clipboard; }
  // xclip stays behind to serve the bytes until another client takes the clipboard.
  void copyElsewhere(const std::string& bytes) {
    const std::string file = scratch.path() + "/copied";
    writeFile(file, bytes);
    ASSERT_EQ(shell("xclip -selection clipboard -i " + file), 0);
  }
  void clearElsewhere() { XClient().clearClipboard(); }
  std::optional<std::string> pastedElsewhere() {
    const std::string file = scratch.path() + "/pasted";
    if (shellSpinning("xclip -o -selection clipboard 2>/dev/null > " + file) != 0)
      return std::nullopt;
    return readFile(file);
  }

  ScratchFolder scratch;
};

INSTANTIATE_TYPED_TEST_SUITE_P(X11, ClipboardContract, X11Clipboard);

}  // namespace
}  // namespace velto::testing
