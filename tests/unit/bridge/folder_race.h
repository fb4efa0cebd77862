#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fake_platform.h"
#include "tab/tab.h"

namespace velto::testing {

// A picked folder under attack: another thread keeps exchanging its folder "swap" for a
// link to a folder outside, so that any command that checks a path and then uses it again
// can be led outside between the two. Both sides hold the same names: "target.txt" (whose
// content tells which side was read), "victim" (which commands try to trash or rename).
// Or, the other attack, it keeps exchanging "swap" with a real folder outside, so that the
// folder a command opened can be outside when it acts.
class FolderRace {
 public:
  enum class Attack { link, folder };
  explicit FolderRace(Attack attack = Attack::link);
  ~FolderRace();
  FolderRace(const FolderRace&) = delete;
  FolderRace& operator=(const FolderRace&) = delete;

  struct Tally {
    long calls = 0;
    long succeeded = 0;  // calls that did reach something inside
    // Calls that read, made, moved or changed anything outside; against the folder attack,
    // where what is inside changes sides, Trash entries that name a place outside.
    long escapes = 0;
  };
  enum class Command {
    readFile,
    fileSize,
    listFolder,
    saveIntoBegin,
    makeFolder,
    deleteDoc,
    renameDoc
  };
  static constexpr Command commands[] = {
      Command::readFile,   Command::fileSize,  Command::listFolder, Command::saveIntoBegin,
      Command::makeFolder, Command::deleteDoc, Command::renameDoc};
  static const char* name(Command command);

  // Runs the command again and again for `duration` while the folder is swapped.
  Tally run(Command command, std::chrono::milliseconds duration);
  // How many times the folder was exchanged so far.
  long swaps() const { return exchanges.load(); }

 private:
  bool once(Command command, Tally& tally);
  std::string call(const std::string& envelope) { return tab->bridge().handle(envelope); }
  bool outsideChanged();
  bool trashedFromOutside();
  void restoreOutside();
  void restoreInside();

  Attack attack;
  std::string root, picked, outside, elsewhere;
  int inside = -1;
  int away = -1;  // the real folder outside, against the folder attack
  fakes::FakePlatform fake;
  std::shared_ptr<Tab> tab;
  std::atomic<bool> stopping{false};
  std::atomic<long> exchanges{0};
  std::thread swapper;
};

}  // namespace velto::testing
