#include "folder_race.h"

#include <gtest/gtest.h>

namespace velto::testing {
namespace {

// While another process keeps swapping a folder inside the picked one for a link out of it,
// no command ever reaches outside; the calls that land inside still work.
TEST(FolderRaceTest, SwappingAFolderForALinkNeverLeadsOutside) {
  FolderRace race;
  for (const auto command : FolderRace::commands) {
    const auto tally = race.run(command, std::chrono::milliseconds(400));
    EXPECT_EQ(tally.escapes, 0) << FolderRace::name(command) << " in " << tally.calls << " calls";
    EXPECT_GT(tally.succeeded, 0) << FolderRace::name(command) << " in " << tally.calls << " calls";
  }
  EXPECT_GT(race.swaps(), 1000);
}

// While another process keeps exchanging a folder inside the picked one with a real folder
// outside, nothing is trashed with a place outside as its origin; the other commands still
// work. A move to the Trash is refused unless its folder stays in one place from start to
// end, which under this attack it seldom does, so it may well succeed never.
TEST(FolderRaceTest, ExchangingAFolderWithOneOutsideNeverTrashesFromOutside) {
  FolderRace race(FolderRace::Attack::folder);
  for (const auto command : FolderRace::commands) {
    const auto tally = race.run(command, std::chrono::milliseconds(300));
    EXPECT_EQ(tally.escapes, 0) << FolderRace::name(command) << " in " << tally.calls << " calls";
    if (command == FolderRace::Command::deleteDoc) continue;
    EXPECT_GT(tally.succeeded, 0) << FolderRace::name(command) << " in " << tally.calls << " calls";
  }
  EXPECT_GT(race.swaps(), 1000);
}

}  // namespace
}  // namespace velto::testing
