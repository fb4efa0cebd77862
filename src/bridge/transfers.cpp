#include <cerrno>
#include <cmath>
#include <filesystem>

#include "bridge/base64.h"
#include "bridge/bridge.h"
#include "bridge/names.h"
#include "bridge/paths.h"
#include "bridge/uuid.h"

namespace velto {

namespace {

constexpr double readLimit = 1048576;

std::string numberedName(const std::string& clean, unsigned long number) {
  if (number == 0) return clean;
  const std::string ext = pathExtension(clean);
  std::string name = withoutPathExtension(clean) + " (" + std::to_string(number) + ")";
  return ext.empty() ? name : name + "." + ext;
}

}  // namespace

std::string Bridge::shownPath(const std::string& path) {
  const std::string home = standardizedPath(system.files.homeDirectory());
  if (home != "/" && (path == home || path.starts_with(home + "/"))) return "~" + path.substr(home.size());
  return path;
}

std::string Bridge::saveBegin(std::string_view name, const std::string& folder) {
  const std::string clean = safe(name);
  for (unsigned long number = 0;; ++number) {
    const std::string candidate = folder + "/" + numberedName(clean, number);
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) continue;
    // Exclusive creation: a file that appeared since the check is never overwritten.
    std::FILE* file = std::fopen(candidate.c_str(), "wbx");
    if (!file) {
      if (errno == EEXIST) continue;
      return "";
    }
    // Writes go straight to the file, so a chunk is on disk when its call returns.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string identifier = newUUID();
    saves.emplace(identifier, SaveStream{{file, &std::fclose}, shownPath(standardizedPath(candidate))});
    return identifier;
  }
}

json::Value Bridge::saveBeginCommand(const Args& a) {
  const std::string_view name = a.s(0);
  return saveBegin(name, folder(name));
}

json::Value Bridge::saveIntoBegin(const Args& a) {
  const std::string_view folderPath = a.s(0);
  if (!inPicked(folderPath)) return std::string();
  return saveBegin(a.s(1), std::string(folderPath));
}

json::Value Bridge::saveAppend(const Args& a) {
  const auto stream = saves.find(std::string(a.s(0)));
  if (stream == saves.end()) return false;
  const auto bytes = base64::decode(a.s(1));
  if (!bytes) return false;
  if (bytes->empty()) return true;
  // A short write (a full disk) keeps what reached the file and tells the page.
  return std::fwrite(bytes->data(), 1, bytes->size(), stream->second.file.get()) == bytes->size();
}

json::Value Bridge::saveEnd(const Args& a) {
  const auto stream = saves.find(std::string(a.s(0)));
  if (stream == saves.end()) return std::string();
  std::string shown = std::move(stream->second.shownPath);
  saves.erase(stream);
  return shown;
}

json::Value Bridge::fileSize(const Args& a) {
  const std::string_view path = a.s(0);
  if (!inPicked(path)) return -1.0;
  const auto size = system.files.itemSize(std::string(path));
  return size ? static_cast<double>(*size) : -1.0;
}

json::Value Bridge::readFile(const Args& a) {
  const std::string_view path = a.s(0);
  if (!inPicked(path)) return std::string();
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(std::string(path).c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return std::string();
  const double requestedOffset = std::max(a.n(1), 0.0);
  const double requestedCount = a.n(2);
  const std::size_t count = requestedCount <= 0 ? 0
                            : requestedCount > readLimit ? static_cast<std::size_t>(readLimit)
                                                         : static_cast<std::size_t>(requestedCount);
  // No file is larger than what a signed 64-bit offset reaches; further offsets read nothing.
  if (count == 0 || !(requestedOffset < 9.2e18)) return std::string();
  if (std::fseek(file.get(), static_cast<long>(std::floor(requestedOffset)), SEEK_SET) != 0) return std::string();
  // Not zero-filled first: the read overwrites what it returns.
  json::Base64Text bytes{std::make_shared_for_overwrite<unsigned char[]>(count), 0};
  bytes.size = std::fread(bytes.data.get(), 1, count, file.get());
  return bytes;
}

}  // namespace velto
