#include "platform/linux/input/key_translation.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <array>
#include <initializer_list>

namespace velto::native {

namespace {

using Table = std::array<unsigned long, 128>;

Table buildTable() {
  Table table{};
  const auto run = [&table](unsigned long first, std::initializer_list<std::uint16_t> keys) {
    for (const std::uint16_t key : keys) table[key] = first++;
  };
  run(XK_a, {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
             45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6});
  run(XK_0, {29, 18, 19, 20, 21, 23, 22, 26, 28, 25});
  run(XK_KP_0, {82, 83, 84, 85, 86, 87, 88, 89, 91, 92});
  run(XK_F1, {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111});
  // The viewer's Command is this desktop's Control, and its Control the Super key.
  const std::initializer_list<std::pair<std::uint16_t, unsigned long>> named = {
      {36, XK_Return},      {48, XK_Tab},         {49, XK_space},        {51, XK_BackSpace},
      {53, XK_Escape},      {55, XK_Control_L},   {56, XK_Shift_L},      {57, XK_Caps_Lock},
      {58, XK_Alt_L},       {59, XK_Super_L},     {114, XK_Insert},      {115, XK_Home},
      {116, XK_Prior},      {117, XK_Delete},     {119, XK_End},         {121, XK_Next},
      {123, XK_Left},       {124, XK_Right},      {125, XK_Down},        {126, XK_Up},
      {65, XK_KP_Decimal},  {67, XK_KP_Multiply}, {69, XK_KP_Add},       {75, XK_KP_Divide},
      {78, XK_KP_Subtract}, {41, XK_semicolon},   {24, XK_equal},        {43, XK_comma},
      {27, XK_minus},       {47, XK_period},      {44, XK_slash},        {50, XK_grave},
      {33, XK_bracketleft}, {42, XK_backslash},   {30, XK_bracketright}, {39, XK_apostrophe},
  };
  for (const auto& [key, keysym] : named) table[key] = keysym;
  return table;
}

unsigned long keysymOfCodePoint(char32_t point) {
  if (point == U'\t') return XK_Tab;
  if (point == U'\n' || point == U'\r') return XK_Return;
  if (point < 0x20 || (point >= 0x7f && point < 0xa0)) return NoSymbol;
  // Latin-1 keysyms equal their code points; every other character has a Unicode keysym.
  return point < 0x100 ? point : 0x01000000 + point;
}

}  // namespace

unsigned long keysymOfVirtualKey(std::uint16_t virtualKey) {
  static const Table table = buildTable();
  return virtualKey < table.size() ? table[virtualKey] : NoSymbol;
}

std::vector<unsigned long> keysymsOfText(std::u16string_view text) {
  std::vector<unsigned long> keysyms;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t point = text[i];
    const bool high = point >= 0xd800 && point < 0xdc00;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
      point = 0x10000 + ((point - 0xd800) << 10) + (text[++i] - 0xdc00);
    } else if (point >= 0xd800 && point < 0xe000) {
      continue;
    }
    // A carriage return and its line feed make one line break.
    if (point == U'\n' && i > 0 && text[i - 1] == u'\r') continue;
    if (const unsigned long keysym = keysymOfCodePoint(point)) keysyms.push_back(keysym);
  }
  return keysyms;
}

}  // namespace velto::native
