#include "bridge/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace velto::base64 {
namespace {

std::vector<unsigned char> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, DecodesStrictly) {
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
    EXPECT_EQ(text.size(), 4 * ((size + 2) / 3));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(decode(text), data);
  }
  EXPECT_EQ(encode(reinterpret_cast<const unsigned char*>("\x00\x01\x02\x03\x04\x05"), 6), "AAECAwQF");
}

}  // namespace
}  // namespace velto::base64
