/*
 * Checks the base64 encoder and decoder from several sides: a table of texts to decode or refuse,
 * round trips, a slow bit-by-bit encoder as a second opinion, and the vector blocks on their own.
 * Random data comes from fixed seeds, so a failure repeats on the next run.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

#include <random>

#include "text/base64_blocks.h"

namespace velto::base64 {
namespace {

std::vector<unsigned char> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Test, DecodesStrictly) {
  // nullopt means the whole text is refused, while the empty text decodes to no bytes. Padding is
  // required, so "Zg" fails where "Zg==" gives "f", and nothing may follow it. The row with a zero
  // byte states its length, since the string would otherwise end there.
  const std::pair<std::string, std::optional<std::vector<unsigned char>>> cases[] = {
      {"", std::vector<unsigned char>{}},
      {"AAEC", std::vector<unsigned char>{0, 1, 2}},
      {"Zg==", bytes("f")},
      {"Zm8=", bytes("fo")},
      {"Zm9v", bytes("foo")},
      {"+/+/", std::vector<unsigned char>{0xFB, 0xFF, 0xBF}},
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"Zm 9v", std::nullopt},
      {" Zm9v", std::nullopt},
      {"Zm9-", std::nullopt},
      {"Zm9_", std::nullopt},
      {"Zm=v", std::nullopt},
      {std::string("Zm9\0", 4), std::nullopt},
      {"Zm9\xc3", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(decode(text), expected) << text;
}

TEST(Base64Test, RoundTripsEveryLength) {
  std::mt19937 random(3);
  for (std::size_t size = 0; size < 300; ++size) {
    std::vector<unsigned char> data(size);
    for (auto& byte : data) byte = static_cast<unsigned char>(random());
    const std::string text = encode(data.data(), data.size());
    // Each started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
    EXPECT_EQ(text.size(), 4 * ((size + 2) / 3));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(decode(text), data);
  }
  EXPECT_EQ(encode(reinterpret_cast<const unsigned char*>("\x00\x01\x02\x03\x04\x05"), 6),
            "AAECAwQF");
}

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::vector<unsigned char> randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> data(size);
  for (auto& byte : data) byte = static_cast<unsigned char>(random());
  return data;
}

// Six bits at a time, the way the standard describes it.
std::string referenceEncoding(const std::vector<unsigned char>& data) {
  std::string text;
  // Bits are numbered from the top of the first byte, and those past the end count as zero. For
  // the single byte 0x66 the groups are 011001 (25, Z) and 100000 (32, g), giving "Zg" before the
  // padding.
  for (std::size_t bit = 0; bit < data.size() * 8; bit += 6) {
    unsigned value = 0;
    for (std::size_t i = bit; i < bit + 6; ++i)
      value = value << 1 | (i < data.size() * 8 ? (data[i / 8] >> (7 - i % 8)) & 1 : 0);
    text += alphabet[value];
  }
  while (text.size() % 4) text += '=';
  return text;
}

// Long texts go through the vector blocks; every length ends them differently.
TEST(Base64Test, EncodesAsTheStandardAtEveryLength) {
  for (std::size_t size = 0; size < 400; ++size) {
    const auto data = randomBytes(size, static_cast<unsigned>(size));
    EXPECT_EQ(encode(data.data(), data.size()), referenceEncoding(data)) << size;
  }
}

// The strictness table's point, tried at every position of a text several blocks long: one
// character of anything but the alphabet makes the whole text invalid, into a buffer too.
TEST(Base64Test, AnyOtherCharacterAnywhereIsInvalid) {
  // 150 is a multiple of three, so the text is 200 characters long and has no padding of its own.
  const auto data = randomBytes(150, 5);
  const std::string text = encode(data.data(), data.size());
  std::vector<unsigned char> out(maxDecodedSize(text.size()));
  ASSERT_EQ(decodeInto(text, out.data()), data.size());
  // Vector comparison includes the length, so this also requires maxDecodedSize(200) to be exactly
  // 150.
  EXPECT_EQ(out, data);
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      if (alphabet.find(static_cast<char>(value)) != std::string_view::npos) continue;
      // "=" in the last two places is padding.
      if (value == '=' && at + 2 >= text.size()) continue;
      std::string changed = text;
      changed[at] = static_cast<char>(value);
      EXPECT_FALSE(decodeInto(changed, out.data())) << at << " " << value;
    }
  }
}

TEST(Base64Test, BlocksStopBeforeAnythingElse) {
  if (!blocks::available()) GTEST_SKIP() << "no vector instructions here";
  const auto data = randomBytes(96, 7);
  std::string text = encode(data.data(), data.size());
  std::vector<unsigned char> out(96);
  // The result counts the characters consumed, not the bytes written: 96 bytes make 128
  // characters.
  EXPECT_EQ(
      blocks::decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data()),
      128u);
  EXPECT_EQ(out, data);
  // Position 70 lies in the block that starts at 64, so that whole block is left undone and 64 is
  // reported.
  text[70] = '=';
  EXPECT_EQ(
      blocks::decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data()),
      64u);
}

}  // namespace
}  // namespace velto::base64
