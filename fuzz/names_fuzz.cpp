// `safe` always gives one harmless component; `inPicked` agrees with a containment check
// that resolves links itself, one component at a time, on a real tree with links in it.
// Every byte of the input is kept, NULs included.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bridge/names.h"
#include "fake_platform.h"
#include "tab/tab.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

// Follows links by hand, component by component, as far as the path exists; the part
// after the first missing component is only tidied, since nothing there can be a link.
// Nothing for a path whose links go round in a loop or that the system cannot follow.
std::optional<std::string> resolvedByHand(const std::string& path, int depth = 0) {
  std::vector<std::string> parts;
  bool exists = true;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    std::string candidate;
    for (const auto& p : parts) candidate += "/" + p;
    candidate += "/" + part;
    if (!exists) {
      parts.push_back(part);
      continue;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(candidate.c_str(), target, sizeof target - 1);
    const int error = errno;
    if (length < 0 && (error == ENAMETOOLONG || error == ELOOP || error == EACCES))
      return std::nullopt;
    if (length > 0) {
      if (depth >= 40) return std::nullopt;
      target[length] = '\0';
      std::string rest = path.substr(std::min(start, path.size()));
      const std::string base = target[0] == '/'
                                   ? std::string(target)
                                   : fs::path(candidate).parent_path().string() + "/" + target;
      return resolvedByHand(base + (rest.empty() ? "" : "/" + rest), depth + 1);
    }
    if (length < 0 && (error == ENOENT || error == ENOTDIR)) exists = false;
    parts.push_back(part);
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The same walk as the kernel's below a held folder: it starts at the folder and fails as
// soon as it would leave it, by "..", by an absolute link, or by a relative link that climbs
// out, even to come back later. The part after the first missing component cannot lead out.
bool staysBeneath(const std::string& root, std::string relative, int depth = 0) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      continue;
    }
    std::string candidate = root;
    for (const auto& p : parts) candidate += "/" + p;
    candidate += "/" + part;
    char target[PATH_MAX];
    const ssize_t length = readlink(candidate.c_str(), target, sizeof target - 1);
    const int error = errno;
    if (length > 0) {
      if (depth >= 40 || target[0] == '/') return false;
      std::string spliced;
      for (const auto& p : parts) spliced += p + "/";
      spliced += std::string(target, static_cast<std::size_t>(length));
      if (start < relative.size()) spliced += "/" + relative.substr(start);
      return staysBeneath(root, spliced, depth + 1);
    }
    if (length < 0 && (error == ENOENT || error == ENOTDIR)) {
      // A file in the way of further components fails as the system would.
      return error == ENOENT;
    }
    if (length < 0 && error != EINVAL) return false;
    parts.push_back(part);
  }
  return true;
}

// What the system does with a path below the folder: empty and "." components dropped, no
// path of PATH_MAX bytes or more (however little of it exists), then the walk from the folder.
bool usableBeneath(const std::string& root, const std::string& relative) {
  std::string tidied;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (!part.empty() && part != ".") tidied += (tidied.empty() ? "" : "/") + part;
  }
  return tidied.size() < PATH_MAX && staysBeneath(root, tidied);
}

// Written below the folder without "..", the path is walked from the folder itself;
// otherwise from where it really leads, if that is inside.
bool expectedInside(const std::string& root, const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  if (path.starts_with(root + "/") && path.find("/../", root.size()) == std::string::npos &&
      !path.ends_with("/.."))
    return usableBeneath(root, path.substr(root.size() + 1));
  const auto target = resolvedByHand(path);
  if (!target) return false;
  if (*target == root) return true;
  return target->starts_with(root + "/") && usableBeneath(root, target->substr(root.size() + 1));
}

struct Tree {
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "velto-names-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = fs::canonical(pattern).string();
    fs::create_directories(root + "/Docs/in/deeper");
    fs::create_directories(root + "/Docs2");
    fs::create_directories(root + "/Other");
    fs::create_directory_symlink(root + "/Other", root + "/Docs/out");
    fs::create_directory_symlink("../Docs/in", root + "/Other/back");
    fs::create_directory_symlink(root + "/Docs", root + "/alias");
    fs::create_symlink("loop", root + "/Docs/loop");
    tab = std::make_shared<Tab>(fake.platform, false);
    tab->bridge().handle(R"(["addFolder", []])");
    fake.mainQueue.runPending();
    auto& panels = static_cast<fakes::FakeWindow&>(*tab->window).panels;
    panels.back().done(std::vector<std::string>{root + "/Docs"});
    fake.mainQueue.runPending();
  }
  ~Tree() { fs::remove_all(root); }
  std::string root;
  fakes::FakePlatform fake;
  std::shared_ptr<Tab> tab;
};

void checkName(std::string_view input) {
  const std::string name = safe(input);
  if (name.empty() || name == "." || name == ".." || name.size() > 255) std::abort();
  if (name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkName(input);
  const std::string path = tree.root + "/" + std::string(input);
  const bool inside = tree.tab->bridge().documents.inPicked(path);
  if (inside != expectedInside(tree.root + "/Docs", path)) std::abort();
  return 0;
}
