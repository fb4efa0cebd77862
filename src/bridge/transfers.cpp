#include "bridge/transfers.h"

#include <cmath>

#include "bridge/names.h"
#include "text/base64.h"
#include "text/paths.h"
#include "text/uuid.h"

namespace velto {

namespace {

constexpr double readLimit = 1048576;
// Pages send chunks of about a megabyte; a buffer for far larger ones is not kept.
constexpr std::size_t keptChunkBuffer = 4 * 1048576;

std::string numberedName(const std::string& clean, unsigned long number) {
  if (number == 0) return clean;
  const std::string ext = pathExtension(clean);
  std::string name = withoutPathExtension(clean) + " (" + std::to_string(number) + ")";
  return ext.empty() ? name : name + "." + ext;
}

}  // namespace

// Main thread only, like every bridge command.
std::size_t Transfers::StreamSlot::taken = 0;

Transfers::StreamSlot::StreamSlot() {
  ++taken;
}

Transfers::StreamSlot::~StreamSlot() {
  --taken;
}

bool Transfers::StreamSlot::available() {
  return taken < saveStreamsPerProcess;
}

bool Transfers::streamAvailable() const {
  return saves.size() < saveStreamsPerTab && StreamSlot::available();
}

Transfers::Transfers(Documents& documents, Platform& platform)
    : documents(documents), system(platform) {}

std::string Transfers::shownPath(const std::string& path) {
  const std::string home = standardizedPath(system.files.homeDirectory());
  if (home != "/" && (path == home || path.starts_with(home + "/")))
    return "~" + path.substr(home.size());
  return path;
}

std::string Transfers::saveBegin(std::string_view name, HeldFolder& folder,
                                 const std::string& relative, const std::string& shownFolder) {
  if (containsNul(name) || !streamAvailable()) return "";
  const std::string clean = safe(name);
  for (unsigned long number = 0;; ++number) {
    const std::string candidate = numberedName(clean, number);
    // Exclusive creation: a name that is taken, by a file or by a link, is never written through.
    auto created = folder.createFile(relative, candidate);
    if (created.nameTaken) continue;
    if (!created.file) return "";
    const std::string identifier = newUUID();
    saves.emplace(identifier,
                  SaveStream{std::move(created.file),
                             shownPath(standardizedPath(shownFolder + "/" + candidate))});
    return identifier;
  }
}

json::Value Transfers::saveBeginCommand(const Args& a) {
  const std::string_view name = a.s(0);
  if (containsNul(name) || !streamAvailable()) return std::string();
  const std::string destination = documents.folder(name);
  const auto held = system.files.holdFolder(destination);
  if (!held) return std::string();
  return saveBegin(name, *held, "", destination);
}

json::Value Transfers::saveIntoBegin(const Args& a) {
  const auto place = documents.locate(a.s(0));
  if (!place || containsNul(a.s(1))) return std::string();
  return saveBegin(a.s(1), *place->folder, place->relative, std::string(a.s(0)));
}

json::Value Transfers::saveAppend(const Args& a) {
  const auto stream = saves.find(std::string(a.s(0)));
  if (stream == saves.end()) return false;
  // Decoded straight into a buffer kept for the next chunk, and written from there at once.
  const std::string_view chunk = a.s(1);
  const std::size_t room = base64::maxDecodedSize(chunk.size());
  if (chunkBuffer.size() < room) chunkBuffer.resize(room);
  const auto size = base64::decodeInto(chunk, chunkBuffer.data());
  // A short write (a full disk) keeps what reached the file and tells the page.
  const bool written =
      size && (*size == 0 || stream->second.file->write({chunkBuffer.data(), *size}));
  if (chunkBuffer.size() > keptChunkBuffer) chunkBuffer = {};
  return written;
}

json::Value Transfers::saveEnd(const Args& a) {
  const auto stream = saves.find(std::string(a.s(0)));
  if (stream == saves.end()) return std::string();
  std::string shown = std::move(stream->second.shownPath);
  saves.erase(stream);
  return shown;
}

json::Value Transfers::fileSize(const Args& a) {
  const auto place = documents.locate(a.s(0));
  if (!place) return -1.0;
  const auto size = place->folder->fileSize(place->relative);
  return size ? static_cast<double>(*size) : -1.0;
}

json::Value Transfers::readFile(const Args& a) {
  const auto place = documents.locate(a.s(0));
  if (!place) return std::string();
  const double requestedOffset = std::max(a.n(1), 0.0);
  const double requestedCount = a.n(2);
  const std::size_t count = requestedCount <= 0          ? 0
                            : requestedCount > readLimit ? static_cast<std::size_t>(readLimit)
                                                         : static_cast<std::size_t>(requestedCount);
  // No file is larger than what a signed 64-bit offset reaches; further offsets read nothing.
  if (count == 0 || !(requestedOffset < 9.2e18)) return std::string();
  // Not zero-filled first: the read overwrites what it returns.
  json::Base64Text bytes{std::make_shared_for_overwrite<unsigned char[]>(count), 0};
  const auto read =
      place->folder->read(place->relative, static_cast<std::uint64_t>(std::floor(requestedOffset)),
                          {bytes.data.get(), count});
  if (!read || *read == 0) return std::string();
  bytes.size = *read;
  return bytes;
}

}  // namespace velto
