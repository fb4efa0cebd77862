/*
 * Checks that a set of row spans stays sorted, disjoint and merged whether spans come singly or
 * from another set, and that clearing empties it.
 */
#include "platform/linux/x11/row_spans.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velto::native {
namespace {

using Spans = std::vector<std::pair<int, int>>;

TEST(RowSpansTest, KeepsTheFewestSpansInOrder) {
  const struct {
    const char* name;
    // The end is exclusive: {0, 10} and {10, 20} share no row yet join into {0, 20}, while {5, 5}
    // and the reversed {9, 3} add nothing.
    std::vector<RowSpan> added;
    Spans kept;
  } cases[] = {
      {"nothing", {}, {}},
      {"empty spans", {{5, 5}, {9, 3}}, {}},
      {"apart, in any order", {{40, 50}, {0, 10}, {20, 30}}, {{0, 10}, {20, 30}, {40, 50}}},
      {"touching", {{0, 10}, {10, 20}}, {{0, 20}}},
      {"overlapping", {{5, 15}, {0, 10}}, {{0, 15}}},
      {"inside another", {{0, 100}, {20, 30}}, {{0, 100}}},
      {"bridging several", {{0, 10}, {20, 30}, {40, 50}, {60, 70}, {5, 45}}, {{0, 50}, {60, 70}}},
      {"covering all", {{10, 20}, {30, 40}, {0, 100}}, {{0, 100}}},
  };
  for (const auto& test : cases) {
    RowSpans rows;
    for (const RowSpan& span : test.added) rows.add(span);
    Spans kept;
    for (const RowSpan& span : rows.spans()) kept.emplace_back(span.first, span.end);
    EXPECT_EQ(kept, test.kept) << test.name;
    EXPECT_EQ(rows.empty(), test.kept.empty()) << test.name;
  }
}

TEST(RowSpansTest, AddsAnotherSetAndClears) {
  RowSpans rows, other;
  rows.add({0, 10});
  other.add({5, 20});
  other.add({30, 40});
  rows.add(other);
  // {5, 20} widens {0, 10} to {0, 20} and {30, 40} stays apart, so two spans remain; a wrong count
  // must stop the test before the indexing below.
  ASSERT_EQ(rows.spans().size(), 2u);
  EXPECT_EQ(rows.spans()[0].end, 20);
  EXPECT_EQ(rows.spans()[1].first, 30);
  rows.clear();
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace velto::native
