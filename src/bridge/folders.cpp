/*
 * Lets the page work with folders the user picked, and sorts the application's own files into
 * folders under Downloads. Picked folders arrive late: addFolder only queues a panel, whose
 * callback fills the picked list and then notifies the page. Listing, making, trashing and
 * renaming first put the page's path through inPicked, which compares paths with their links
 * resolved. Failures reach the page as false or an empty list, not as an error text.
 */
#include <filesystem>

#include "bridge/bridge.h"
#include "bridge/names.h"
#include "bridge/paths.h"
#include "tab/tab.h"

namespace velto {

namespace {

constexpr std::size_t listLimit = 2000;
constexpr std::string_view applicationFolder = "Tumo Velto";

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Creation errors are left to the step that uses the folder.
void createFolders(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

// The output starts as "[", so a size above 1 means an entry is already there and a comma is due.
// A three-byte file gives {"n":"a.txt","d":false,"s":3,"u":"/x/a.txt"}.
void appendEntry(std::string& out, std::string_view name, bool directory,
                 std::optional<std::uint64_t> size, std::string_view path) {
  if (out.size() > 1) out += ',';
  out += "{\"n\":";
  json::appendString(out, name);
  out += directory ? ",\"d\":true" : ",\"d\":false";
  if (size) out += ",\"s\":" + std::to_string(*size);
  out += ",\"u\":";
  json::appendString(out, path);
  out += '}';
}

}  // namespace

std::string Bridge::downloads() {
  const std::string path = standardizedPath(system.files.downloadsDirectory() + "/" +
                                            std::string(applicationFolder));
  createFolders(path);
  return path;
}

std::string Bridge::sub(std::string_view name) {
  if (name.empty()) return downloads();
  const std::string path = downloads() + "/" + std::string(name);
  createFolders(path);
  return path;
}

// The extension is compared in lower case but the prefix is not: "Velto-1.JPG" goes to
// Screenshots, while "velto-1.jpg" stays in the application folder.
std::string Bridge::folder(std::string_view name) {
  const std::string ext = lowered(pathExtension(lastComponent(name)));
  if (ext == "mp4" || ext == "webm") return sub("Recordings");
  if (name.starts_with("Velto-") && ext == "jpg") return sub("Screenshots");
  return downloads();
}

std::vector<std::string> Bridge::roots() const { return picked; }

// Both sides are resolved, so a link inside a picked folder that leads elsewhere does not count as
// inside. A picked folder that no longer resolves is skipped.
bool Bridge::inPicked(std::string_view path) const {
  if (path.empty()) return false;
  const auto target = resolvedPath(path);
  if (!target) return false;
  for (const auto& folder : picked) {
    const auto root = resolvedPath(folder);
    if (!root) continue;
    if (*target == *root) return true;
    // The added slash keeps "/a/Docs2" from matching "/a/Docs". The root folder already ends in
    // one, and "//" would match nothing.
    if (target->starts_with(*root == "/" ? *root : *root + "/")) return true;
  }
  return false;
}

// True also for a link or another spelling that resolves to a picked folder.
bool Bridge::isPickedFolder(std::string_view path) const {
  const auto target = resolvedPath(path);
  for (const auto& folder : picked)
    if (target && resolvedPath(folder) == target) return true;
  return false;
}

json::Value Bridge::addFolder(const Args&) {
  // The tab may close before the task runs or while the panel is up, so both hold it weakly and
  // lock it again before use.
  system.mainQueue.post([weak = app] {
    const auto tab = weak.lock();
    if (!tab || !tab->window) return;
    OpenPanelOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    tab->window->beginOpenPanel(options, [weak](std::optional<std::vector<std::string>> chosen) {
      const auto owner = weak.lock();
      if (!chosen || !owner) return;
      Bridge& bridge = owner->bridge();
      for (const auto& path : *chosen) bridge.picked.push_back(standardizedPath(path));
      owner->js("window.onFolderPicked && onFolderPicked()");
    });
  });
  return std::monostate();
}

std::string Bridge::list(std::string_view path) const {
  std::string out = "[";
  // The empty path stands for the top level, where the picked folders themselves are the entries,
  // without sizes.
  if (path.empty()) {
    for (const auto& root : roots()) appendEntry(out, lastComponent(root), true, std::nullopt, root);
    return out + "]";
  }
  if (!inPicked(path)) return "[]";
  const std::string folderPath = standardizedPath(path);
  std::error_code error;
  std::filesystem::directory_iterator entries(std::string(path), error);
  if (error) return "[]";
  std::size_t kept = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // Names that are not UTF-8 cannot travel to the page, nor come back as a path.
    if (name.starts_with('.') || !json::isUTF8(name)) continue;
    // Hidden and non-UTF-8 names are skipped before counting, so up to 2000 listed entries are
    // kept and the next one ends the loop.
    if (kept++ == listLimit) break;
    std::error_code statusError;
    // The link itself is examined, not its target, so a link to a folder is listed with "d":false
    // and a size of 0.
    const auto status = entry.symlink_status(statusError);
    const bool directory = !statusError && std::filesystem::is_directory(status);
    std::uint64_t size = 0;
    if (!statusError && std::filesystem::is_regular_file(status)) {
      std::error_code sizeError;
      const auto bytes = entry.file_size(sizeError);
      if (!sizeError) size = bytes;
    }
    appendEntry(out, name, directory, size, folderPath == "/" ? "/" + name : folderPath + "/" + name);
  }
  return out + "]";
}

json::Value Bridge::listFolder(const Args& a) { return list(a.s(0)); }

json::Value Bridge::makeFolder(const Args& a) {
  const std::string_view parent = a.s(0);
  if (!inPicked(parent)) return false;
  std::error_code error;
  // An existing folder of that name gives no error but was not created, so the reply is false then
  // too.
  return std::filesystem::create_directory(std::string(parent) + "/" + safe(a.s(1)), error) && !error;
}

json::Value Bridge::deleteDoc(const Args& a) {
  const std::string_view path = a.s(0);
  // A picked folder counts as inside itself, so it needs its own check to be refused. A link whose
  // target lies outside is refused by the first.
  if (!inPicked(path) || isPickedFolder(path)) return false;
  return system.files.trashItem(std::string(path));
}

json::Value Bridge::renameDoc(const Args& a) {
  const std::string_view path = a.s(0);
  if (!inPicked(path) || isPickedFolder(path)) return false;
  // The folder the item really is in, so the new name cannot land anywhere else; the item
  // itself is not followed, so a link is renamed where it stands.
  std::string_view item = path;
  while (item.size() > 1 && item.ends_with('/')) item.remove_suffix(1);
  const auto folder = resolvedPath(parentPath(item));
  if (!folder) return false;
  return system.files.moveItem(std::string(path), *folder + "/" + safe(a.s(1)));
}

json::Value Bridge::openFolder(const Args& a) {
  const std::string_view name = a.s(0);
  // Only the two known names reach sub as given; any other text opens the application folder.
  system.files.openFolder(name == "Screenshots" || name == "Recordings" ? sub(name) : sub(""));
  return std::monostate();
}

void Bridge::reveal(std::string_view path) {
  std::string expanded(path);
  if (expanded == "~" || expanded.starts_with("~/")) expanded = system.files.homeDirectory() + expanded.substr(1);
  const auto target = resolvedPath(expanded);
  const auto root = resolvedPath(downloads());
  std::error_code error;
  // The slash leaves out the application folder itself: only something existing below it is
  // selected, and any other path is silently ignored.
  if (target && root && target->starts_with(*root + "/") && std::filesystem::exists(*target, error))
    system.files.selectInFileManager(*target);
}

json::Value Bridge::revealCommand(const Args& a) {
  reveal(a.s(0));
  return std::monostate();
}

}  // namespace velto
