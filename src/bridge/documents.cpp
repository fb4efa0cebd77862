#include "bridge/documents.h"

#include <filesystem>

#include "bridge/bridge.h"
#include "bridge/names.h"
#include "page/page.h"
#include "text/paths.h"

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

Documents::Documents(std::weak_ptr<Page> app, Platform& platform)
    : app(std::move(app)), system(platform) {}

std::string Documents::downloads() {
  const std::string path =
      standardizedPath(system.files.downloadsDirectory() + "/" + std::string(applicationFolder));
  createFolders(path);
  return path;
}

std::string Documents::sub(std::string_view name) {
  if (name.empty()) return downloads();
  const std::string path = downloads() + "/" + std::string(name);
  createFolders(path);
  return path;
}

std::string Documents::folder(std::string_view name) {
  const std::string ext = lowered(pathExtension(lastComponent(name)));
  if (ext == "mp4" || ext == "webm") return sub("Recordings");
  if (name.starts_with("Velto-") && ext == "jpg") return sub("Screenshots");
  return downloads();
}

std::vector<std::string> Documents::roots() const {
  std::vector<std::string> paths;
  for (const auto& folder : picked) paths.push_back(folder.path);
  return paths;
}

// As the page writes it below a picked folder first; written any other way (through a link
// from outside, or climbing with ".."), by where it really leads. Either way the system
// refuses, when the path is used, whatever would leave the folder.
std::optional<Documents::Place> Documents::locate(std::string_view path, Naming naming) const {
  if (path.empty() || containsNul(path)) return std::nullopt;
  for (const auto& folder : picked)
    if (folder.held)
      if (auto relative = relativeBelow(path, folder.path))
        return Place{folder.held.get(), std::move(*relative)};
  const auto target = naming == Naming::item ? resolvedItemPath(path) : resolvedPath(path);
  if (!target) return std::nullopt;
  for (const auto& folder : picked) {
    const auto location = folder.held ? folder.held->location() : std::nullopt;
    if (!location) continue;
    if (auto relative = relativeBelow(*target, *location))
      return Place{folder.held.get(), std::move(*relative)};
  }
  return std::nullopt;
}

bool Documents::inPicked(std::string_view path) const {
  const auto place = locate(path);
  return place && place->folder->reaches(place->relative);
}

bool Documents::isPickedFolder(const Place& place) const {
  const auto target = place.folder->identity(place.relative);
  if (!target) return false;
  for (const auto& folder : picked)
    if (folder.held && folder.held->identity("") == target) return true;
  return false;
}

// One folder panel a tab at a time: asking again while it is up changes nothing.
json::Value Documents::addFolder(const Args&) {
  if (choosing) return std::monostate();
  choosing = true;
  system.mainQueue.post([weak = app, this] {
    const auto tab = weak.lock();
    if (!tab) return;
    OpenPanelOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    // The tab holds this through its bridge, so this lives while the tab does.
    tab->beginOpenPanel(options, [weak, this](std::optional<std::vector<std::string>> chosen) {
      const auto owner = weak.lock();
      if (!owner) return;
      Documents& documents = *this;
      documents.choosing = false;
      if (!chosen) return;
      for (const auto& path : *chosen) {
        const std::string shown = standardizedPath(path);
        documents.picked.push_back({shown, documents.system.files.holdFolder(shown)});
      }
      owner->js("window.onFolderPicked && onFolderPicked()");
    });
  });
  return std::monostate();
}

std::string Documents::list(std::string_view path) const {
  std::string out = "[";
  if (path.empty()) {
    for (const auto& root : roots())
      appendEntry(out, lastComponent(root), true, std::nullopt, root);
    return out + "]";
  }
  const auto place = locate(path);
  if (!place) return "[]";
  // Hidden entries stay hidden; names that are not UTF-8 cannot travel to the page, nor come
  // back as a path.
  const auto shown = [](std::string_view name) {
    return !name.starts_with('.') && json::isUTF8(name);
  };
  const auto entries = place->folder->list(place->relative, shown, listLimit);
  if (!entries) return "[]";
  const std::string folderPath = standardizedPath(path);
  for (const auto& entry : *entries)
    appendEntry(out, entry.name, entry.directory, entry.size,
                folderPath == "/" ? "/" + entry.name : folderPath + "/" + entry.name);
  return out + "]";
}

json::Value Documents::listFolder(const Args& a) {
  return list(a.s(0));
}

json::Value Documents::makeFolder(const Args& a) {
  const auto place = locate(a.s(0));
  if (!place || containsNul(a.s(1))) return false;
  return place->folder->makeFolder(place->relative, safe(a.s(1)));
}

// Both refuse the picked folders themselves, however they are written.
json::Value Documents::deleteDoc(const Args& a) {
  const auto place = locate(a.s(0), Naming::item);
  if (!place || isPickedFolder(*place)) return false;
  const auto [folder, name] = splitLast(place->relative);
  return place->folder->trash(folder, name);
}

// The new name lands in the folder the item really is in; a link is renamed where it stands.
json::Value Documents::renameDoc(const Args& a) {
  const auto place = locate(a.s(0), Naming::item);
  if (!place || containsNul(a.s(1)) || isPickedFolder(*place)) return false;
  const auto [folder, name] = splitLast(place->relative);
  return place->folder->rename(folder, name, safe(a.s(1)));
}

json::Value Documents::openFolder(const Args& a) {
  const std::string_view name = a.s(0);
  if (containsNul(name)) return std::monostate();
  system.files.openFolder(name == "Screenshots" || name == "Recordings" ? sub(name) : sub(""));
  return std::monostate();
}

void Documents::reveal(std::string_view path) {
  if (containsNul(path)) return;
  std::string expanded(path);
  if (expanded == "~" || expanded.starts_with("~/"))
    expanded = system.files.homeDirectory() + expanded.substr(1);
  const auto target = resolvedPath(expanded);
  const auto root = resolvedPath(downloads());
  std::error_code error;
  if (target && root && target->starts_with(*root + "/") && std::filesystem::exists(*target, error))
    system.files.selectInFileManager(*target);
}

json::Value Documents::revealCommand(const Args& a) {
  reveal(a.s(0));
  return std::monostate();
}

}  // namespace velto
