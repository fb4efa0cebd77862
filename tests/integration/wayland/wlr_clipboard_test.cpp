// The clipboard on a wlroots compositor, which tells of selections through data control: other
// clients' copies reach the host while none of its windows has the focus (it has none at all
// here). Run under tests/harness/with-sway; wl-copy stands for the other client.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "host.h"
#include "platform/linux/gtk_clipboard_service.h"

namespace velto::testing {
namespace {

// Another client's copy: wl-copy stays behind to serve it until the next selection.
void copy(const std::string& arguments) {
  ASSERT_EQ(std::system(("wl-copy " + arguments).c_str()), 0) << arguments;
}

class WlrClipboardTest : public ::testing::Test {
 protected:
  void TearDown() override { std::system("wl-copy --clear"); }
};

TEST_F(WlrClipboardTest, EveryOtherClientsSelectionCountsOnceWithItsText) {
  native::GtkClipboardService clipboard;
  struct Case {
    const char* arguments;
    std::optional<std::string> text;
  };
  // Another client's bytes need not be UTF-8: the page gets what they stand for, valid.
  // A name of its own: the same test runs on several compositors at once.
  std::string notUtf8 = std::string(g_get_tmp_dir()) + "/velto-not-utf8.XXXXXX";
  {
    const int fd = mkstemp(notUtf8.data());
    ASSERT_GE(fd, 0);
    std::FILE* file = fdopen(fd, "wb");
    ASSERT_TRUE(file);
    std::fputs(
        "a\xff"
        "b",
        file);
    std::fclose(file);
  }
  const std::string fromFile = "--type text/plain < " + notUtf8;
  const Case cases[] = {
      {"'first copy'", "first copy"},
      {fromFile.c_str(),
       "a\uFFFD"
       "b"},
      {"-- 'zweite Kopie: ü €, 世界 👋'", "zweite Kopie: ü €, 世界 👋"},
      {"--type image/png < /dev/null", std::nullopt},
      {"--type text/plain 'plain type'", "plain type"},
      {"--clear", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::int64_t before = clipboard.changeCount();
    copy(c.arguments);
    EXPECT_TRUE(spinUntil([&] { return clipboard.changeCount() > before; })) << c.arguments;
    // One selection is one change.
    spinFor(0.3);
    EXPECT_EQ(clipboard.changeCount(), before + 1) << c.arguments;
    EXPECT_EQ(clipboard.text(), c.text) << c.arguments;
  }
  std::remove(notUtf8.c_str());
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

// Without any window, let alone the focus, text set here is what others paste, until one of
// them copies something else.
TEST_F(WlrClipboardTest, TextSetHereIsTheSelectionUntilAnotherClientCopies) {
  native::GtkClipboardService clipboard;
  const std::string text = "set by the host: ü €, 世界 👋\nsecond line";
  clipboard.setText(text);
  EXPECT_EQ(clipboard.text(), text);
  EXPECT_EQ(pasted(), text);
  EXPECT_TRUE(spinUntil([&] { return clipboard.changeCount() == 1; }));
  copy("'taken over'");
  EXPECT_TRUE(spinUntil([&] { return clipboard.text() == "taken over"; }));
  EXPECT_EQ(clipboard.changeCount(), 2);
}

TEST_F(WlrClipboardTest, TheSelectionFoundAtTheStartIsReadButIsNoChange) {
  copy("'there before'");
  native::GtkClipboardService clipboard;
  EXPECT_TRUE(spinUntil([&] { return clipboard.text() == "there before"; }));
  EXPECT_EQ(clipboard.changeCount(), 0);
}

}  // namespace
}  // namespace velto::testing
