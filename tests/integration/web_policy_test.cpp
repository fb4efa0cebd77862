// What a tab's page may load and do, through the real host: navigations, file reads,
// prompts from subframes, file choosers, camera and microphone, window drags.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host_page.h"
#include "platform/linux/desktop/gtk_app_window.h"
#include "platform/linux/desktop/webkit_view.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// A tenth of a second of 8 kHz mono silence.
std::string silentWave() {
  std::string wave;
  const auto add = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  constexpr std::uint32_t dataSize = 1600;
  wave += "RIFF";
  add(36 + dataSize, 4);
  wave += "WAVEfmt ";
  add(16, 4);
  add(1, 2);
  add(1, 2);
  add(8000, 4);
  add(16000, 4);
  add(2, 2);
  add(16, 2);
  wave += "data";
  add(dataSize, 4);
  return wave + std::string(dataSize, '\0');
}

class WebPolicyTest : public HostPageTest {
 protected:
  // Files around the web folder that pages must not reach. `outside` is in the home folder,
  // which the harness makes afresh for each run; what a run that crashed left is replaced.
  static void SetUpTestSuite() {
    TearDownTestSuite();
    const fs::path web = bundle() / "web";
    for (const fs::path& folder : {outside, bundle(), bundle() / "web-sibling", bundleSibling()}) {
      for (const char* name : {"probe.js", "dot.svg", "framed.html"})
        write(folder / name, read(web / name));
      write(folder / "probe.txt", "outside\n");
      write(folder / "tone.wav", silentWave());
    }
    write(web / "tone.wav", silentWave());
    fs::create_symlink(outside / "probe.js", web / "outside-link.js");
    fs::create_directory_symlink(outside, web / "outside-folder");
  }
  static void TearDownTestSuite() {
    const fs::path web = bundle() / "web";
    for (const char* name : {"probe.js", "dot.svg", "framed.html", "probe.txt", "tone.wav"})
      fs::remove(bundle() / name);
    for (const fs::path& path : {web / "tone.wav", web / "outside-link.js", web / "outside-folder"})
      fs::remove(path);
    for (const fs::path& folder : {outside, bundle() / "web-sibling", bundleSibling()})
      fs::remove_all(folder);
  }

  void SetUp() override {
    HostPageTest::SetUp();
    ASSERT_TRUE(showPage("policy.html", "window.policyPage === true"));
  }

  static fs::path bundle() { return linuxPlatform().platform().bundle.bundlePath(); }
  // Beside the bundle, with a name that starts with the bundle's name.
  static fs::path bundleSibling() { return bundle().string() + "-sibling"; }
  static std::string fileURL(const fs::path& path) { return "file://" + path.string(); }
  static std::string quoted(const std::string& text) { return "'" + text + "'"; }
  static std::string backquoted(const std::string& text) { return "`" + text + "`"; }

  WebKitWebView* view() { return static_cast<native::WebKitView&>(*mainTab().web).view(); }
  GtkWidget* windowWidget() {
    return static_cast<native::GtkAppWindow&>(*mainTab().window).widget();
  }

  // Waits for the outcome of the load under `key`; "" when it never settled.
  std::string outcome(const std::string& key) {
    std::string result;
    spinUntil(
        [&] {
          result = evaluate(mainTab(), "outcomes[" + quoted(key) + "] || ''");
          return result != "\"\"";
        },
        10);
    return result == "\"\"" ? "" : result;
  }
  std::string stays() {
    return evaluate(mainTab(),
                    "[window.policyPage, location.pathname.endsWith('/web/policy.html')]");
  }

  static inline const fs::path outside = fs::path(g_get_home_dir()) / "velto-web-policy";
};

TEST_F(WebPolicyTest, RefusedNavigationsLeaveThePageWhereItIs) {
  const std::vector<std::string> navigations = {
      "location = 'https://example.com/'",
      "(() => { const link = document.createElement('a'); link.href = 'https://example.com/';"
      " document.body.append(link); link.click(); })()",
      "window.open('https://example.com/')",
      "location = 'about:blank#x'",
      "location = " + quoted(fileURL(outside / "framed.html")),
      "location = " + quoted(fileURL(bundleSibling() / "framed.html")),
      "location = '../../" + bundleSibling().filename().string() + "/framed.html'",
  };
  for (const auto& navigation : navigations) {
    evaluate(mainTab(), "(" + navigation + ", 1)");
    spinFor(0.4);
    EXPECT_EQ(stays(), "[true,true]") << navigation;
  }
}

TEST_F(WebPolicyTest, AnotherPageOfTheWebFolderLoads) {
  evaluate(mainTab(), "(location = 'framed.html', 1)");
  EXPECT_TRUE(
      spinUntil([&] { return evaluate(mainTab(), "document.title") == "\"framed page\""; }));
}

