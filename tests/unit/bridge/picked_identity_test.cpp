// Picked folders held by what they are: a folder that leaves its path, or a file system
// unmounted under it, takes nothing more; and the Trash on mounts where GLib refuses one.
// The mount cases run in a private mount namespace, so nothing of the machine is touched.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "documents_fixture.h"
#include "private_mounts.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

class PickedIdentityTest : public DocumentsTest {
 protected:
  std::string saveInto(const std::string& folder, const std::string& name) {
    return call(R"(["saveIntoBegin", [)" + quoted(folder) + ", " + quoted(name) + "]]");
  }
  void endSave(const std::string& reply) {
    call(R"(["saveEnd", [)" + reply.substr(1, reply.size() - 2) + "]]");
  }
  bool trashed(const std::string& path) {
    return call(R"(["deleteDoc", [)" + quoted(path) + "]]") == "[true]";
  }
  static bool mountTmpfs(const std::string& at) {
    return mount("velto-test", at.c_str(), "tmpfs", 0, "size=4m") == 0;
  }
  static bool hasTrashFolder(const std::string& folder) {
    return fs::exists(folder + "/.Trash-" + std::to_string(geteuid())) ||
           fs::exists(folder + "/.Trash");
  }
};

TEST_F(PickedIdentityTest, AFolderThatLeftItsPathTakesNothingMore) {
  const std::string renamed = root + "/away",
                    inTrash = root + "/home/.local/share/Trash/files/Docs";
  const struct {
    const char* what;
    std::string away;  // where the picked folder went
    bool newFolderAtPath;
  } cases[] = {
      {"renamed", renamed, false},
      {"moved to the Trash", inTrash, false},
      {"renamed, a new folder made at its path", renamed, true},
      {"deleted, a new folder made at its path", "", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(root + "/away");
    fs::remove_all(root + "/home/.local");
    fs::remove_all(docs);
    fs::create_directories(docs);
    write(docs + "/old.txt", "old");
    tab = std::make_shared<Tab>(fake.platform, false);
    pick(docs);
    if (c.away.empty()) {
      fs::remove_all(docs);
    } else {
      fs::create_directories(fs::path(c.away).parent_path());
      fs::rename(docs, c.away);
    }
    if (c.newFolderAtPath) fs::create_directory(docs);
    const std::string away = c.away.empty() ? docs : c.away;
    EXPECT_EQ(saveInto(docs, "new.txt"), R"([""])") << c.what;
    EXPECT_EQ(call(R"(["makeFolder", [)" + quoted(docs) + R"(, "made"]])"), "[false]") << c.what;
    EXPECT_EQ(call(R"(["listFolder", [)" + quoted(docs) + "]]"), R"(["[]"])") << c.what;
    EXPECT_EQ(call(R"(["readFile", [)" + quoted(docs + "/old.txt") + ", 0, 10]]"), R"([""])")
        << c.what;
    for (const std::string& place : {docs, away}) {
      EXPECT_FALSE(fs::exists(place + "/new.txt")) << c.what << ": written in " << place;
      EXPECT_FALSE(fs::exists(place + "/made")) << c.what << ": made in " << place;
    }
    if (!c.away.empty()) {
      EXPECT_TRUE(fs::exists(away + "/old.txt")) << c.what;
    }
  }
}

TEST_F(PickedIdentityTest, APickedFolderNeverKeepsItsFileSystemMounted) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const struct {
    const char* what;
    bool streamOpen;
    int flags;
  } cases[] = {
      {"saved, then unmounted", false, 0},
      {"a save still open, then unmounted lazily", true, MNT_DETACH},
  };
  for (const auto& c : cases) {
    const int failed = inPrivateMounts([&] {
      if (!mountTmpfs(docs)) return 1;
      pick(docs);
      const std::string first = saveInto(docs, "first.txt");
      if (first.size() < 6) return 2;
      if (!c.streamOpen) endSave(first);
      // Busy only while a stream holds its own file open.
      if (umount2(docs.c_str(), c.flags) != 0) return 3;
      if (saveInto(docs, "after.txt") != R"([""])") return 4;
      if (call(R"(["listFolder", [)" + quoted(docs) + "]]") != R"(["[]"])") return 5;
      if (fs::exists(docs + "/after.txt") || fs::exists(docs + "/first.txt")) return 6;
      return 0;
    });
    EXPECT_EQ(failed, 0) << c.what;
  }
}

// GLib refuses to trash on tmpfs (a system-internal file system) away from the home folder's
// file system; a refusal leaves no Trash folder anywhere, and neither does a mount's top.
TEST_F(PickedIdentityTest, NoTrashWhereGLibRefusesAndNothingLeftBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const std::string tmpfs = root + "/tmpfs", bound = root + "/bound";
  fs::create_directories(tmpfs);
  fs::create_directories(bound);
  const int failed = inPrivateMounts([&] {
    if (!mountTmpfs(tmpfs)) return 1;
    fs::create_directories(tmpfs + "/sub");
    write(tmpfs + "/item.txt", "x");
    write(tmpfs + "/sub/item.txt", "x");
    if (mount((tmpfs + "/sub").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) return 2;
    fs::create_directories(docs + "/mounted");
    if (!mountTmpfs(docs + "/mounted")) return 3;
    pick(tmpfs);
    pick(bound);
    pick(docs);
    // A tmpfs picked at its top, and a bind-mounted folder of one.
    if (trashed(tmpfs + "/item.txt") || !fs::exists(tmpfs + "/item.txt")) return 4;
    if (trashed(bound + "/item.txt") || !fs::exists(bound + "/item.txt")) return 5;
    if (hasTrashFolder(tmpfs) || hasTrashFolder(bound) || hasTrashFolder(tmpfs + "/sub")) return 6;
    // A mount's top as the item.
    if (trashed(docs + "/mounted")) return 7;
    if (hasTrashFolder(docs + "/mounted") || fs::exists(trash())) return 8;
    return 0;
  });
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace velto::testing
