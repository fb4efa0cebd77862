#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/envelope.h"
#include "input/remote_input.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "text/json.h"

namespace velto {

class Tab;

// The result text of a contact lookup's response: the three contact members as a JSON object
// text, or nothing when the response is not a usable branding document.
std::optional<std::string> contactResult(const std::optional<Http::Response>& response);

// The native side of one tab's window.AndroidApp. Main thread only.
class Bridge {
 public:
  Bridge(std::weak_ptr<Tab> app, Platform& platform);

  // The script that defines window.AndroidApp in every page.
  static const std::string_view shim;

  // Decodes one call envelope, runs the command and returns the reply envelope.
  // Never fails: anything that cannot be decoded or run replies "[null]".
  std::string handle(std::string_view text);

  // Whether `path` is, or lies inside, one of the folders the user picked in this tab, as
  // far as it exists, with every symbolic link followed.
  bool inPicked(std::string_view path) const;

  // Every command name the bridge answers.
  static std::vector<std::string_view> commandNames();

  // One entry per command name; a command reads its arguments through the Args it is given.
  using Command = json::Value (Bridge::*)(const Args&);

 private:
  // Device and system commands.
  json::Value platformName(const Args&);
  json::Value version(const Args&);
  json::Value deviceName(const Args&);
  json::Value language(const Args&);
  json::Value deviceCodeCommand(const Args&);
  json::Value machineId(const Args&);
  json::Value keepAwake(const Args&);
  json::Value getClipboard(const Args&);
  json::Value setClipboard(const Args&);
  json::Value open(const Args&);
  json::Value dragWindow(const Args&);
  json::Value askNotifications(const Args&);
  json::Value notifyCommand(const Args&);
  json::Value touchAllowed(const Args&);
  json::Value screenAllowed(const Args&);
  json::Value openTouchSettings(const Args&);
  json::Value openScreenSettings(const Args&);
  json::Value restartCommand(const Args&);
  json::Value newTab(const Args&);
  json::Value exit(const Args&);

  // Document folders.
  json::Value addFolder(const Args&);
  json::Value listFolder(const Args&);
  json::Value makeFolder(const Args&);
  json::Value deleteDoc(const Args&);
  json::Value renameDoc(const Args&);
  json::Value openFolder(const Args&);
  json::Value revealCommand(const Args&);

  // File transfers.
  json::Value saveBeginCommand(const Args&);
  json::Value saveIntoBegin(const Args&);
  json::Value saveAppend(const Args&);
  json::Value saveEnd(const Args&);
  json::Value fileSize(const Args&);
  json::Value readFile(const Args&);

  // Where a page's path leads: a picked folder and the path below it, which the system
  // keeps inside that folder when it is used. For an item itself (to trash or rename) a link
  // in last place is the item; otherwise what it points to.
  struct Place {
    HeldFolder* folder;
    std::string relative;
  };
  enum class Naming { target, item };
  std::optional<Place> locate(std::string_view path, Naming naming = Naming::target) const;
  std::string downloads();
  std::string sub(std::string_view name);
  std::string folder(std::string_view name);
  std::vector<std::string> roots() const;
  bool isPickedFolder(const Place& place) const;
  std::string list(std::string_view path) const;
  void reveal(std::string_view path);
  std::string saveBegin(std::string_view name, HeldFolder& folder, const std::string& relative,
                        const std::string& shownFolder);
  std::string shownPath(const std::string& path);

  // Screen sharing.
  json::Value startShare(const Args&);
  json::Value stopShare(const Args&);
  json::Value shareSize(const Args&);
  json::Value shareFrameDone(const Args&);
  json::Value remoteInput(const Args&);

  // Protected values and the contact lookup.
  json::Value protect(const Args&);
  json::Value unprotect(const Args&);
  json::Value fetchContactCommand(const Args&);
  std::optional<std::vector<unsigned char>> key();
  std::string lock(std::string_view text);
  std::string unlock(std::string_view text);
  void fetchContact(std::string_view base);

  std::string deviceCode();
  void notify(std::string_view title, std::string_view body);
  void settings(std::string_view anchor);
  void restart();


  friend struct CommandTable;

  std::weak_ptr<Tab> app;
  Platform& system;
  Defaults& store;
  // Open save streams by identifier; closing the file keeps what was written.
  struct SaveStream {
    std::unique_ptr<WritableFile> file;
    std::string shownPath;
  };
  std::unordered_map<std::string, SaveStream> saves;
  // Where chunks are decoded, as large as the largest so far.
  std::vector<unsigned char> chunkBuffer;
  // The folders the user picked in this tab, in order, duplicates kept: the standardised
  // path the page knows each by, and the folder itself, held open (nothing if it could not be).
  struct PickedFolder {
    std::string path;
    std::unique_ptr<HeldFolder> held;
  };
  std::vector<PickedFolder> picked;
  // The keep-awake activity's token while keep-awake is on.
  std::optional<std::uint64_t> awake;
  CallDecoder decoder;

 public:
  // The tab's display share.
  Screen screen;
  // The remote viewer's control of this computer while the share runs.
  RemoteInput input;
};

}  // namespace velto
