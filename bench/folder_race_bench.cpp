// The folder-swapping attacks, longer than the test runs them: for each document command, how
// many calls were made while another thread kept exchanging a folder inside the picked one
// for a link out of it (then: with a real folder outside), how many reached the inside, and
// how many reached outside (against the real folder: Trash entries naming a place outside).
//   velto_bench_folder_race [SECONDS per command, default 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "folder_race.h"

int main(int argc, char** argv) {
  using namespace velto::testing;
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  long escapes = 0;
  for (const auto attack : {FolderRace::Attack::link, FolderRace::Attack::folder}) {
    FolderRace race(attack);
    std::printf("%s\n%-14s %10s %10s %8s\n",
                attack == FolderRace::Attack::link ? "swapped for a link out"
                                                   : "exchanged with a real folder outside",
                "command", "calls", "inside", "outside");
    for (const auto command : FolderRace::commands) {
      const auto tally = race.run(command, std::chrono::seconds(seconds));
      std::printf("%-14s %10ld %10ld %8ld\n", FolderRace::name(command), tally.calls,
                  tally.succeeded, tally.escapes);
      escapes += tally.escapes;
    }
    std::printf("folder exchanges: %ld\n", race.swaps());
  }
  return escapes == 0 ? 0 : 1;
}