// Each copy of framed.html posts a message to its parent once it runs.
TEST_F(WebPolicyTest, FramesLoadOnlyPagesOfTheWebFolder) {
  const std::vector<std::string> refused = {
      "https://example.com/",
      fileURL(outside / "framed.html"),
      fileURL(bundleSibling() / "framed.html"),
      // Inside the bundle, so the navigation may go ahead, but outside the readable folder.
      "../framed.html",
  };
  for (const auto& url : refused) evaluate(mainTab(), "(addFrame(" + quoted(url) + "), 1)");
  evaluate(mainTab(), "(addFrame('framed.html'), 1)");
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "framed.length") != "0"; }));
  spinFor(1.0);
  EXPECT_EQ(evaluate(mainTab(), "framed.map((message) => message.loaded)"),
            "[\"" + fileURL(bundle() / "web" / "framed.html") + "\"]");
}

TEST_F(WebPolicyTest, BlankFramesLoadButNotOtherAboutAddresses) {
  evaluate(mainTab(), "(addFrame('about:blank'), 1)");
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "frames[0].location.href") == "\"about:blank\""; }));
  // WebKit commits a new frame's first about: document without waiting for the decision, so
  // the frame is navigated once it stands.
  evaluate(mainTab(), "(frames[0].location = 'about:blank#x', 1)");
  spinFor(0.5);
  EXPECT_EQ(evaluate(mainTab(), "frames[0].location.href"), "\"about:blank\"");
}

TEST_F(WebPolicyTest, PagesReadOnlyBelowTheirWebFolder) {
  struct Case {
    std::string kind;
    std::string url;
    bool loads;
  };
  const std::string away = fileURL(outside);
  const std::vector<Case> cases = {
      {"script", "probe.js", true},
      {"script", "probe.js?v=2", true},
      {"script", "%70robe.js", true},
      {"script", "../web/probe.js", true},
      {"script", "data:text/javascript,window.fromData=1", true},
      {"image", "dot.svg", true},
      {"audio", "tone.wav", true},
      {"fetch", "data:text/plain,inside", true},
      {"script", away + "/probe.js", false},
      {"image", away + "/dot.svg", false},
      {"audio", away + "/tone.wav", false},
      {"fetch", away + "/probe.txt", false},
      {"request", away + "/probe.txt", false},
      {"script", "../probe.js", false},
      {"image", "../dot.svg", false},
      {"script", "%2e%2e/probe.js", false},
      {"script", "..%2fprobe.js", false},
      {"script", "../web-sibling/probe.js", false},
      {"script", fileURL(bundleSibling() / "probe.js"), false},
      {"script", "outside-link.js", false},
      {"script", "outside-folder/probe.js", false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    evaluate(mainTab(), "load(" + quoted(cases[i].kind) + ", 'k" + std::to_string(i) + "', " +
                            quoted(cases[i].url) + ")");
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(outcome("k" + std::to_string(i)), cases[i].loads ? "\"load\"" : "\"error\"")
        << cases[i].kind << " " << cases[i].url;
}

TEST_F(WebPolicyTest, BlobAddressesLoad) {
  evaluate(mainTab(),
           "load('script', 'blob', URL.createObjectURL(new Blob(['window.fromBlob = 1'],"
           " {type: 'text/javascript'})))");
  EXPECT_EQ(outcome("blob"), "\"load\"");
  EXPECT_EQ(evaluate(mainTab(), "window.fromBlob"), "1");
}

TEST_F(WebPolicyTest, OnlyTheMainFrameReachesTheBridge) {
  // framed.html asks the bridge from its own script, with a file URL like the main frame's.
  evaluate(mainTab(), "(addFrame('framed.html'), 1)");
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "framed.length") == "1"; }));
  EXPECT_EQ(evaluate(mainTab(), "framed[0].bridge"), "null");

  const std::string ask = "prompt('velto', '[\"platform\", []]')";
  evaluate(mainTab(), "(addFrame('about:blank'), 1)");
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "frames[1].location.href") == "\"about:blank\""; }));
  struct Case {
    std::string expression;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {ask, "\"[\\\"mac\\\"]\""},
      {"frames[1]." + ask, "null"},
      {"frames[1].eval(" + backquoted("window." + ask) + ")", "null"},
      {"frames[1].Function(" + backquoted("return " + ask) + ")()", "null"},
      // The page cannot take the main frame's prompt apart.
      {"(delete window.prompt, window.prompt = () => 'page', " + ask + ")", "\"[\\\"mac\\\"]\""},
      {"(() => { try { Object.defineProperty(window, 'prompt', {value: () => 'page'}); }"
       " catch (error) { return 'refused'; } })()",
       "\"refused\""},
  };
  for (const auto& prompt : cases)
    EXPECT_EQ(evaluate(mainTab(), prompt.expression), prompt.answer) << prompt.expression;
}

