#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/glib/keyfile_defaults.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

class DefaultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(g_get_user_config_dir()) / "velto";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  void write(const std::string& contents) {
    std::ofstream(folder / "defaults.ini", std::ios::binary) << contents;
  }
  fs::path folder;
};

TEST_F(DefaultsFileTest, ValuesSurviveANewStore) {
  {
    native::KeyFileDefaults store;
    store.setString("code", "123456789");
    store.stage("frame main", "1 2 3 4");
    store.flush();
  }
  native::KeyFileDefaults reopened;
  EXPECT_EQ(reopened.string("code"), "123456789");
  EXPECT_EQ(reopened.string("frame main"), "1 2 3 4");
  EXPECT_FALSE(fs::exists(folder / "defaults.ini.damaged"));
}

TEST_F(DefaultsFileTest, DamagedFilesKeepWhatStillReads) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"[defaults]\ncode=123456789\nmachine=AB-CD\nthis line is cut", "123456789"},
      {"code=123456789\nmachine=AB-CD\n\x01\x02garbage", "123456789"},
      {std::string("\0\xff\xfe binary \x80\x81", 12), std::nullopt},
      {"[defaults\ncode=1", "1"},
  };
  for (const auto& [contents, code] : cases) {
    fs::remove(folder / "defaults.ini.damaged");
    write(contents);
    native::KeyFileDefaults store;
    EXPECT_EQ(store.string("code"), code) << contents;
    // A damaged original that held anything is set aside, not lost to the next save.
    store.setString("other", "x");
    if (code) {
      std::ifstream in(folder / "defaults.ini.damaged", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), contents);
    }
    native::KeyFileDefaults reopened;
    EXPECT_EQ(reopened.string("code"), code);
    EXPECT_EQ(reopened.string("other"), "x");
  }
}

}  // namespace
}  // namespace velto::testing
