/*
 * Drives the page's AndroidApp file calls (listing, saving, reading, revealing, deleting,
 * renaming) through JavaScript run in the host's main tab, then checks both the answers and the
 * real files on disk. The fixture gives each test a folder under the home directory, named after
 * the test, and installs a counter in the page that goes up when a folder is picked. Input files
 * are written straight to disk from C++, and pick() then takes the folder through the chooser
 * before the page works on it. Answers come back as JSON text, so a string result is compared with
 * its quotes included.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_manager_mock.h"
#include "folder_chooser.h"
#include "host_page.h"
#include "page_bytes.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

// 20971520 bytes. With chunks of at most 1.5 MiB and reads of at most 1 MiB, the file takes at
// least 14 appends and 20 reads.
constexpr std::size_t randomFileSize = 20 * 1024 * 1024;
// The page and the C++ side both generate the file from this seed, so the expected bytes never
// have to cross between them.
constexpr std::uint32_t randomFileSeed = 0x2545F491;

// A JavaScript string literal of `text`.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Quotes and backslashes are the only characters escaped, so a"b becomes "a\"b". The text must
    // not contain line breaks, which would end the literal early.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// page is asked about the file. The parent folder must already exist, and an existing file is
// replaced.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Saves `random.bin` into `folder` in chunks of random sizes, each Base64-encoded by the
// page, then reads it back in reads of random sizes and compares it with what it wrote.
constexpr const char* saveAndReadBack = R"((function (folder, total, seed) {
  const bytes = xorshiftBytes(seed, total);
  const sizes = xorshift(0x6A09E667);
  const id = AndroidApp.saveIntoBegin(folder, "random.bin");
  let appended = true;
  for (let at = 0; at < total;) {
    const size = Math.min(total - at, 1 + sizes() % (1536 * 1024));
    appended = AndroidApp.saveAppend(id, base64(bytes.subarray(at, at + size))) && appended;
    at += size;
  }
  const shown = AndroidApp.saveEnd(id);
  const path = folder + "/random.bin";
  const size = AndroidApp.fileSize(path);
  let same = true, read = 0;
  while (read < total && same) {
    const text = atob(AndroidApp.readFile(path, read, 1 + sizes() % 1048576));
    if (text.length === 0) break;
    for (let i = 0; i < text.length && same; i++) same = text.charCodeAt(i) === bytes[read + i];
    read += text.length;
  }
  return {appended, shown, size, read, same, past: AndroidApp.readFile(path, total, 16)};
}))";

class DocumentsTest : public HostPageTest {
 protected:
  void SetUp() override {
    home = g_get_home_dir();
    // The test's name becomes part of the expected answers too, as the folder's display name and
    // in the "~/" path of a saved file.
    folder = home + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder);
    // A fatal failure in the base SetUp returns from that function alone; without this check the
    // next call would still run against a page that may not be there.
    ASSERT_NO_FATAL_FAILURE(HostPageTest::SetUp());
    // The comma expression resets the counter, installs the callback and yields the counter, hence
    // "0".
    ASSERT_EQ(
        call("(events.picked = 0, window.onFolderPicked = () => events.picked++, events.picked)"),
        "0");
  }
  std::string call(const std::string& expression) { return evaluate(mainTab(), expression); }
  // The user picks the test's folder, and the page hears of it.
  bool pick() {
    // The count must be exactly 1, so this works once per test: a second pick would make it 2 and
    // the wait would time out.
    return pickFolder(mainTab(), folder) &&
           spinUntil([&] { return call("events.picked") == "1"; }, 5);
  }

  std::string home;
  std::string folder;
};

TEST_F(DocumentsTest, FolderPickedInTheChooserReachesThePage) {
  fs::create_directory(folder + "/sub");
  write(folder + "/a.txt", "hello");
  // Absent from the expected listing below: hidden files are not reported.
  write(folder + "/.hidden", "x");
  ASSERT_TRUE(pick());
  EXPECT_EQ(
      call("JSON.parse(AndroidApp.listFolder(''))"),
      "[{\"n\":\"FolderPickedInTheChooserReachesThePage\",\"d\":true,\"u\":\"" + folder + "\"}]");
  // Sorted by name in the page, so the test does not depend on the order of the listing. The size
  // 5 is the length of "hello"; a folder reports 0.
  EXPECT_EQ(call("JSON.parse(AndroidApp.listFolder(" + literal(folder) +
                 ")).sort((a, b) => a.n < b.n ? -1 : 1)"),
            "[{\"n\":\"a.txt\",\"d\":false,\"s\":5,\"u\":\"" + folder +
                "/a.txt\"},"
                "{\"n\":\"sub\",\"d\":true,\"s\":0,\"u\":\"" +
                folder + "/sub\"}]");
}

TEST_F(DocumentsTest, CancelledChooserPicksNothing) {
  ASSERT_EQ(call("AndroidApp.addFolder()"), "null");
  ASSERT_TRUE(cancelFolderChooser());
  // An event that must not come cannot be waited for, so a stray callback gets this long to show
  // up before the counter is read.
  spinFor(0.3);
  EXPECT_EQ(call("events.picked"), "0");
  EXPECT_EQ(call("AndroidApp.listFolder('')"), "\"[]\"");
  EXPECT_EQ(call("AndroidApp.fileSize(" + literal(folder) + ")"), "-1");
}

TEST_F(DocumentsTest, LargeFileSavedInChunksReadsBackByteForByte) {
  ASSERT_TRUE(addPageBytes(mainTab()));
  ASSERT_TRUE(pick());
  // The work runs from a timer, so this call returns 1 at once instead of blocking until the whole
  // file is saved and read back. Setting window.saved first lets the polling below read it without
  // an error.
  ASSERT_EQ(
      call("(window.saved = undefined, setTimeout(() => { saved = " + std::string(saveAndReadBack) +
           "(" + literal(folder) + ", " + std::to_string(randomFileSize) + ", " +
           std::to_string(randomFileSeed) + "); }), 1)"),
      "1");
  ASSERT_TRUE(spinUntil([&] { return call("saved !== undefined") == "true"; }, 240));
  const std::string size = std::to_string(randomFileSize);
  EXPECT_EQ(
      call("saved"),
      "{\"appended\":true,\"shown\":\"~/LargeFileSavedInChunksReadsBackByteForByte/random.bin\","
      "\"size\":" +
          size + ",\"read\":" + size + ",\"same\":true,\"past\":\"\"}");
  // The page has already compared its own read-back; this checks the disk without going through
  // the host.
  const std::string onDisk = contents(folder + "/random.bin");
  const std::string expected = xorshiftBytes(randomFileSize, randomFileSeed);
  ASSERT_EQ(onDisk.size(), expected.size());
  // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print 20 MiB twice.
  EXPECT_TRUE(onDisk == expected);
}

TEST_F(DocumentsTest, RevealReachesTheFileManagerOnlyForReceivedFiles) {
  FileManagerMock fileManager;
  ASSERT_TRUE(fileManager.ready());
  const std::string saved = "~/Downloads/Tumo Velto/Screenshots/Velto-1.jpg";
  // Must come first: this save creates the Screenshots folder in which the link is made below.
  ASSERT_EQ(call("(() => { const id = AndroidApp.saveBegin('Velto-1.jpg'); "
                 "AndroidApp.saveAppend(id, btoa('jpeg'));"
                 " return AndroidApp.saveEnd(id); })()"),
            literal(saved));
  const std::string received = home + "/Downloads/Tumo Velto";
  write(home + "/Downloads/outside.txt", "out");
  write(folder + "/mine.txt", "mine");
  fs::create_symlink(home + "/Downloads/outside.txt", received + "/Screenshots/link.jpg");
  const std::vector<std::string> savedURI{"file://" + home +
                                          "/Downloads/Tumo%20Velto/Screenshots/Velto-1.jpg"};

  struct Case {
    const char* what;
    std::string path;
    bool shown;
  };
  const Case cases[] = {
      {"the saved path", saved, true},
      {"the same file by its full path", received + "/Screenshots/Velto-1.jpg", true},
      {"a file of a picked folder", folder + "/mine.txt", false},
      {"a climb out of the folder", "~/Downloads/Tumo Velto/../outside.txt", false},
      {"a link that leads out", received + "/Screenshots/link.jpg", false},
      {"a file that does not exist", "~/Downloads/Tumo Velto/Screenshots/Velto-2.jpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fileManager.clearCalls();
    EXPECT_EQ(call("AndroidApp.reveal(" + literal(c.path) + ")"), "null");
    // The host does not wait for the file manager; one more reveal of the saved file marks
    // the end of the case's calls, as the bus keeps one sender's messages in order.
    EXPECT_EQ(call("AndroidApp.reveal(" + literal(saved) + ")"), "null");
    // A shown case expects two identical calls, its own and the marker's; a refused one expects
    // the marker alone. A refused path that got through would arrive first and take the marker's
    // place in the list.
    const std::vector<std::vector<std::string>> expected(c.shown ? 2 : 1, savedURI);
    spinUntil([&] { return fileManager.shownItems().size() >= expected.size(); }, 5);
    EXPECT_EQ(fileManager.shownItems(), expected);
  }
}

TEST_F(DocumentsTest, DeleteMovesToTheTrashOfTheHome) {
  write(folder + "/doomed.txt", "doomed");
  write(home + "/unpicked.txt", "kept");
  ASSERT_TRUE(pick());
  EXPECT_EQ(call("AndroidApp.deleteDoc(" + literal(folder + "/doomed.txt") + ")"), "true");
  EXPECT_FALSE(fs::exists(folder + "/doomed.txt"));
  const std::string trash = std::string(g_get_user_data_dir()) + "/Trash";
  EXPECT_EQ(contents(trash + "/files/doomed.txt"), "doomed");
  // The newlines on both sides make the whole line match, not just a part of a longer path.
  EXPECT_NE(
      contents(trash + "/info/doomed.txt.trashinfo").find("\nPath=" + folder + "/doomed.txt\n"),
      std::string::npos);

  // Neither the picked folder itself nor anything outside it can be deleted.
  EXPECT_EQ(call("AndroidApp.deleteDoc(" + literal(folder) + ")"), "false");
  EXPECT_EQ(call("AndroidApp.deleteDoc(" + literal(home + "/unpicked.txt") + ")"), "false");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(contents(home + "/unpicked.txt"), "kept");
}

TEST_F(DocumentsTest, RenameNeverReplacesNorLeavesTheFolder) {
  write(folder + "/a.txt", "a");
  write(folder + "/b.txt", "b");
  write(folder + "/c.txt", "c");
  ASSERT_TRUE(pick());

  struct Case {
    const char* what;
    std::string from;
    std::string to;
    const char* answer;
    std::vector<std::pair<std::string, std::string>> after;  // file and its contents
  };
  // The cases run in order on the same files: the refused first one must leave a.txt for the
  // second to rename. In the last, "../escaped.txt" succeeds but loses its directory part, so the
  // file stays in the folder.
  const Case cases[] = {
      {"onto an existing name", "a.txt", "b.txt", "false", {{"a.txt", "a"}, {"b.txt", "b"}}},
      {"to a free name", "a.txt", "d.txt", "true", {{"d.txt", "a"}, {"b.txt", "b"}}},
      {"with a path in the new name", "c.txt", "../escaped.txt", "true", {{"escaped.txt", "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        call("AndroidApp.renameDoc(" + literal(folder + "/" + c.from) + ", " + literal(c.to) + ")"),
        c.answer);
    for (const auto& [name, text] : c.after) EXPECT_EQ(contents(folder + "/" + name), text) << name;
  }
  EXPECT_FALSE(fs::exists(folder + "/a.txt"));
  // Where "../" would have led from the test's folder.
  EXPECT_FALSE(fs::exists(home + "/escaped.txt"));
  EXPECT_EQ(call("AndroidApp.renameDoc(" + literal(folder) + ", 'other')"), "false");
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace velto::testing
