// The Trash where GLib puts it: the same item trashed by the bridge and, as a twin beside it,
// by GLib itself lands in the same Trash folder, or both refuse. The mounts are made in a
// private mount namespace (an ext4 image on a loop device, a tmpfs), so nothing of the
// machine is touched.
#include <gio/gio.h>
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

class TrashPlacementTest : public DocumentsTest {
 protected:
  static constexpr int noLoopDevice = 99;
  // Where GLib's own trashing put `path`: the Trash folder holding it, "" when GLib refused.
  std::string trashedByGLib(const std::string& path, const std::vector<std::string>& bins) {
    GFile* file = g_file_new_for_path(path.c_str());
    const bool trashed = g_file_trash(file, nullptr, nullptr);
    g_object_unref(file);
    if (!trashed) return "";
    for (const auto& bin : bins)
      if (fs::exists(bin + "/files/" + fs::path(path).filename().string())) return bin;
    return "elsewhere";
  }
  std::string trashedByBridge(const std::string& path, const std::vector<std::string>& bins) {
    if (call(R"(["deleteDoc", [)" + quoted(path) + "]]") != "[true]") return "";
    for (const auto& bin : bins)
      if (fs::exists(bin + "/files/" + fs::path(path).filename().string())) return bin;
    return "elsewhere";
  }
};

TEST_F(TrashPlacementTest, TheBridgeTrashesWhereGLibDoes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const std::string disk = root + "/disk", image = root + "/disk.img", memory = root + "/memory";
  fs::create_directories(disk);
  fs::create_directories(memory);
  ASSERT_EQ(
      std::system(("truncate -s 16M '" + image + "' && mkfs.ext4 -q '" + image + "'").c_str()), 0);
  const std::string uid = std::to_string(geteuid());
  const std::string diskBin = disk + "/.Trash-" + uid;
  const int failed = inPrivateMounts([&] {
    // GLib reads these once, at its first use: this child's.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("GIO_USE_VFS", "local", 1);
    if (std::system(("mount -o loop '" + image + "' '" + disk + "'").c_str()) != 0)
      return noLoopDevice;
    if (mount("velto-test", memory.c_str(), "tmpfs", 0, "size=4m") != 0) return 2;
    for (const std::string& folder : {disk + "/pick", memory + "/pick", docs}) {
      fs::create_directories(folder);
      for (const char* name : {"/ours.txt", "/glibs.txt"}) write(folder + name, "x");
    }
    const std::vector<std::string> bins = {trash(), diskBin};
    const struct {
      std::string folder;
      std::string bin;  // "" when both refuse
    } cases[] = {
        {docs, trash()},            // the home folder's file system: the home Trash
        {disk + "/pick", diskBin},  // another file system: its own, at its top
        {memory + "/pick", ""},     // tmpfs away from home: none
    };
    int step = 10;
    for (const auto& c : cases) {
      pick(c.folder);
      if (trashedByGLib(c.folder + "/glibs.txt", bins) != c.bin) return step;
      if (trashedByBridge(c.folder + "/ours.txt", bins) != c.bin) return step + 1;
      for (const auto& bin : bins) fs::remove_all(bin + "/files");
      step += 10;
    }
    // Neither leaves a Trash folder on the tmpfs.
    if (fs::exists(memory + "/.Trash-" + uid)) return 50;
    // Picked at the top of its file system, with no Trash there yet: none is made inside it.
    fs::remove_all(diskBin);
    write(disk + "/top.txt", "x");
    pick(disk);
    if (trashedByBridge(disk + "/top.txt", bins) != "" || fs::exists(diskBin)) return 60;
    // One that exists (GLib made it) takes the item.
    write(disk + "/glib-top.txt", "x");
    if (trashedByGLib(disk + "/glib-top.txt", bins) != diskBin) return 61;
    if (trashedByBridge(disk + "/top.txt", bins) != diskBin) return 62;
    return umount(disk.c_str()) == 0 ? 0 : 70;
  });
  if (failed == noLoopDevice) GTEST_SKIP() << "no loop device to mount the image with";
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace velto::testing
