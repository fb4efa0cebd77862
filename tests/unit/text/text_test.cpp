/*
 * Checks two text helpers by table: cutting a text after a number of user-perceived characters,
 * and reading the scheme of a URL.
 */
#include <gtest/gtest.h>

#include "text/unicode.h"
#include "text/url.h"

namespace velto {
namespace {

TEST(FirstCharactersTest, CutsAtUserPerceivedCharacters) {
  const struct {
    std::string text;
    std::size_t count;
    std::string expected;
  } cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcdef", 3, "abc"},
      {std::string(45, 'x'), 40, std::string(40, 'x')},
      {"Zoë", 2, "Zo"},
      {"e\xcc\x81tude", 1, "e\xcc\x81"},                                     // e + combining acute
      {"👨‍👩‍👧‍👦 family", 1, "👨‍👩‍👧‍👦"},  // ZWJ sequence
      {"🇩🇪🇫🇷", 1, "🇩🇪"},                                                     // flag pairs
      {"👍🏽👍", 1, "👍🏽"},                                       // skin tone modifier
      {"a\r\nb", 2, "a\r\n"},  // CR LF is one character
      {"日本語テキスト", 3, "日本語"},
  };
  // The count is in characters as a reader sees them, not in bytes or code points: the first one
  // of "e\xcc\x81tude" is three bytes long, and a flag is two code points.
  for (const auto& c : cases) EXPECT_EQ(firstCharacters(c.text, c.count), c.expected) << c.text;
}

TEST(FirstCharactersTest, KeepsInvalidBytesWithoutCrashing) {
  // The literal is split because a hex escape takes in all the hex digits that follow, and would
  // swallow the c and the d.
  const std::string text =
      "ab\xff\xfe"
      "cd";
  EXPECT_EQ(firstCharacters(text, 100), text);
  // Where the cut falls among invalid bytes is left open; the result just may not grow.
  EXPECT_LE(firstCharacters(text, 3).size(), text.size());
}

TEST(UrlSchemeTest, ReadsTheSchemeOfValidUrlsOnly) {
  const struct {
    const char* text;
    std::optional<std::string> scheme;
  } cases[] = {
      {"https://example.com/a?b=c#d", "https"},
      {"mailto:someone@example.com", "mailto"},
      {"tel:+15551234", "tel"},
      {"HTTPS://example.com", "HTTPS"},
      {"http://example.com", "http"},
      {"x-custom+a.b-c:thing", "x-custom+a.b-c"},
      {"example.com/page", ""},
      {"/path:with-colon", ""},
      {"?q=a:b", ""},
      {"1abc:def", ""},
      {"", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"https://example.com/\"quote\"", std::nullopt},
      {"https://example.com/%zz", std::nullopt},
      {"https://example.com/%4", std::nullopt},
      {"https://example.com/%41", "https"},
      {"https://example.com/#a#b", std::nullopt},
      {"https://bücher.example", std::nullopt},
      {"https://example.com/\n", std::nullopt},
  };
  // An empty scheme means a valid address without one, such as a relative path or "1abc:def",
  // whose first character is a digit. nullopt means the text is no valid URL, which includes the
  // empty text. The scheme keeps its case.
  for (const auto& c : cases) EXPECT_EQ(urlScheme(c.text), c.scheme) << c.text;
}

}  // namespace
}  // namespace velto
