#pragma once

#include <array>
#include <vector>

typedef struct _XDisplay Display;

namespace velto::native {

// What one spare key types: two groups of two levels (Shift for the second), 0 where nothing.
struct SpareKeyContent {
  unsigned keycode = 0;
  std::array<unsigned long, 4> keysyms{};
};

// The keysyms a spare key with `content` has in the server's map: none at all when it is
// empty, else both groups in full, an empty level carrying the other level's keysym so that
// clients without XKB see a key of fixed meaning and apply no case rule to it.
std::vector<unsigned long> keysymsOnServer(const SpareKeyContent& content);

// Gives the keys their content in one request.
void writeSpareKeys(Display* display, const std::vector<SpareKeyContent>& keys);

}  // namespace velto::native