// WebKit hands the prompt's texts over as C strings: what follows a NUL must not be lost
// unnoticed, so that only exactly "velto" is the bridge and an envelope counts whole.
TEST_F(WebPolicyTest, PromptTextsCountWhole) {
  // Its reply depends on the name alone; the arguments reach past the Basic Multilingual Plane.
  evaluate(mainTab(), "(window.envelope = JSON.stringify(['platform', ['zoë', '東京', '😀']]), 1)");
  evaluate(mainTab(), "(window.long = JSON.stringify(['platform', ['é😀'.repeat(300000)]]), 1)");
  const std::string mac = "\"[\\\"mac\\\"]\"";
  struct Case {
    std::string expression;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"prompt('velto', envelope)", mac},
      {"prompt('velto', long)", mac},
      {"prompt({toString: () => 'velto'}, {toString: () => envelope})", mac},
      {"prompt('velto')", "\"[null]\""},
      {"prompt('velto\\0x', envelope)", "null"},
      {"prompt('velto\\0', envelope)", "null"},
      {"prompt('\\0velto', envelope)", "null"},
      {"prompt('velto', envelope + '\\0garbage')", "null"},
      {"prompt('velto', '\\0' + envelope)", "null"},
      {"prompt('velto', long + '\\0')", "null"},
      {"prompt('velto\\0', envelope + '\\0')", "null"},
  };
  for (const auto& prompt : cases)
    EXPECT_EQ(evaluate(mainTab(), prompt.expression), prompt.answer) << prompt.expression;
}

// Only prompts have someone to ask: other dialogs neither show nor wait.
TEST_F(WebPolicyTest, OtherDialogsAnswerAtOnce) {
  EXPECT_EQ(evaluate(mainTab(), "[alert('seen')]"), "[null]");
  EXPECT_EQ(evaluate(mainTab(), "confirm('sure?')"), "false");
}

// The file chooser on show, once one shows within `seconds`, or nullptr.
GtkWidget* shownFileChooser(double seconds) {
  GtkWidget* found = nullptr;
  spinUntil(
      [&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
              gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
        }
        g_list_free(windows);
        return found != nullptr;
      },
      seconds);
  return found;
}

class FileChooserTest : public WebPolicyTest {
 protected:
  // Clicks the input and returns the chooser shown for it, checking that it is modal to the
  // tab's window.
  GtkWidget* open(const std::string& input) {
    evaluate(mainTab(), "(document.getElementById(" + quoted(input) + ").click(), 1)");
    GtkWidget* chooser = shownFileChooser(10);
    if (chooser) {
      EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
      EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(chooser))), windowWidget());
    }
    return chooser;
  }
  // Accepts `names`, the only files of a new folder. The chooser takes a selection once it has
  // listed the folder, and selecting a file by name drops the others, so several files are
  // taken by selecting everything after the first.
  void choose(GtkWidget* chooser, const std::vector<std::string>& names) {
    // A folder of its own each time: the chooser may open in the one it listed last, and would
    // not list what was written there since.
    static int chosen = 0;
    const fs::path folder = outside / ("chosen-" + std::to_string(++chosen));
    fs::remove_all(folder);
    for (const auto& name : names) write(folder / name, name);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    // The chooser goes to the folder it opens in first; asked to go elsewhere meanwhile, it
    // ends up in neither.
    const auto currentFolder = [&] {
      g_autofree gchar* current = gtk_file_chooser_get_current_folder(files);
      return std::string(current ? current : "");
    };
    ASSERT_TRUE(spinUntil([&] { return !currentFolder().empty(); }, 10));
    gtk_file_chooser_set_current_folder(files, folder.c_str());
    ASSERT_TRUE(spinUntil([&] { return currentFolder() == folder.string(); }, 10));
    const auto selected = [&] {
      GSList* paths = gtk_file_chooser_get_filenames(files);
      const auto count = g_slist_length(paths);
      g_slist_free_full(paths, g_free);
      return count;
    };
    gtk_file_chooser_select_filename(files, (folder / names[0]).c_str());
    ASSERT_TRUE(spinUntil([&] { return selected() == 1; }, 10));
    if (names.size() > 1) gtk_file_chooser_select_all(files);
    ASSERT_EQ(selected(), names.size());
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  }
};

TEST_F(FileChooserTest, SingleInputGetsTheChosenFile) {
  GtkWidget* chooser = open("single");
  ASSERT_TRUE(chooser);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  choose(chooser, {"first.txt"});
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "chosen.length") == "1"; }));
  EXPECT_EQ(evaluate(mainTab(), "chosen[0]"), "[\"first.txt\"]");
}

