/*
 * Tests saving files in base64 chunks and reading them back through the bridge. A save begins with
 * a name, which gives a stream id; chunks are appended under that id, and ending it gives the path
 * shown to the user. Without a folder the file goes below Downloads, while saving into a folder,
 * and reading, need one picked earlier. The tests check the files on disk as well as the replies,
 * and end with the bounds on open streams.
 */
#include "bridge/transfers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>

#include "documents_fixture.h"
#include "text/base64.h"

namespace velto::testing {
namespace {

class TransfersTest : public DocumentsTest {
 protected:
  // Strips the [" and "] around the text. It does not undo JSON escapes, so it suits replies that
  // contain none. The shortest valid reply, [""], has 4 characters and gives an empty string.
  std::string text(const std::string& reply) {
    EXPECT_TRUE(reply.size() >= 4 && reply.starts_with("[\"")) << reply;
    return reply.size() >= 4 ? reply.substr(2, reply.size() - 4) : "";
  }
  // Gives the stream id, or an empty string when the save is refused.
  std::string begin(const std::string& name) {
    return text(call(R"(["saveBegin", [)" + quoted(name) + "]]"));
  }
  std::string beginInto(const std::string& folder, const std::string& name) {
    return text(call(R"(["saveIntoBegin", [)" + quoted(folder) + ", " + quoted(name) + "]]"));
  }
  std::string append(const std::string& id, const std::string& chunk) {
    return call(R"(["saveAppend", [)" + quoted(id) + ", " + quoted(chunk) + "]]");
  }
  std::string end(const std::string& id) {
    return text(call(R"(["saveEnd", [)" + quoted(id) + "]]"));
  }
  std::string save(const std::string& name, const std::string& chunk) {
    const std::string id = begin(name);
    append(id, chunk);
    return end(id);
  }
  std::string app() const { return home + "/Downloads/Tumo Velto"; }
};

TEST_F(TransfersTest, SavesAreRoutedByTheirRawName) {
  // A .webm or .mp4 ending in any case means Recordings. Screenshots needs both the exact prefix
  // "Velto-" and a .jpg ending in any case, so "velto-a.jpg" and "Velto-a.jpeg" stay in the main
  // folder.
  const std::pair<std::string, std::string> cases[] = {
      {"call.webm", "~/Downloads/Tumo Velto/Recordings/call.webm"},
      {"Clip.MP4", "~/Downloads/Tumo Velto/Recordings/Clip.MP4"},
      {"Velto-rec.mp4", "~/Downloads/Tumo Velto/Recordings/Velto-rec.mp4"},
      {"../clip.mp4", "~/Downloads/Tumo Velto/Recordings/clip.mp4"},
      {"Velto-2024-05-01.jpg", "~/Downloads/Tumo Velto/Screenshots/Velto-2024-05-01.jpg"},
      {"Velto-a.JPG", "~/Downloads/Tumo Velto/Screenshots/Velto-a.JPG"},
      {"velto-a.jpg", "~/Downloads/Tumo Velto/velto-a.jpg"},
      {"Velto-a.jpeg", "~/Downloads/Tumo Velto/Velto-a.jpeg"},
      {"photo.jpg", "~/Downloads/Tumo Velto/photo.jpg"},
      {"Velto-a.png", "~/Downloads/Tumo Velto/Velto-a.png"},
      {"notes.txt", "~/Downloads/Tumo Velto/notes.txt"},
      {"", "~/Downloads/Tumo Velto/file"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(save(name, "AAEC"), shown) << name;
  EXPECT_EQ(read(app() + "/Screenshots/Velto-a.JPG"), std::string("\0\1\2", 3));
}

TEST_F(TransfersTest, UniqueNamesTakeTheFirstFreeNumber) {
  // The rows share one folder and depend on their order: each repeat meets the files saved before
  // it. The number goes before the last extension only, giving "archive.tar (1).gz".
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"report.pdf", "report (1).pdf"},
      {"report.pdf", "report (2).pdf"},
      {"README", "README"},
      {"README", "README (1)"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar (1).gz"},
  };
  for (const auto& [name, stored] : cases)
    EXPECT_EQ(save(name, ""), "~/Downloads/Tumo Velto/" + stored) << name;
  // With the plain name and number 2 taken, the next save fills the gap at 1, and the one after it
  // goes on to 3.
  write(app() + "/a.txt", "a");
  write(app() + "/a (2).txt", "a2");
  EXPECT_EQ(save("a.txt", "Yg=="), "~/Downloads/Tumo Velto/a (1).txt");
  EXPECT_EQ(save("a.txt", ""), "~/Downloads/Tumo Velto/a (3).txt");
  EXPECT_EQ(read(app() + "/a.txt"), "a");
  EXPECT_EQ(read(app() + "/a (2).txt"), "a2");
  EXPECT_EQ(read(app() + "/a (1).txt"), "b");
}

// A dangling link is no file, but its name is taken: the save must not write through it.
TEST_F(TransfersTest, NeverWritesThroughALinkInTheWay) {
  // The link needs the app folder to be there already, and no save has made it yet.
  call(R"(["openFolder", [""]])");
  std::filesystem::create_symlink(root + "/target.txt", app() + "/x.txt");
  EXPECT_EQ(save("x.txt", "Yg=="), "~/Downloads/Tumo Velto/x (1).txt");
  EXPECT_FALSE(std::filesystem::exists(root + "/target.txt"));
}

TEST_F(TransfersTest, ChunksAreWrittenInOrderAndBadChunksKeepTheStream) {
  const std::string id = begin("data.bin");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(append(id, "AAEC"), "[true]");
  // A trailing newline and missing padding are both refused and write nothing, so the stream
  // continues exactly after the first three bytes.
  EXPECT_EQ(append(id, "AwQF\n"), "[false]");
  EXPECT_EQ(append(id, "AwQ"), "[false]");
  EXPECT_EQ(append(id, ""), "[true]");
  EXPECT_EQ(append(id, "AwQF"), "[true]");
  EXPECT_EQ(append("unknown", "AAEC"), "[false]");
  EXPECT_EQ(read(app() + "/data.bin"), std::string("\0\1\2\3\4\5", 6));  // on disk before the end
  EXPECT_EQ(end(id), "~/Downloads/Tumo Velto/data.bin");
  // Ending removes the id: a second end gives an empty path and a later chunk is refused.
  EXPECT_EQ(call(R"(["saveEnd", [)" + quoted(id) + "]]"), R"([""])");
  EXPECT_EQ(append(id, "AAEC"), "[false]");
}

TEST_F(TransfersTest, SaveIntoOnlyPickedFolders) {
  EXPECT_EQ(beginInto(docs, "a.txt"), "");
  pick(docs);
  // Picking a folder opens neither its parent nor a path that climbs out through "..".
  EXPECT_EQ(beginInto(root, "a.txt"), "");
  EXPECT_EQ(beginInto(docs + "/../", "a.txt"), "");
  EXPECT_EQ(beginInto(docs + "/missing", "a.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(root + "/a.txt"));
  const std::string id = beginInto(docs, "../a.txt");
  append(id, "YWJj");
  EXPECT_EQ(end(id), docs + "/a.txt");
  EXPECT_EQ(read(docs + "/a.txt"), "abc");
  // A trailing slash still matches the picked folder and does not appear doubled in the result.
  EXPECT_EQ(end(beginInto(docs + "/", "a.txt")), docs + "/a (1).txt");
}

// Whatever the name, the file lands directly inside the chosen folder and nothing else changes.
TEST_F(TransfersTest, AnyNameLandsDirectlyInTheFolder) {
  pick(docs);
  // The fixed seed gives the same names on each run, so a failure can be repeated.
  std::mt19937 random(11);
  const std::string alphabet[] = {"a", ".",  "/", "\\", " ",      ":",  "..",
                                  "~", "\n", "é", "😀",  "\u202E", "%2e"};
  for (int round = 0; round < 300; ++round) {
    std::string name;
    // Between 0 and 11 pieces, so the empty name can occur too.
    for (int i = 0, length = static_cast<int>(random() % 12); i < length; ++i)
      name += alphabet[random() % std::size(alphabet)];
    const std::string shown = end(beginInto(docs, name));
    ASSERT_TRUE(shown.starts_with(docs + "/")) << name;
    const std::string stored = shown.substr(docs.size() + 1);
    EXPECT_EQ(stored.find('/'), std::string::npos) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(shown)) << name;
  }
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().string().starts_with(docs + "/")) {
      EXPECT_EQ(entry.path().parent_path(), docs);
    }
    ++count;
  }
  // Names that clean to the same text must still get files of their own, or the count would fall
  // short; anything created elsewhere under root would push it over.
  EXPECT_EQ(count, 300u + 2);  // the files, plus home/ and Docs/
}

TEST_F(TransfersTest, ReadsFollowTheOffsetAndCountRules) {
  pick(docs);
  std::string content;
  // Neighbouring bytes differ, so a read that is off by one shows up in the comparison.
  for (int i = 0; i < 2'000'000; ++i) content += static_cast<char>(i * 7);
  write(docs + "/big.bin", content);
  // Offset and count are inserted as raw JSON, so fractions, booleans and quoted text reach the
  // command as they are.
  const auto readBytes = [&](const std::string& offset, const std::string& count) {
    const std::string reply =
        call(R"(["readFile", [)" + quoted(docs + "/big.bin") + ", " + offset + ", " + count + "]]");
    const auto decoded = base64::decode(text(reply));
    return decoded ? std::string(decoded->begin(), decoded->end()) : std::string("<invalid>");
  };
  EXPECT_EQ(readBytes("0", "5"), content.substr(0, 5));
  EXPECT_EQ(readBytes("-5", "5"), content.substr(0, 5));
  // Fractions are cut, not rounded: 2.9 reads from 2, and below a count of 3.7 gives 3 bytes.
  EXPECT_EQ(readBytes("2.9", "3"), content.substr(2, 3));
  EXPECT_EQ(readBytes("10", "3.7"), content.substr(10, 3));
  // One read gives at most 1048576 bytes, however many are asked for.
  EXPECT_EQ(readBytes("0", "5000000").size(), 1048576u);
  // Only two bytes remain after this offset, so the read comes back short instead of failing.
  EXPECT_EQ(readBytes("1999998", "10"), content.substr(1999998));
  EXPECT_EQ(readBytes("0", "0"), "");
  EXPECT_EQ(readBytes("0", "-1"), "");
  EXPECT_EQ(readBytes("2000000", "10"), "");
  EXPECT_EQ(readBytes("1e300", "10"), "");
  // This is 2 to the power 64. Wrapped into 64 bits it would become 0 and return the start of the
  // file instead of nothing.
  EXPECT_EQ(readBytes("18446744073709551616", "10"), "");
  // true counts as 1, while text counts as 0 even when it holds a digit.
  EXPECT_EQ(readBytes("true", "2"), content.substr(1, 2));
  EXPECT_EQ(readBytes("\"3\"", "2"), content.substr(0, 2));
}

TEST_F(TransfersTest, SizesAndReadsOnlyInsidePickedFolders) {
  write(docs + "/ten.bin", "0123456789");
  write(root + "/outside.bin", "secret");
  const std::string size = R"(["fileSize", [)" + quoted(docs + "/ten.bin") + "]]";
  // The file exists, but its folder is not picked yet; -1 also stands for missing files.
  EXPECT_EQ(call(size), "[-1]");
  pick(docs);
  EXPECT_EQ(call(size), "[10]");
  EXPECT_EQ(call(R"(["fileSize", [)" + quoted(docs + "/missing") + "]]"), "[-1]");
  EXPECT_EQ(call(R"(["fileSize", [)" + quoted(root + "/outside.bin") + "]]"), "[-1]");
  EXPECT_EQ(call(R"(["readFile", [)" + quoted(docs + "/../outside.bin") + ", 0, 10]]"), R"([""])");
  EXPECT_EQ(call(R"(["readFile", [)" + quoted(docs) + ", 0, 10]]"), R"([""])");  // a folder
}

// Streams never ended stop at the bound of their tab and at that of the process; ending one,
// or closing a tab with its streams, frees room again.
TEST_F(TransfersTest, OpenStreamsStopAtTheBoundsOfTheTabAndTheProcess) {
  rlimit descriptors{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
  // An open stream holds a file descriptor, so a low system limit could refuse saves before the
  // bounds under test do. Twice the process bound leaves room for other files, as far as the hard
  // limit allows.
  if (descriptors.rlim_cur < 2 * saveStreamsPerProcess) {
    descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, 2 * saveStreamsPerProcess);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &descriptors), 0);
  }
  pick(docs);
  int named = 0;
  const auto beginIn = [&](Tab& where) {
    const std::string reply =
        where.bridge().handle(R"(["saveBegin", ["s)" + std::to_string(named++) + R"(.txt"]])");
    return reply != R"([""])";
  };
  std::vector<std::string> own;
  for (std::size_t i = 0; i < saveStreamsPerTab; ++i) own.push_back(begin("own.bin"));
  EXPECT_TRUE(std::none_of(own.begin(), own.end(), [](auto& id) { return id.empty(); }));
  // Both ways of beginning a save count against the same bound of the tab.
  EXPECT_EQ(begin("one more.bin"), "");
  EXPECT_EQ(beginInto(docs, "one more.bin"), "");
  end(own.back());
  // This save takes the freed place, so the tab is full again, which is why the count below starts
  // at saveStreamsPerTab.
  EXPECT_NE(begin("one more.bin"), "") << "an ended stream left no room";

  std::vector<std::shared_ptr<Tab>> others;
  // `open` advances only in the inner loop, once per stream. New tabs are added until the process
  // bound is reached, and the last may stay partly filled.
  for (std::size_t open = saveStreamsPerTab; open < saveStreamsPerProcess;) {
    others.push_back(std::make_shared<Tab>(fake.platform, true));
    for (std::size_t i = 0; i < saveStreamsPerTab && open < saveStreamsPerProcess; ++i, ++open)
      ASSERT_TRUE(beginIn(*others.back())) << open;
  }
  // It has no streams of its own, so only the process bound can refuse it.
  const auto last = std::make_shared<Tab>(fake.platform, true);
  EXPECT_FALSE(beginIn(*last)) << "the process bound did not hold";
  // The vector holds the only reference to that tab, so this destroys it together with its open
  // streams.
  others.pop_back();
  EXPECT_TRUE(beginIn(*last)) << "a closed tab kept its streams";
}

}  // namespace
}  // namespace velto::testing
