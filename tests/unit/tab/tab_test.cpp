/*
 * Drives a Tab against a fake platform, whose window, web view and main queue record what the tab
 * asks of them. The fixture builds a throwaway bundle folder holding one page and points the fake
 * platform at it. Each test then creates a tab and inspects the fakes, or plays the part of the
 * system by closing the window, finishing a panel or running queued tasks.
 */
#include "tab/tab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_platform.h"

namespace velto {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;

// The cast is unchecked, so it holds only for tabs built from the fake platform.
FakeWindow& windowOf(Tab& tab) {
  return static_cast<FakeWindow&>(*tab.window);
}
FakeWebView& webOf(Tab& tab) {
  return static_cast<FakeWebView&>(*tab.web);
}

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-tab-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, which is why it gets the string's own buffer. When
    // an ASSERT fails here, GoogleTest skips the test body.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    bundle = pattern;
    std::filesystem::create_directories(bundle / "web");
    std::ofstream(bundle / "web" / "app.html") << "<html></html>";
    // Set before a test builds its tab, because the page is already loaded when the constructor
    // returns.
    fake.bundle.path = bundle.string();
  }
  void TearDown() override { std::filesystem::remove_all(bundle); }

  std::filesystem::path bundle;
  fakes::FakePlatform fake;
};

TEST_F(TabTest, MainTabIsBuiltAsTheApplicationWindow) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  FakeWindow& window = windowOf(*tab);
  FakeWebView& web = webOf(*tab);
  EXPECT_EQ(web.configuration.userScripts, std::vector<std::string>{std::string(Bridge::shim)});
  EXPECT_FALSE(web.configuration.mediaRequiresUserAction);
  EXPECT_EQ(web.delegate, tab.get());
  EXPECT_EQ(window.title, "Tumo Velto");
  EXPECT_EQ(window.contentSize.width, 1120);
  EXPECT_EQ(window.contentSize.height, 720);
  EXPECT_EQ(window.minSize.width, 680);
  EXPECT_EQ(window.minSize.height, 480);
  EXPECT_EQ(window.content, tab->web.get());
  EXPECT_EQ(window.delegate, tab.get());
  EXPECT_TRUE(window.centered);
  EXPECT_EQ(window.autosaveName, "main");
  // Building a tab does not show its window.
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(web.loadedFile, (bundle / "web" / "app.html").string());
  // Read access is given to the folder around the page, not to the page alone.
  EXPECT_EQ(web.readAccess, (bundle / "web").string());
}

TEST_F(TabTest, ExtraTabGetsTheFlagBeforeTheShimAndNoSavedFrame) {
  auto tab = std::make_shared<Tab>(fake.platform, true);
  // Comparing whole vectors pins the order of the scripts as well as their text.
  EXPECT_EQ(webOf(*tab).configuration.userScripts,
            (std::vector<std::string>{"window.VELTO_TAB = true;", std::string(Bridge::shim)}));
  EXPECT_EQ(windowOf(*tab).title, "New session");
  // Extra tabs save no frame under a name, so they cannot overwrite the one kept as "main".
  EXPECT_FALSE(windowOf(*tab).autosaveName);
  EXPECT_TRUE(windowOf(*tab).centered);
}

TEST_F(TabTest, MissingPageLeavesAnEmptyView) {
  // The page has to go before the tab is built, since the constructor looks for it.
  std::filesystem::remove(bundle / "web" / "app.html");
  auto tab = std::make_shared<Tab>(fake.platform, false);
  EXPECT_FALSE(webOf(*tab).loadedFile);
  EXPECT_TRUE(webOf(*tab).loadedHTML.empty());
}

TEST_F(TabTest, ScriptsRunLaterInCallOrderAndKeepTheTabAlive) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  FakeWebView& web = webOf(*tab);
  std::weak_ptr<Tab> weak = tab;
  tab->js("first()");
  tab->js("second()");
  // js has only queued the scripts so far; nothing reaches the view until the main queue's tasks
  // run.
  EXPECT_TRUE(web.evaluated.empty());
  // Drops the test's own reference. From here on the queued tasks keep the tab alive, and with it
  // the view behind web.
  tab.reset();
  ASSERT_FALSE(weak.expired());
  ASSERT_EQ(fake.mainQueue.tasks.size(), 2u);
  // Moved into locals so that the test decides when each task is destroyed.
  auto first = std::move(fake.mainQueue.tasks[0]);
  auto second = std::move(fake.mainQueue.tasks[1]);
  first();
  EXPECT_EQ(web.evaluated, std::vector<std::string>{"first()"});
  second();
  EXPECT_EQ(web.evaluated, (std::vector<std::string>{"first()", "second()"}));
  // A task holds its reference until it is destroyed, not just until it has run, so the tab goes
  // away with the second one. The reference web must not be used after this.
  first = nullptr;
  second = nullptr;
  EXPECT_TRUE(weak.expired());
}

