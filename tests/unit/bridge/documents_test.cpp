/*
 * Checks the folder commands of the bridge against real files: listing, making, renaming,
 * trashing, opening and revealing. Most tests pick `docs` first, send envelopes through `listing`
 * or `command`, and then look at the disk as well as the reply, since a refusal must also leave
 * everything where it was. The containment tests ask `inPicked` directly. Links, odd spellings and
 * taken names supply the edge cases.
 */
#include <gtest/gtest.h>
#include <simdjson.h>

#include "documents_fixture.h"

namespace velto::testing {
namespace {

class FoldersTest : public DocumentsTest {
 protected:
  // The reply is an array whose one string is itself JSON, so it is decoded once here: `["[]"]`
  // gives `[]`. The view points into the parser's memory and is copied before the parser goes. If
  // the reply has no such string, the test fails and the result is empty.
  std::string listing(const std::string& path) {
    const std::string reply = call(R"(["listFolder", [)" + quoted(path) + "]]");
    simdjson::dom::parser parser;
    std::string_view text;
    EXPECT_FALSE(parser.parse(reply).at(0).get_string().get(text)) << reply;
    return std::string(text);
  }
  // Sends two arguments whatever the command, so deleteDoc gets an empty second one. A reply other
  // than exactly `[true]` or `[false]` fails the test and counts as false.
  bool command(const std::string& name, const std::string& path, const std::string& other = "") {
    const std::string reply =
        call("[\"" + name + "\", [" + quoted(path) + ", " + quoted(other) + "]]");
    EXPECT_TRUE(reply == "[true]" || reply == "[false]") << reply;
    return reply == "[true]";
  }
};

TEST_F(FoldersTest, NothingPickedRefusesEverything) {
  // The file and its folder do exist, so the refusals below come from nothing being picked and not
  // from a missing path.
  write(docs + "/a.txt", "x");
  EXPECT_EQ(listing(""), "[]");
  EXPECT_EQ(listing(docs), "[]");
  EXPECT_FALSE(command("makeFolder", docs, "x"));
  EXPECT_FALSE(command("deleteDoc", docs + "/a.txt"));
  EXPECT_FALSE(command("renameDoc", docs + "/a.txt", "b.txt"));
  EXPECT_TRUE(std::filesystem::exists(docs + "/a.txt"));
}

TEST_F(FoldersTest, PickedFoldersAreListedInOrderWithDuplicates) {
  pick(docs);
  // The second spelling ends in a slash, yet both entries must show the same path without it: the
  // spelling is normalised, but the repeated pick is kept.
  pick(docs + "/");
  const std::string entry = R"({"n":"Docs","d":true,"u":)" + quoted(docs) + "}";
  EXPECT_EQ(listing(""), "[" + entry + "," + entry + "]");
}

TEST_F(FoldersTest, PickingSendsTheEventAndCancellingChangesNothing) {
  call(R"(["addFolder", []])");
  fake.mainQueue.runPending();
  auto& panels = static_cast<fakes::FakeWindow&>(*tab->window).panels;
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_FALSE(panels[0].options.canChooseFiles);
  EXPECT_TRUE(panels[0].options.canChooseDirectories);
  // No value stands for a cancelled panel. This panel stays in the list, which does no harm to the
  // later `pick`, as that one answers the last panel.
  panels[0].done(std::nullopt);
  fake.mainQueue.runPending();
  EXPECT_EQ(listing(""), "[]");
  pick(docs);
  // The whole list is compared, so this also proves that cancelling sent no event: one script for
  // two panels.
  EXPECT_EQ(static_cast<fakes::FakeWebView&>(*tab->web).evaluated,
            std::vector<std::string>{"window.onFolderPicked && onFolderPicked()"});
}

TEST_F(FoldersTest, ListsOneLevelWithoutHiddenEntries) {
  pick(docs);
  write(docs + "/ten.bin", "0123456789");
  write(docs + "/.env", "secret");
  std::filesystem::create_directory(docs + "/sub");
  write(docs + "/sub/deep.txt", "x");
  std::filesystem::create_symlink("/etc", docs + "/link");
  const std::string text = listing(docs);
  simdjson::dom::parser parser;
  // The array refers to memory held by `parser`, which therefore has to outlive the loop.
  simdjson::dom::array entries = parser.parse(text).get_array();
  // Keyed by name, because the test does not rely on the order in which the folder lists its
  // entries.
  std::map<std::string, std::string> seen;
  for (auto entry : entries) {
    std::string_view name = entry["n"].get_string();
    seen[std::string(name)] = simdjson::minify(entry);
  }
  // Five things were made, three may show: `.env` is hidden and `deep.txt` lies one level further
  // down.
  ASSERT_EQ(seen.size(), 3u) << text;
  EXPECT_EQ(seen["ten.bin"],
            R"({"n":"ten.bin","d":false,"s":10,"u":)" + quoted(docs + "/ten.bin") + "}");
  EXPECT_EQ(seen["sub"], R"({"n":"sub","d":true,"s":0,"u":)" + quoted(docs + "/sub") + "}");
  // A link is described as itself: although it points to a folder, it is neither marked as one nor
  // given a size.
  EXPECT_EQ(seen["link"], R"({"n":"link","d":false,"s":0,"u":)" + quoted(docs + "/link") + "}");
  EXPECT_EQ(listing(docs + "/"), text);
  EXPECT_EQ(listing(docs + "/ten.bin"), "[]");  // not a folder
  EXPECT_EQ(listing(docs + "/missing"), "[]");
}

TEST_F(FoldersTest, ListsAtMost2000Entries) {
  pick(docs);
  // 500 more than the limit. A folder that is too large is cut short, not refused.
  for (int i = 0; i < 2500; ++i) write(docs + "/f" + std::to_string(i), "");
  simdjson::dom::parser parser;
  EXPECT_EQ(parser.parse(listing(docs)).get_array().size(), 2000u);
}

// The boundary of every picked-folder command, checked through listing.
TEST_F(FoldersTest, ContainmentFollowsResolvedPaths) {
  std::filesystem::create_directories(docs + "/in");
  // Shares its first letters with the picked folder, so comparing paths as plain text would
  // wrongly take it for something inside.
  std::filesystem::create_directories(root + "/Docs2");
  std::filesystem::create_directories(root + "/Other");
  std::filesystem::create_directory_symlink(root + "/Other", docs + "/out");
  std::filesystem::create_directory_symlink(docs + "/in", root + "/alias");
  // A link that points to itself, so resolving it can never end at a real place.
  std::filesystem::create_symlink("loop", docs + "/loop");
  pick(docs);
  // Each path is followed link by link, as the system would do it. `/out/../x` goes to `Other`, up
  // to `root` and ends at `root/x`, outside. The long one goes from `Other` up to `root`, up again
  // to the temporary directory, then back down by the name of `root` into `Docs`, inside.
  const std::pair<std::string, bool> cases[] = {
      {docs, true},
      {docs + "/", true},
      {docs + "//in", true},
      {docs + "/./in/.", true},
      {docs + "/in/../in", true},
      {root + "/alias", true},           // a link from outside into the picked folder
      {docs + "/missing/deeper", true},  // not there yet: its existing part decides
      {docs + "2", false},
      {root + "/Docs2", false},
      {docs + "/../Other", false},
      {docs + "/out", false},  // a link inside that points outside
      {docs + "/out/x", false},
      {docs + "/out/../Docs/in", true},  // ".." climbs from the link's target
      {docs + "/out/../x", false},       // lexically inside, really beside the folder
      {docs + "/out/../../" + std::filesystem::path(root).filename().string() + "/Docs", true},
      {root, false},
      {"", false},
      {"/", false},
      {docs + "/loop/x", false},  // links that go round have no place
      {docs + "/loop", false},
  };
  // Asked directly, because a listing could not tell the cases apart: it gives `[]` for a missing
  // folder inside as well as for one outside.
  for (const auto& [path, inside] : cases)
    EXPECT_EQ(tab->bridge().documents.inPicked(path), inside) << path;
}

TEST_F(FoldersTest, SymlinkedPickedFolderContainsItsTarget) {
  // Here the picked path is itself a link. Both the link's spelling and the real one must count as
  // inside, while `DocsLinkX`, which only begins with the same text, must not.
  std::filesystem::create_directory_symlink(docs, root + "/DocsLink");
  pick(root + "/DocsLink");
  EXPECT_TRUE(tab->bridge().documents.inPicked(docs + "/a"));
  EXPECT_TRUE(tab->bridge().documents.inPicked(root + "/DocsLink/a"));
  EXPECT_FALSE(tab->bridge().documents.inPicked(root + "/DocsLinkX"));
}

TEST_F(FoldersTest, MakeFolderCleansTheNameAndNeverReplaces) {
  pick(docs);
  // Only the last part of a name is used, so `x/y` makes `y`. The same call again is refused
  // because `y` now exists. A name of `..` leaves nothing usable and becomes `file`.
  EXPECT_TRUE(command("makeFolder", docs, "x/y"));
  EXPECT_TRUE(std::filesystem::is_directory(docs + "/y"));
  EXPECT_FALSE(command("makeFolder", docs, "x/y"));
  EXPECT_TRUE(command("makeFolder", docs, ".."));
  EXPECT_TRUE(std::filesystem::is_directory(docs + "/file"));
  EXPECT_FALSE(command("makeFolder", docs + "/missing", "z"));  // parents are not created
  EXPECT_FALSE(command("makeFolder", root, "z"));
  EXPECT_FALSE(std::filesystem::exists(root + "/z"));
}

TEST_F(FoldersTest, PickedFoldersThemselvesCannotBeTrashedOrRenamed) {
  pick(docs);
  std::filesystem::create_directory_symlink(docs, root + "/alias");
  // Every spelling leads to the picked folder itself, by slashes, dots or a link from outside.
  // `in` is not created in this test, so `/in/..` has to be refused even though part of it is
  // missing.
  for (const std::string& spelling : {docs, docs + "/", docs + "//", docs + "/.", docs + "/in/..",
                                      root + "/alias", root + "/Docs/../Docs"}) {
    EXPECT_FALSE(command("deleteDoc", spelling)) << spelling;
    EXPECT_FALSE(command("renameDoc", spelling, "New")) << spelling;
  }
  EXPECT_TRUE(std::filesystem::is_directory(docs));
  EXPECT_FALSE(std::filesystem::exists(trash() + "/files/Docs"));
}

TEST_F(FoldersTest, TrashMovesItemsWithTheirInformation) {
  pick(docs);
  write(docs + "/a b%.txt", "first");
  EXPECT_TRUE(command("deleteDoc", docs + "/a b%.txt"));
  EXPECT_FALSE(std::filesystem::exists(docs + "/a b%.txt"));
  // The item is gone by now, so a repeated call reports failure.
  EXPECT_FALSE(command("deleteDoc", docs + "/a b%.txt"));
  EXPECT_EQ(read(trash() + "/files/a b%.txt"), "first");
  const std::string info = read(trash() + "/info/a b%.txt.trashinfo");
  // Only the start is compared, as the date varies. In the recorded path the space becomes `%20`
  // and the percent sign `%25`, while slashes stay; the names of the trashed file and of its
  // information file are not encoded.
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + docs + "/a%20b%25.txt\nDeletionDate="))
      << info;
  // A second item of the same name takes the next free name; a link goes, not its target.
  write(docs + "/a b%.txt", "second");
  std::filesystem::create_symlink(docs + "/a b%.txt", docs + "/link");
  EXPECT_TRUE(command("deleteDoc", docs + "/a b%.txt"));
  EXPECT_EQ(read(trash() + "/files/a b%.txt.2"), "second");
  EXPECT_TRUE(std::filesystem::exists(trash() + "/info/a b%.txt.2.trashinfo"));
  EXPECT_TRUE(command("deleteDoc", docs + "/link"));
  // The link's target was trashed just before, so the link leads nowhere. `exists` follows links
  // and would say false here; `is_symlink` looks at the link itself.
  EXPECT_TRUE(std::filesystem::is_symlink(trash() + "/files/link"));
}

