// The move-out gap held wide open: the folder a command acts in is moved out of the picked
// folder at the last moment, between its opening and the act. The system calls that act
// are wrapped here (this program's own definitions come before the C library's), so the
// move happens exactly there, every time.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <functional>

#include "documents_fixture.h"

namespace velto::testing {
namespace {

// What runs once, just before the next wrapped call that names `armedName`.
const char* armedName = nullptr;
std::function<void()> beforeAct;

void fire(const char* name) {
  if (!armedName || !name || std::strcmp(name, armedName) != 0) return;
  armedName = nullptr;
  beforeAct();
}

template <typename Function>
Function* real(const char* symbol) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace
}  // namespace velto::testing

extern "C" int mkdirat(int folder, const char* name, mode_t mode) {
  velto::testing::fire(name);
  static auto* next = velto::testing::real<int(int, const char*, mode_t)>("mkdirat");
  return next(folder, name, mode);
}

extern "C" int renameat2(int from, const char* name, int to, const char* newName, unsigned flags) {
  velto::testing::fire(name);
  static auto* next =
      velto::testing::real<int(int, const char*, int, const char*, unsigned)>("renameat2");
  return next(from, name, to, newName, flags);
}

extern "C" int openat(int folder, const char* name, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  velto::testing::fire(name);
  static auto* next = velto::testing::real<int(int, const char*, int, ...)>("openat");
  return next(folder, name, flags, mode);
}

namespace velto::testing {
namespace {

namespace fs = std::filesystem;

class MoveOutGapTest : public DocumentsTest {};

TEST_F(MoveOutGapTest, WhatLandedOutsideIsTakenBackAndRefused) {
  const struct {
    const char* command;
    const char* armed;  // the name the act uses
    std::string envelope;
    const char* refused;
  } cases[] = {
      {"makeFolder", "made", R"(["makeFolder", [")" + docs + R"(/inner", "made"]])", "[false]"},
      {"saveIntoBegin", "new.txt", R"(["saveIntoBegin", [")" + docs + R"(/inner", "new.txt"]])",
       R"([""])"},
      {"renameDoc", "victim", R"(["renameDoc", [")" + docs + R"(/inner/victim", "renamed"]])",
       "[false]"},
      {"deleteDoc", "victim", R"(["deleteDoc", [")" + docs + R"(/inner/victim"]])", "[false]"},
  };
  const std::string outside = root + "/outside";
  pick(docs);
  for (const auto& c : cases) {
    fs::remove_all(outside);
    fs::remove_all(trash());
    fs::create_directories(outside);
    fs::create_directories(docs + "/inner");
    write(docs + "/inner/victim", "victim");
    beforeAct = [&] { fs::rename(docs + "/inner", outside + "/inner"); };
    armedName = c.armed;
    EXPECT_EQ(call(c.envelope), c.refused) << c.command;
    EXPECT_EQ(armedName, nullptr) << c.command << ": the gap was never reached";
    armedName = nullptr;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(outside + "/inner"))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"victim"}) << c.command;
    std::error_code none;
    EXPECT_TRUE(fs::is_empty(trash() + "/files", none) || !fs::exists(trash() + "/files"))
        << c.command;
    EXPECT_TRUE(fs::is_empty(trash() + "/info", none) || !fs::exists(trash() + "/info"))
        << c.command;
  }
}

// Without the move, the same calls go through.
TEST_F(MoveOutGapTest, UndisturbedTheSameCommandsSucceed) {
  pick(docs);
  fs::create_directories(docs + "/inner");
  write(docs + "/inner/victim", "victim");
  EXPECT_EQ(call(R"(["makeFolder", [")" + docs + R"(/inner", "made"]])"), "[true]");
  EXPECT_NE(call(R"(["saveIntoBegin", [")" + docs + R"(/inner", "new.txt"]])"), R"([""])");
  EXPECT_EQ(call(R"(["renameDoc", [")" + docs + R"(/inner/victim", "renamed"]])"), "[true]");
  EXPECT_EQ(call(R"(["deleteDoc", [")" + docs + R"(/inner/renamed"]])"), "[true]");
}

}  // namespace
}  // namespace velto::testing