TEST_F(FileChooserTest, MultipleInputGetsEveryChosenFile) {
  GtkWidget* chooser = open("many");
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  choose(chooser, {"first.txt", "second.txt"});
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "chosen.length") == "1"; }));
  EXPECT_EQ(evaluate(mainTab(), "chosen[0].sort()"), "[\"first.txt\",\"second.txt\"]");
}

TEST_F(FileChooserTest, CancelLeavesTheInputAsItWas) {
  GtkWidget* chooser = open("single");
  ASSERT_TRUE(chooser);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  spinFor(0.5);
  EXPECT_EQ(evaluate(mainTab(), "[chosen.length, document.getElementById('single').files.length]"),
            "[0,0]");
  // The input can open a chooser again.
  EXPECT_TRUE(open("single"));
}

TEST_F(FileChooserTest, ChooserGoesWithItsWindow) {
  ASSERT_TRUE(open("single"));
  delegate.reset();
  EXPECT_TRUE(spinUntil([] { return !shownFileChooser(0.1); }, 5));
}

// WebKit's stand-in devices, on this test's view only, let capture reach the permission
// step under Xvfb, where there are no real devices. Unanswered, WebKit denies; only the
// tab's answer grants. (Pages of other schemes cannot ask: the only other page a tab shows
// is a blank one, which is no secure context and has no media devices at all.)
class MediaCaptureTest : public WebPolicyTest {
 protected:
  void SetUp() override {
    WebPolicyTest::SetUp();
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view()), TRUE);
  }
  std::string capture(const std::string& kind) {
    evaluate(mainTab(), "load('media', " + quoted(kind) + ", " + quoted(kind) + ")");
    return outcome(kind);
  }
};

TEST_F(MediaCaptureTest, FilePagesGetTheCameraAndMicrophone) {
  for (const std::string kind : {"audio", "video"}) EXPECT_EQ(capture(kind), "\"" + kind + "\"");
}

// The pointer is driven through the X server, as a user would.
class WindowDragTest : public WebPolicyTest {
 protected:
  struct Point {
    int x = 0, y = 0;
  };
  // The centre of the page's element `id`, on the screen.
  Point centreOf(const std::string& id) {
    Point inPage;
    const auto where = evaluate(
        mainTab(),
        "(() => { const box = document.getElementById(" + quoted(id) +
            ").getBoundingClientRect();"
            " return [box.x + box.width / 2, box.y + box.height / 2].map(Math.round); })()");
    EXPECT_EQ(std::sscanf(where.c_str(), "[%d,%d]", &inPage.x, &inPage.y), 2) << where;
    const Point view = origin(GTK_WIDGET(this->view()));
    return {view.x + inPage.x, view.y + inPage.y};
  }
  static Point origin(GtkWidget* widget) {
    Point point;
    gdk_window_get_origin(gtk_widget_get_window(widget), &point.x, &point.y);
    return point;
  }
  static void pointer(const std::string& actions) {
    ASSERT_EQ(shell("xdotool " + actions), 0) << actions;
  }
  static std::optional<int> current() {
    return linuxPlatform().platform().application.currentEventType();
  }
};

TEST_F(WindowDragTest, HeldLeftButtonIsTheCurrentEventUntilReleased) {
  const Point plain = centreOf("plain");
  pointer("mousemove " + std::to_string(plain.x) + " " + std::to_string(plain.y) + " mousedown 1");
  EXPECT_TRUE(spinUntil([] { return current() == leftMouseDown; }, 5));
  pointer("mousemove_relative 15 10");
  EXPECT_TRUE(spinUntil([] { return current() == leftMouseDragged; }, 5));
  pointer("mouseup 1");
  EXPECT_TRUE(spinUntil([] { return !current(); }, 5));
}

// Without a window manager GDK moves the window itself, following the pointer.
TEST_F(WindowDragTest, PressOnTheGripMovesTheWindowWithThePointer) {
  const Point before = origin(windowWidget());
  const Point grip = centreOf("grip");
  pointer("mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y) + " mousedown 1");
  ASSERT_TRUE(
      spinUntil([&] { return evaluate(mainTab(), "window.gripPressed === true") == "true"; }, 5));
  // The drag has taken the pointer, so the press is no longer the current event.
  EXPECT_FALSE(current());
  pointer("mousemove_relative 40 30");
  EXPECT_TRUE(spinUntil(
      [&] {
        const Point now = origin(windowWidget());
        return now.x == before.x + 40 && now.y == before.y + 30;
      },
      5));
  pointer("mouseup 1");
  spinFor(0.2);
  EXPECT_FALSE(current());
}

}  // namespace
}  // namespace velto::testing
