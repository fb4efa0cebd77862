#include "input/remote_input.h"
#include "text/unicode.h"

namespace velto {

namespace {

constexpr std::size_t typedCharacters = 20000;
constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t textKey = 0;

std::unordered_map<int, std::uint16_t> buildCodes() {
  std::unordered_map<int, std::uint16_t> table = {
      {8, 51},   {9, 48},   {13, 36},  {16, 56},  {17, 55},  {18, 58},  {20, 57},  {27, 53},
      {32, 49},  {33, 116}, {34, 121}, {35, 119}, {36, 115}, {37, 123}, {38, 126}, {39, 124},
      {40, 125}, {45, 114}, {46, 117}, {91, 59},  {106, 67}, {107, 69}, {109, 78}, {110, 65},
      {111, 75}, {186, 41}, {187, 24}, {188, 43}, {189, 27}, {190, 47}, {191, 44}, {192, 50},
      {219, 33}, {220, 42}, {221, 30}, {222, 39},
  };
  const auto range = [&table](int first, std::initializer_list<std::uint16_t> keys) {
    for (const std::uint16_t key : keys) table.emplace(first++, key);
  };
  range(65, {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
             45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6});
  range(48, {29, 18, 19, 20, 21, 23, 22, 26, 28, 25});
  range(96, {82, 83, 84, 85, 86, 87, 88, 89, 91, 92});
  range(112, {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111});
  return table;
}

}  // namespace

const std::unordered_map<int, std::uint16_t>& RemoteInput::codes() {
  static const auto table = buildCodes();
  return table;
}

std::uint64_t RemoteInput::modifierMask(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case 56:
      return 0x20000;  // Shift
    case 59:
      return 0x40000;  // Control
    case 58:
      return 0x80000;  // Option
    case 55:
      return 0x100000;  // Command
    default:
      return 0;
  }
}

void RemoteInput::key(std::uint16_t code, bool down) {
  const std::uint64_t mask = modifierMask(code);
  if (down) {
    flags |= mask;
    keys.insert(code);
  } else {
    flags &= ~mask;
    keys.erase(code);
  }
  system.input.postKey({code, down, flags, std::nullopt});
}

void RemoteInput::type_(std::string_view text) {
  for (const std::string_view character : characters(text, typedCharacters)) {
    if (character == "\n") {
      system.input.postKey({returnKey, true, 0, std::nullopt});
      system.input.postKey({returnKey, false, 0, std::nullopt});
      continue;
    }
    const std::u16string units = utf16(character);
    system.input.postKey({textKey, true, 0, units});
    system.input.postKey({textKey, false, 0, units});
  }
}

}  // namespace velto
