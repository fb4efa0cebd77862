// The clipboard on a wlroots compositor, which tells of selections through data control: other
// clients' copies reach the host while none of its windows has the focus (it has none at all
// here). Run under tests/harness/with-sway; wl-copy stands for the other client.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "clipboard_contract.h"
#include "host.h"
#include "platform/linux/wayland/wlr/data_control_clipboard.h"

namespace velto::testing {
namespace {

// Another client's copy: wl-copy stays behind to serve it until the next selection.
void copy(const std::string& arguments) {
  ASSERT_EQ(std::system(("wl-copy " + arguments).c_str()), 0) << arguments;
}

// What another client pastes, read through wl-paste while this one's main loop runs to
// hand it over.
std::string pasted() {
  auto paste = std::async(std::launch::async, [] {
    std::string text;
    FILE* reader = popen("wl-paste --no-newline", "r");
    if (!reader) return std::string("<no wl-paste>");
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, reader)) > 0) text.append(block, got);
    pclose(reader);
    return text;
  });
  spinUntil([&] { return paste.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return paste.get();
}

class WlrClipboardTest : public ::testing::Test {
 protected:
  void TearDown() override { std::system("wl-copy --clear"); }
};

// The host has no window here, let alone the focus.
class DataControlSelection : public WlrClipboardTest {
 protected:
  static const char* gap(ClipboardCase) { return nullptr; }

  Clipboard& clipboard() { return linuxPlatform().platform().clipboard; }
  void copyElsewhere(const std::string& bytes) {
    // A name of its own: the same test runs on several compositors at once.
    std::string file = std::string(g_get_tmp_dir()) + "/velto-copied.XXXXXX";
    const int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    copy("--type text/plain < " + file);
    std::remove(file.c_str());
  }
  void clearElsewhere() { copy("--clear"); }
  std::optional<std::string> pastedElsewhere() { return pasted(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(DataControl, ClipboardContract, DataControlSelection);

// A selection without text is none; a plain type without a charset is text.
TEST_F(WlrClipboardTest, OnlyASelectionWithTextHasText) {
  const auto clipboard = native::DataControlClipboard::open();
  ASSERT_TRUE(clipboard);
  struct Case {
    const char* arguments;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"--type image/png < /dev/null", std::nullopt},
      {"--type text/plain 'plain type'", "plain type"},
  };
  for (const Case& c : cases) {
    const std::int64_t before = clipboard->changeCount();
    copy(c.arguments);
    EXPECT_TRUE(spinUntil([&] { return clipboard->changeCount() > before; })) << c.arguments;
    EXPECT_EQ(clipboard->text(), c.text) << c.arguments;
  }
}

TEST_F(WlrClipboardTest, TheSelectionFoundAtTheStartIsReadButIsNoChange) {
  copy("'there before'");
  const auto clipboard = native::DataControlClipboard::open();
  ASSERT_TRUE(clipboard);
  EXPECT_TRUE(spinUntil([&] { return clipboard->text() == "there before"; }));
  EXPECT_EQ(clipboard->changeCount(), 0);
}

}  // namespace
}  // namespace velto::testing
