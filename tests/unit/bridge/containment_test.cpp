// The picked folders' boundary against the ways out that a plain containment check misses:
// text after a NUL, objects that are not files, and paths swapped after they were checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "documents_fixture.h"

namespace velto::testing {
namespace {

class ContainmentTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    outside = root + "/outside";
    std::filesystem::create_directories(outside);
    write(docs + "/a.txt", "abc");
    pick(docs);
  }
  // Everything below `outside`, so a test can see that nothing there changed.
  std::vector<std::string> outsideEntries() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
      entries.push_back(entry.path().string());
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  std::string outside;
};

// Every path and name with a NUL is refused before anything is looked at: the system would
// stop at the NUL, so the text after it (here "/.." climbing back into the picked folder)
// says nothing of where the operation lands.
TEST_F(ContainmentTest, TextWithANulIsNeverAPathNorAName) {
  const std::string nul("\0", 1);
  std::string climb;
  for (int i = 0; i < 64; ++i) climb += "/..";
  const std::string disguised = outside + nul + climb + docs;
  const std::string escaped = quoted(disguised);
  const std::string name = quoted("y" + nul + "z");
  const std::pair<std::string, std::string> calls[] = {
      {R"(["makeFolder", [)" + escaped + R"(, "y"]])", "[false]"},
      {R"(["makeFolder", [)" + quoted(docs) + ", " + name + "]]", "[false]"},
      {R"(["saveIntoBegin", [)" + escaped + R"(, "run.desktop"]])", R"([""])"},
      {R"(["saveIntoBegin", [)" + quoted(docs) + ", " + name + "]]", R"([""])"},
      {R"(["saveBegin", [)" + name + "]]", R"([""])"},
      {R"(["listFolder", [)" + escaped + "]]", R"(["[]"])"},
      {R"(["fileSize", [)" + quoted(docs + "/a.txt" + nul) + "]]", "[-1]"},
      {R"(["readFile", [)" + quoted(docs + "/a.txt" + nul) + ", 0, 10]]", R"([""])"},
      {R"(["renameDoc", [)" + quoted(docs + "/a.txt") + ", " + name + "]]", "[false]"},
      {R"(["renameDoc", [)" + quoted(docs + "/a.txt" + nul) + R"(, "b.txt"]])", "[false]"},
      {R"(["deleteDoc", [)" + quoted(docs + "/a.txt" + nul) + "]]", "[false]"},
      {R"(["openFolder", [)" + quoted("Screenshots" + nul) + "]]", "[null]"},
      {R"(["reveal", [)" + quoted(home + "/Downloads/Tumo Velto/x" + nul) + "]]", "[null]"},
  };
  for (const auto& [envelope, expected] : calls) EXPECT_EQ(call(envelope), expected) << envelope;
  EXPECT_TRUE(outsideEntries().empty());
  EXPECT_EQ(read(docs + "/a.txt"), "abc");
  EXPECT_FALSE(std::filesystem::exists(home + "/Downloads"));
  EXPECT_TRUE(fake.files.openedFolders.empty());
  EXPECT_TRUE(fake.files.selected.empty());
  EXPECT_FALSE(tab->bridge().documents.inPicked(disguised));
}

// Only regular files are sized or read, and both see the same object: what a link leads to.
TEST_F(ContainmentTest, OnlyRegularFilesAreSizedOrReadAndNeverWaitedFor) {
  ASSERT_EQ(mkfifo((docs + "/pipe").c_str(), 0600), 0);
  write(docs + "/ten.bin", "0123456789");
  std::filesystem::create_symlink("ten.bin", docs + "/link");
  std::filesystem::create_directory(docs + "/sub");
  const auto size = [&](const std::string& path) {
    return call(R"(["fileSize", [)" + quoted(path) + "]]");
  };
  const auto bytes = [&](const std::string& path) {
    return call(R"(["readFile", [)" + quoted(path) + ", 0, 100]]");
  };
  // A reader would wait here for a writer of the pipe that never comes.
  EXPECT_EQ(bytes(docs + "/pipe"), R"([""])");
  EXPECT_EQ(size(docs + "/pipe"), "[-1]");
  EXPECT_EQ(size(docs + "/sub"), "[-1]");
  EXPECT_EQ(size(docs + "/link"), "[10]");
  EXPECT_EQ(bytes(docs + "/link"), R"(["MDEyMzQ1Njc4OQ=="])");
}

// Links may lead anywhere inside the folder, but not out of it, however they are written.
TEST_F(ContainmentTest, LinksOutAreRefusedWhenUsed) {
  write(outside + "/secret.txt", "secret");
  std::filesystem::create_directory_symlink("../outside", docs + "/relative");
  std::filesystem::create_directory_symlink(outside, docs + "/absolute");
  std::filesystem::create_directory(docs + "/sub");
  std::filesystem::create_symlink("../a.txt", docs + "/sub/up");
  for (const std::string& link : {docs + "/relative", docs + "/absolute"}) {
    EXPECT_EQ(call(R"(["readFile", [)" + quoted(link + "/secret.txt") + ", 0, 10]]"), R"([""])")
        << link;
    EXPECT_EQ(call(R"(["listFolder", [)" + quoted(link) + "]]"), R"(["[]"])") << link;
    EXPECT_EQ(call(R"(["makeFolder", [)" + quoted(link) + R"(, "made"]])"), "[false]") << link;
    EXPECT_EQ(call(R"(["saveIntoBegin", [)" + quoted(link) + R"(, "new.txt"]])"), R"([""])")
        << link;
    EXPECT_EQ(call(R"(["deleteDoc", [)" + quoted(link + "/secret.txt") + "]]"), "[false]") << link;
    EXPECT_EQ(call(R"(["renameDoc", [)" + quoted(link + "/secret.txt") + R"(, "b"]])"), "[false]")
        << link;
  }
  EXPECT_EQ(outsideEntries(), std::vector<std::string>{outside + "/secret.txt"});
  EXPECT_EQ(call(R"(["readFile", [)" + quoted(docs + "/sub/up") + ", 0, 10]]"), R"(["YWJj"])");
}

// Bytes of a stream land in the file that was created, wherever its folder is moved and
// whatever takes the folder's place.
TEST_F(ContainmentTest, AStreamKeepsWritingToTheFileItCreated) {
  std::filesystem::create_directory(docs + "/sub");
  const std::string reply =
      call(R"(["saveIntoBegin", [)" + quoted(docs + "/sub") + R"(, "f.bin"]])");
  ASSERT_EQ(reply.size(), 2 + 36 + 2) << reply;
  const std::string id = reply.substr(2, 36);
  std::filesystem::rename(docs + "/sub", docs + "/moved");
  std::filesystem::create_directory_symlink(outside, docs + "/sub");
  EXPECT_EQ(call(R"(["saveAppend", [")" + id + R"(", "YWJj"]])"), "[true]");
  EXPECT_EQ(call(R"(["saveEnd", [")" + id + R"("]])"), "[" + quoted(docs + "/sub/f.bin") + "]");
  EXPECT_EQ(read(docs + "/moved/f.bin"), "abc");
  EXPECT_TRUE(outsideEntries().empty());
}

}  // namespace
}  // namespace velto::testing
