/*
 * Runs the same tests against the fake queue and the GLib one. Each QueueDriver specialisation
 * pairs a queue with its own way to run what was posted, so a test body only posts, drains and
 * compares the order.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.h"
#include "host.h"
#include "platform/linux/glib/glib_main_queue.h"

namespace velto::testing {
namespace {

// What the core relies on from any main queue, checked against the fake and the real one.
template <typename Queue>
struct QueueDriver;

template <>
struct QueueDriver<fakes::FakeMainQueue> {
  fakes::FakeMainQueue queue;
  void drain() { queue.runPending(); }
};

template <>
struct QueueDriver<native::GLibMainQueue> {
  // `queue` is already constructed when this body runs; the platform call precedes only the first
  // post.
  QueueDriver() { linuxPlatform(); }
  native::GLibMainQueue queue;
  // Waits a fixed time, so a task still pending afterwards is missing from the comparison.
  void drain() { spinFor(0.1); }
};

template <typename Queue>
class MainQueueContract : public ::testing::Test {
 protected:
  QueueDriver<Queue> driver;
};

using Queues = ::testing::Types<fakes::FakeMainQueue, native::GLibMainQueue>;
TYPED_TEST_SUITE(MainQueueContract, Queues);

TYPED_TEST(MainQueueContract, RunsTasksLaterInOrder) {
  std::vector<int> ran;
  auto& queue = this->driver.queue;
  queue.post([&] {
    ran.push_back(1);
    // Posted while 2 and 3 already wait, so it lands behind them, and the same drain must reach
    // it.
    queue.post([&] { ran.push_back(4); });
  });
  queue.post([&] { ran.push_back(2); });
  queue.post([&] { ran.push_back(3); });
  EXPECT_TRUE(ran.empty());
  this->driver.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TYPED_TEST(MainQueueContract, AcceptsTasksFromOtherThreads) {
  std::vector<int> ran;
  auto& queue = this->driver.queue;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) queue.post([&ran, i] { ran.push_back(i); });
  });
  // All 100 posts have returned before the drain starts.
  worker.join();
  this->driver.drain();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace velto::testing