TEST_F(FoldersTest, NeverDeletesWithoutATrash) {
  pick(docs);
  std::filesystem::create_directories(home + "/.local/share");
  // With a plain file at this path, no `files` or `info` folder can be made below it. The command
  // then has to fail and leave the item in place, not remove it for good.
  write(trash(), "a file where the Trash would be");
  write(docs + "/b.txt", "b");
  EXPECT_FALSE(command("deleteDoc", docs + "/b.txt"));
  EXPECT_EQ(read(docs + "/b.txt"), "b");
}

TEST_F(FoldersTest, RenameStaysInTheFolderAndNeverOverwrites) {
  pick(docs);
  std::filesystem::create_directory(docs + "/sub");
  write(docs + "/sub/a.txt", "a");
  write(docs + "/sub/taken.txt", "t");
  // The folders in the new name are dropped: `../../b.txt` becomes `b.txt`, beside the original in
  // `sub`.
  EXPECT_TRUE(command("renameDoc", docs + "/sub/a.txt", "../../b.txt"));
  EXPECT_EQ(read(docs + "/sub/b.txt"), "a");
  // The name is taken, so the call is refused, and both files must keep their content.
  EXPECT_FALSE(command("renameDoc", docs + "/sub/b.txt", "taken.txt"));
  EXPECT_EQ(read(docs + "/sub/b.txt"), "a");
  EXPECT_EQ(read(docs + "/sub/taken.txt"), "t");
  EXPECT_FALSE(command("renameDoc", root + "/elsewhere.txt", "x"));
  // Reached through a link and "..": the new name lands in the folder the item is really in.
  std::filesystem::create_directory_symlink(docs + "/sub", docs + "/alias");
  // `alias` leads to `docs/sub`, `..` climbs from there to `docs`, and `sub/b.txt` is found below
  // it, so the new name belongs in `docs/sub`.
  EXPECT_TRUE(command("renameDoc", docs + "/alias/../sub/b.txt", "c.txt"));
  EXPECT_EQ(read(docs + "/sub/c.txt"), "a");
  // A link is renamed where it stands, not moved to where it points.
  std::filesystem::create_symlink(docs + "/sub/c.txt", docs + "/link.txt");
  EXPECT_TRUE(command("renameDoc", docs + "/link.txt", "renamed.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(docs + "/renamed.txt"));
  EXPECT_EQ(read(docs + "/sub/c.txt"), "a");
}

TEST_F(FoldersTest, ApplicationFoldersAndRouting) {
  const std::string app = home + "/Downloads/Tumo Velto";
  // Only the exact names open a subfolder. Another case, an empty name or a path falls back to the
  // application folder, so a name cannot lead elsewhere.
  const std::pair<std::string, std::string> opened[] = {{"Recordings", app + "/Recordings"},
                                                        {"Screenshots", app + "/Screenshots"},
                                                        {"recordings", app},
                                                        {"", app},
                                                        {"../etc", app}};
  for (const auto& [name, folder] : opened) {
    call(R"(["openFolder", [)" + quoted(name) + "]]");
    EXPECT_EQ(fake.files.openedFolders.back(), folder) << name;
    // SetUp makes only `home`, so the folder has to be created along the way.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
}

TEST_F(FoldersTest, RevealSelectsOnlySavedFilesInTheApplicationFolder) {
  const std::string shots = home + "/Downloads/Tumo Velto/Screenshots";
  // Sent for its side effect: it creates the folder that the next line writes into.
  call(R"(["openFolder", ["Screenshots"]])");
  write(shots + "/Velto-1.jpg", "jpg");
  write(docs + "/elsewhere.jpg", "jpg");
  pick(docs);
  // Only the first path qualifies, with `~` standing for `home`. The others are missing, are
  // folders, are empty or lie elsewhere; `docs` is picked, but that does not open it to this
  // command. The longest path climbs from `Screenshots` to `home`, enters `Downloads`, climbs to
  // `root` and ends in `Docs`.
  for (const std::string& path :
       {std::string("~/Downloads/Tumo Velto/Screenshots/Velto-1.jpg"), shots + "/missing.jpg",
        home + "/Downloads/Tumo Velto", home + "/Downloads/Tumo Velto/", docs + "/elsewhere.jpg",
        shots + "/../../../Downloads/../../Docs/elsewhere.jpg", std::string("~"), std::string("")})
    call(R"(["reveal", [)" + quoted(path) + "]]");
  EXPECT_EQ(fake.files.selected, std::vector<std::string>{shots + "/Velto-1.jpg"});
}

}  // namespace
}  // namespace velto::testing
