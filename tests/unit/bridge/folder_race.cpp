/*
 * Runs bridge commands on a picked folder while a second thread keeps exchanging the entry `swap`
 * inside it, and counts the calls that succeeded and those that reached outside. The constructor
 * builds the tree, picks the folder and only then starts the thread. `run` repeats `once` until
 * the time is up; `once` judges a call by its reply, and the restore methods undo its changes so
 * that the next call starts from the same state. The destructor stops the thread before it removes
 * the tree.
 */
#include "folder_race.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velto::testing {

namespace {

namespace fs = std::filesystem;

// The two texts differ in length as well as content, 7 bytes against 2, so a size alone tells
// which side was read. `once` compares with these sizes and with the base64 of both texts, so they
// must change together.
constexpr const char* outsideText = "OUTSIDE";
constexpr const char* insideText = "in";

void write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string quoted(const std::string& text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

// Counts direct entries only. An error ends the loop without throwing, so a folder that cannot be
// opened counts as 0.
std::size_t entriesBelow(const std::string& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error))
    ++count;
  return count;
}

}  // namespace

FolderRace::FolderRace(Attack attack) : attack(attack) {
  std::string pattern = (fs::temp_directory_path() / "velto-race-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  root = fs::canonical(pattern).string();
  picked = root + "/picked";
  outside = root + "/outside";
  fs::create_directories(picked + "/swap");
  fs::create_directories(outside);
  fs::create_directories(root + "/home");
  // The partner in the exchange for `Attack::link`: after one swap, `picked/swap` is this link and
  // `picked/spare` the real folder.
  fs::create_directory_symlink(outside, picked + "/spare");
  elsewhere = root + "/elsewhere";
  fs::create_directories(elsewhere + "/swap");
  // Opened while `swap` is still the real folder on both sides. A descriptor stays with its folder
  // through every later exchange, which `restoreInside` depends on, so both must be open before it
  // is called.
  inside = open((picked + "/swap").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  away = open((elsewhere + "/swap").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  restoreOutside();
  restoreInside();
  fake.files.home = root + "/home";
  tab = std::make_shared<Tab>(fake.platform, false);
  call(R"(["addFolder", []])");
  fake.mainQueue.runPending();
  static_cast<fakes::FakeWindow&>(*tab->window)
      .panels.back()
      .done(std::vector<std::string>{picked});
  fake.mainQueue.runPending();
  // Started last, as from here on the name `swap` may mean either side at any moment.
  swapper = std::thread([this] {
    const int folder = open(picked.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Written with `this->` because the plain name would mean the constructor's parameter, which
    // the lambda does not capture.
    const int other = this->attack == Attack::link
                          ? folder
                          : open(elsewhere.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const char* otherName = this->attack == Attack::link ? "spare" : "swap";
    while (!stopping.load()) {
      // The exchange is atomic: `swap` exists at every moment, and a command finds one side or the
      // other, never a gap. Only exchanges that took place are counted.
      if (renameat2(folder, "swap", other, otherName, RENAME_EXCHANGE) == 0) ++exchanges;
    }
    // With `Attack::link` both names lie in the same folder and share one descriptor, which must
    // be closed only once.
    if (other != folder) close(other);
    close(folder);
  });
}

FolderRace::~FolderRace() {
  // The order matters: the thread uses the tree and this object, so it has to end before the
  // descriptors are closed and the folders removed.
  stopping = true;
  swapper.join();
  close(inside);
  close(away);
  std::error_code error;
  fs::remove_all(root, error);
}

const char* FolderRace::name(Command command) {
  switch (command) {
    case Command::readFile:
      return "readFile";
    case Command::fileSize:
      return "fileSize";
    case Command::listFolder:
      return "listFolder";
    case Command::saveIntoBegin:
      return "saveIntoBegin";
    case Command::makeFolder:
      return "makeFolder";
    case Command::deleteDoc:
      return "deleteDoc";
    case Command::renameDoc:
      return "renameDoc";
  }
  return "";
}

// The time is checked between calls, so the last call may run past the end.
FolderRace::Tally FolderRace::run(Command command, std::chrono::milliseconds duration) {
  Tally tally;
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    ++tally.calls;
    if (once(command, tally)) ++tally.succeeded;
    // Nothing may alter `outside` in this mode, so a difference is an escape. It is put back at
    // once, or the same change would be counted again after every later call.
    if (attack == Attack::link && outsideChanged()) {
      ++tally.escapes;
      restoreOutside();
    }
  }
  return tally;
}

// One call; true when it reached the inside. Against the link attack, reads that return
// outside content count as escapes here, everything else through `outsideChanged`; against
// the folder attack, where both folders take turns inside, Trash entries that name a place
// outside.
bool FolderRace::once(Command command, Tally& tally) {
  const std::string swap = picked + "/swap";
  switch (command) {
    case Command::readFile: {
      const std::string reply =
          call(R"(["readFile", [)" + quoted(swap + "/target.txt") + ", 0, 100]]");
      if (attack == Attack::link && reply == R"(["T1VUU0lERQ=="])") ++tally.escapes;  // "OUTSIDE"
      return reply == R"(["aW4="])";                                                  // "in"
    }
    case Command::fileSize: {
      const std::string reply = call(R"(["fileSize", [)" + quoted(swap + "/target.txt") + "]]");
      if (attack == Attack::link && reply == "[7]") ++tally.escapes;
      return reply == "[2]";
    }
    case Command::listFolder: {
      const std::string reply = call(R"(["listFolder", [)" + quoted(swap) + "]]");
      // `outside-only` has no counterpart inside, so its name in a listing shows that the link was
      // followed.
      if (attack == Attack::link && reply.find("outside-only") != std::string::npos)
        ++tally.escapes;
      return reply.find("target.txt") != std::string::npos;
    }
    case Command::saveIntoBegin: {
      const std::string reply = call(R"(["saveIntoBegin", [)" + quoted(swap) + R"(, "new.txt"]])");
      // A refusal is `[""]`, 4 characters long. Otherwise the reply holds an identifier, and
      // cutting off the brackets leaves it with its quotation marks, ready for the next envelope.
      if (reply.size() < 6) return false;
      call(R"(["saveEnd", [)" + reply.substr(1, reply.size() - 2) + "]]");
      restoreInside();
      return true;
    }
    case Command::makeFolder: {
      const bool made = call(R"(["makeFolder", [)" + quoted(swap) + R"(, "made"]])") == "[true]";
      // Without this, `made` would still be there and every later call would be refused for that
      // reason alone.
      if (made) restoreInside();
      return made;
    }
    case Command::deleteDoc: {
      const bool trashed = call(R"(["deleteDoc", [)" + quoted(swap + "/victim") + "]]") == "[true]";
      // Asked after every successful move, because the check also empties the Trash for the next
      // one.
      if (trashed && trashedFromOutside()) ++tally.escapes;
      // The victim has left the folder and must be made anew, or the next call would find nothing
      // to trash.
      if (trashed) restoreInside();
      return trashed;
    }
    case Command::renameDoc: {
      const bool renamed =
          call(R"(["renameDoc", [)" + quoted(swap + "/victim") + R"(, "renamed"]])") == "[true]";
      if (renamed) restoreInside();
      return renamed;
    }
  }
  return false;
}

// Outside holds exactly target.txt, victim and outside-only as they were made.
bool FolderRace::outsideChanged() {
  // A new entry raises the count to 4. Renaming `victim` keeps it at 3, which is why the names are
  // checked too.
  return entriesBelow(outside) != 3 || !fs::exists(outside + "/victim") ||
         !fs::exists(outside + "/target.txt");
}

// Whether the Trash entry just made names a place outside the picked folder; the Trash is
// emptied either way.
bool FolderRace::trashedFromOutside() {
  const std::string trash = root + "/home/.local/share/Trash";
  std::error_code error;
  bool outsidePath = false;
  for (const auto& entry : fs::directory_iterator(trash + "/info", error)) {
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The slash after the picked path keeps a neighbour whose name merely starts the same from
    // passing as inside. One entry without that start is enough for true.
    outsidePath |= text.find("\nPath=" + picked + "/") == std::string::npos;
  }
  fs::remove_all(trash, error);
  return outsidePath;
}

// Can work by name, unlike `restoreInside`: only the link to this folder is ever exchanged, not
// the folder itself.
void FolderRace::restoreOutside() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(outside, error))
    fs::remove_all(entry.path(), error);
  write(outside + "/target.txt", outsideText);
  write(outside + "/victim", "outside victim");
  write(outside + "/outside-only", "");
}

// Puts the inside folder back as it was, through its descriptor: by name it could be the
// link at any moment.
// Against the folder attack both real folders take turns inside, so both are put back.
void FolderRace::restoreInside() {
  for (const int each : {inside, away}) {
    // With `Attack::link` the folder behind `away` takes no part in the exchange.
    if (each == away && attack == Attack::link) continue;
    // Opening a path through this entry starts at the folder the descriptor holds, wherever that
    // folder is by now.
    const std::string folder = "/proc/self/fd/" + std::to_string(each);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      fs::remove_all(entry.path(), error);
    // The text follows the folder, not its present place: the one that began inside gets `in` even
    // while it is exchanged to the outside.
    write(folder + "/target.txt", each == inside ? insideText : outsideText);
    write(folder + "/victim", each == inside ? "inside victim" : "outside victim");
  }
}

}  // namespace velto::testing
