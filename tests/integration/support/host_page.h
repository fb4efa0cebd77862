#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host.h"

namespace velto::testing {

// One host in this test process, launched as at start-up with its main tab on the test
// pages, and closed again after each test.
class HostPageTest : public ::testing::Test {
 protected:
  void SetUp() override { launch(linuxPlatform().platform()); }
  // For fixtures that launch later, or on a platform of their own.
  void launch(Platform& platform) {
    delegate = std::make_shared<AppDelegate>(platform);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitForPage(mainTab()));
  }
  void TearDown() override {
    delegate.reset();
    spinFor(0.2);
  }
  Tab& mainTab() { return *delegate->tabs.at(0); }
  // An extra tab, its page loaded.
  std::shared_ptr<Tab> openTab() {
    delegate->newTab();
    auto tab = delegate->tabs.back();
    EXPECT_TRUE(waitForPage(*tab));
    return tab;
  }
  // Loads another test page in the main tab; true once `ready` holds in it.
  bool showPage(const std::string& page, const std::string& ready) {
    evaluate(mainTab(), "(location = '" + page + "', 1)");
    return spinUntil([&] { return evaluate(mainTab(), ready) == "true"; });
  }

  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace velto::testing