struct PromptCase {
  const char* label;
  std::string prompt;
  bool mainFrame;
  std::optional<std::string> url;
  bool accepted;
  friend void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.label; }
};

class PromptTest : public TabTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, AnswersOnlyTheApplicationsOwnPage) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  const auto& c = GetParam();
  // The default text carries the call as a JSON array of a command name and its arguments, and the
  // answer is a JSON array holding the result. A refused prompt gives nullopt instead.
  const auto answer =
      tab->runTextInputPanel(c.prompt, std::string(R"(["platform", []])"), {c.mainFrame, c.url});
  if (c.accepted)
    EXPECT_EQ(answer, std::optional<std::string>(R"(["mac"])"));
  else
    EXPECT_EQ(answer, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptTest,
    ::testing::Values(
        PromptCase{"own_page", "velto", true, "file:///opt/velto/web/app.html", true},
        PromptCase{"file_scheme_any_case", "velto", true, "FILE:///opt/velto/web/app.html", true},
        PromptCase{"other_prompt", "other", true, "file:///opt/velto/web/app.html", false},
        PromptCase{"prompt_other_case", "Velto", true, "file:///a", false},
        PromptCase{"prompt_with_space", "velto ", true, "file:///a", false},
        PromptCase{"empty_prompt", "", true, "file:///a", false},
        PromptCase{"subframe", "velto", false, "file:///opt/velto/web/app.html", false},
        PromptCase{"web_page", "velto", true, "https://example.com/", false},
        PromptCase{"blank_page", "velto", true, "about:blank", false},
        PromptCase{"no_address", "velto", true, std::nullopt, false},
        PromptCase{"scheme_prefix_only", "velto", true, "files:///a", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TabTest, AbsentDefaultTextRepliesNull) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  // An accepted prompt without text still gets an envelope, which keeps it distinct from the
  // nullopt of a refused one.
  EXPECT_EQ(tab->runTextInputPanel("velto", std::nullopt, {true, "file:///a"}),
            std::optional<std::string>("[null]"));
}

TEST_F(TabTest, OneBridgeServesEveryCall) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  EXPECT_EQ(&tab->bridge(), &tab->bridge());
}

TEST_F(TabTest, ClosingCallsTheCloseCallbackWithTheTab) {
  auto tab = std::make_shared<Tab>(fake.platform, true);
  Tab* seen = nullptr;
  // The window reports to its delegate, the tab, which passes itself on to this callback.
  tab->closed = [&](Tab& closing) { seen = &closing; };
  windowOf(*tab).close();
  EXPECT_EQ(seen, tab.get());
}

TEST_F(TabTest, NavigationStaysInsideTheBundle) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  EXPECT_TRUE(tab->decidePolicyForNavigation("file://" + bundle.string() + "/web/app.html"));
  EXPECT_FALSE(tab->decidePolicyForNavigation("https://example.com/"));
  EXPECT_TRUE(tab->decidePolicyForNavigation("about:blank"));
}

TEST_F(TabTest, FileInputsOpenAPanelOnTheTabsWindow) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  std::vector<std::optional<std::vector<std::string>>> answers;
  // The answer arrives when the panel's done is called, not when runOpenPanel returns. Two panels
  // can be pending at once, and each answers its own request.
  tab->runOpenPanel(true, [&](auto chosen) { answers.push_back(chosen); });
  tab->runOpenPanel(false, [&](auto chosen) { answers.push_back(chosen); });
  auto& panels = windowOf(*tab).panels;
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_TRUE(panels[0].options.allowsMultipleSelection);
  EXPECT_FALSE(panels[1].options.allowsMultipleSelection);
  EXPECT_TRUE(panels[0].options.canChooseFiles);
  EXPECT_FALSE(panels[0].options.canChooseDirectories);
  EXPECT_TRUE(answers.empty());
  panels[0].done(std::vector<std::string>{"/a", "/b"});
  // nullopt stands for a panel closed without a choice and reaches the callback unchanged,
  // distinct from an empty list.
  panels[1].done(std::nullopt);
  EXPECT_EQ(answers, (std::vector<std::optional<std::vector<std::string>>>{
                         std::vector<std::string>{"/a", "/b"}, std::nullopt}));
}

TEST_F(TabTest, CameraAndMicrophoneOnlyForFilePages) {
  auto tab = std::make_shared<Tab>(fake.platform, false);
  EXPECT_TRUE(tab->decideMediaCapturePermission("file"));
  // The match is exact: "FILE" is refused here, while the prompt check above accepts that scheme
  // in capitals.
  for (const char* protocol : {"https", "http", "FILE", "", "about"})
    EXPECT_FALSE(tab->decideMediaCapturePermission(protocol)) << protocol;
}

}  // namespace
}  // namespace velto
