/*
 * Checks that safe() turns an arbitrary string into one usable file name: directories are dropped,
 * unsafe characters become underscores, spaces and dots are trimmed from both ends, and "file"
 * stands in when nothing is left. Exact pairs come first, then the length limits, then a sweep of
 * short combinations checked only for what must hold of any result.
 */
#include "bridge/names.h"

#include <gtest/gtest.h>

#include "text/unicode.h"

namespace velto {
namespace {

TEST(SafeTest, CleansNamesIntoOneComponent) {
  const std::pair<std::string, std::string> cases[] = {
      {"../../etc/passwd", "passwd"},
      {"C:\\dir\\x.txt", "x.txt"},
      {"a:b*c?.txt", "a_b_c_.txt"},
      {"\"q\"<l>|", "_q__l__"},
      {"  .hidden. ", "hidden"},
      {"...", "file"},
      {"", "file"},
      {"dir/", "file"},
      {"///", "file"},
      {"\\\\", "file"},
      {"..", "file"},
      {"a\tb\nc", "a_b_c"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"bidi\u202Eexe.txt", "bidi_exe.txt"},
      {"zero\u200Bwidth", "zero_width"},
      {"soft\u00ADhyphen", "soft_hyphen"},
      {"\x7f"
       "del",
       "_del"},
      {"bad\xff\xfe.txt", "bad__.txt"},
      {"Zoë 😀.txt", "Zoë 😀.txt"},
      {". . x . .", "x"},
      {"report.pdf", "report.pdf"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(safe(name), expected) << name;
}

TEST(SafeTest, KeepsAtMost120CharactersAndFitsTheFileSystem) {
  EXPECT_EQ(safe(std::string(200, 'a')), std::string(120, 'a'));
  std::string emoji;
  for (int i = 0; i < 300; ++i) emoji += "😀";
  // 300 emoji take 1200 bytes, and even 120 of them take 480, so here the 255-byte limit cuts
  // before the character limit: at most 63 whole emoji of 4 bytes fit.
  const std::string cut = safe(emoji);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 4, 0u);  // whole characters only
  EXPECT_EQ(cut, firstCharacters(emoji, cut.size() / 4));
  std::string families;
  for (int i = 0; i < 130; ++i) families += "👨‍👩‍👧";
  EXPECT_LE(safe(families).size(), 255u);
  EXPECT_FALSE(safe(families).empty());
}

// Whatever the name, the result is one usable component.
TEST(SafeTest, NeverGivesSeparatorsOrDotNames) {
  const std::string pieces[] = {"/", "\\",     ".",   " ", "..", "a", ":", std::string(1, '\0'),
                                "é", "\u202E", "\xff"};
  // 11 pieces in three places give 1331 names, so separators, dots and a NUL meet in each order.
  for (const auto& a : pieces)
    for (const auto& b : pieces)
      for (const auto& c : pieces) {
        const std::string name = safe(a + b + c);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\\'), std::string::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        EXPECT_EQ(name.find('\0'), std::string::npos);
      }
}

}  // namespace
}  // namespace velto
