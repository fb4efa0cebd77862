/*
 * Checks how a command's result is written as its reply, a JSON array with a single element. A
 * table covers the plain values, and further tests cover bytes, move escapes across the steps of
 * the scan and read random text back through simdjson. Values that JSON cannot hold, such as NaN
 * or text that is not valid UTF-8, come out as null rather than as an error.
 */
#include "text/json.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <limits>
#include <random>

namespace velto::json {
namespace {

struct ReplyCase {
  const char* label;
  Value value;
  std::string expected;
  friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.label; }
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, WritesTheEnvelope) {
  EXPECT_EQ(reply(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReplyTest,
    ::testing::Values(ReplyCase{"nothing", std::monostate(), "[null]"},
                      ReplyCase{"text", std::string("mac"), R"(["mac"])"},
                      ReplyCase{"empty_text", std::string(), R"([""])"},
                      ReplyCase{"quote_and_backslash", std::string("a\"b\\c"), R"(["a\"b\\c"])"},
                      ReplyCase{"short_escapes", std::string("\b\f\n\r\t"), R"(["\b\f\n\r\t"])"},
                      ReplyCase{"other_controls", std::string("\x01\x1f", 2),
                                R"(["\u0001\u001f"])"},
                      ReplyCase{"nul", std::string("a\0b", 3), R"(["a\u0000b"])"},
                      ReplyCase{"slash_and_del_stay", std::string("/\x7f"), "[\"/\x7f\"]"},
                      ReplyCase{"non_ascii_stays", std::string("Zoë 😀"), "[\"Zoë 😀\"]"},
                      ReplyCase{"invalid_utf8", std::string("\xff"), "[null]"},
                      ReplyCase{"truncated_utf8", std::string("\xe2\x82"), "[null]"},
                      ReplyCase{"lone_surrogate_utf8", std::string("\xed\xa0\x80"), "[null]"},
                      ReplyCase{"integral_number", -1.0, "[-1]"},
                      ReplyCase{"fraction", 1.5, "[1.5]"},
                      ReplyCase{"large_number", 1e300, "[1e+300]"},
                      ReplyCase{"nan", std::numeric_limits<double>::quiet_NaN(), "[null]"},
                      ReplyCase{"infinity", std::numeric_limits<double>::infinity(), "[null]"},
                      ReplyCase{"true", true, "[true]"}, ReplyCase{"false", false, "[false]"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReplyTest, BytesReplyAsTheirBase64Text) {
  // The buffer starts uninitialised, so the loop has to fill it before reply reads it.
  Base64Text bytes{std::make_shared_for_overwrite<unsigned char[]>(4), 4};
  for (unsigned char i = 0; i < 4; ++i) bytes.data[i] = i;
  // The bytes 00 01 02 give AAEC, and the left-over 03 gives Aw and two padding characters.
  EXPECT_EQ(reply(bytes), R"(["AAECAw=="])");
  EXPECT_EQ(reply(Base64Text{}), R"([""])");
}

// Escapes are found wherever they fall relative to the eight-byte steps of the scan.
TEST(ReplyTest, EscapesAtEveryPosition) {
  for (const auto& [raw, escaped] :
       std::vector<std::pair<std::string, std::string>>{{"\"", "\\\""},
                                                        {"\\", "\\\\"},
                                                        {"\n", "\\n"},
                                                        {std::string(1, '\0'), "\\u0000"},
                                                        {"\x1f", "\\u001f"}}) {
    // Nineteen letters and the inserted character make 20, so the positions cover two full steps
    // of eight and the four characters left over.
    for (std::size_t position = 0; position < 20; ++position) {
      std::string text(19, 'a');
      text.insert(position, raw);
      std::string expected(19, 'a');
      expected.insert(position, escaped);
      EXPECT_EQ(reply(text), "[\"" + expected + "\"]") << position;
    }
  }
  EXPECT_EQ(reply(std::string("\x7f\x80", 2)), "[null]");
  // These are the direct neighbours of the quote (0x22) and the backslash (0x5c), and the space is
  // the lowest character that stays as it is, so a range that is off by one would show. The 16
  // spaces fill two steps and leave the neighbours to the end of the text.
  EXPECT_EQ(reply(std::string(16, ' ') + "\x21\x23\x5b\x5d"),
            "[\"" + std::string(16, ' ') + "!#[]\"]");
}

// Whatever valid text a command returns, a standard JSON reader reads back the same text.
TEST(ReplyTest, RoundTripsRandomText) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> codePoint(0, 0x10FFFF);
  simdjson::dom::parser parser;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
      // Where i is not a multiple of three, the value is reduced to ASCII, which holds the
      // characters that need escapes. For the others the modulus is above the largest code point
      // and changes nothing.
      char32_t c = static_cast<char32_t>(codePoint(random) % (i % 3 ? 0x80 : 0x110000));
      // Surrogates have no valid UTF-8 form and would turn the whole reply into null, so they are
      // replaced.
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        // Two bytes hold 11 bits of the code point: 0xEB becomes 0xC3 0xAB.
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    const std::string written = reply(text);
    simdjson::dom::element root;
    // simdjson hands back an error code that is zero on success, hence ASSERT_FALSE.
    ASSERT_FALSE(parser.parse(written).get(root)) << written;
    std::string_view readBack;
    ASSERT_FALSE(root.at(0).get_string().get(readBack));
    // readBack points into memory of the parser, which the next parse reuses, so it is compared
    // within the round.
    EXPECT_EQ(readBack, text);
  }
}

}  // namespace
}  // namespace velto::json
