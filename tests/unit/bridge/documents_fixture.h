/*
 * Builds a throwaway folder tree and a Tab on a fake platform, so that tests can drive the bridge
 * with JSON envelopes and check the outcome on the real disk. SetUp makes the tree before the tab,
 * and `pick` plays the user's part: it sends the request, answers the panel and runs the fake main
 * queue after each of the two steps.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_platform.h"
#include "tab/tab.h"

namespace velto::testing {

// A tab whose bridge works on real temporary folders: `home` (with its Downloads), and
// `docs`, which the user picks with `pick`.
class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-docs-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    // Resolved at once, so that paths built from `root` match resolved ones even where the
    // temporary directory is reached through a link.
    root = std::filesystem::canonical(pattern).string();
    home = root + "/home";
    docs = root + "/Docs";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(docs);
    fake.files.home = home;
    tab = std::make_shared<Tab>(fake.platform, false);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::string trash() const { return home + "/.local/share/Trash"; }
  std::string call(const std::string& envelope) { return tab->bridge().handle(envelope); }
  // What the user choosing `path` in the folder panel does.
  void pick(const std::string& path) {
    call(R"(["addFolder", []])");
    fake.mainQueue.runPending();
    auto& panels = static_cast<fakes::FakeWindow&>(*tab->window).panels;
    ASSERT_FALSE(panels.empty());
    auto panel = std::move(panels.back());
    panels.pop_back();
    panel.done(std::vector<std::string>{path});
    fake.mainQueue.runPending();
  }
  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The result carries its own quotation marks, so callers paste it into an envelope without
  // adding any.
  static std::string quoted(const std::string& text) {
    std::string out;
    json::appendString(out, text);
    return out;
  }

  // Declared before `tab`, so it is destroyed after it.
  fakes::FakePlatform fake;
  std::shared_ptr<Tab> tab;
  std::string root, home, docs;
};

}  // namespace velto::testing
