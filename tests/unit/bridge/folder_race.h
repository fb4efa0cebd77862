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
class FolderRace {
 public:
  FolderRace();
  ~FolderRace();
  FolderRace(const FolderRace&) = delete;
  FolderRace& operator=(const FolderRace&) = delete;

  struct Tally {
    long calls = 0;
    long succeeded = 0;  // calls that did reach something inside
    long escapes = 0;    // calls that read, made, moved or changed anything outside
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
  void restoreOutside();
  void restoreInside();

  std::string root, picked, outside;
  int inside = -1;
  fakes::FakePlatform fake;
  std::shared_ptr<Tab> tab;
  std::atomic<bool> stopping{false};
  std::atomic<long> exchanges{0};
  std::thread swapper;
};

}  // namespace velto::testing
