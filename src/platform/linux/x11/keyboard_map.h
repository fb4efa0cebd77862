#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

typedef struct _XDisplay Display;
typedef struct _XkbDesc* XkbDescPtr;

namespace velto::native {

// How to type one keysym: the key, and the group and modifiers that select the keysym's level
// on it.
struct Stroke {
  unsigned keycode = 0;
  unsigned group = 0;
  unsigned level = 0;
  unsigned modifiers = 0;
  // The modifiers the key's level depends on at all.
  unsigned levelModifiers = 0;
  // The key has one group of at most two levels, which a client without XKB reads the same in
  // either group: it types in any group.
  bool anyGroup = false;
};

// The X server's keyboard map as XKB has it: every group and level of every key.
class KeyboardMap {
 public:
  explicit KeyboardMap(Display* display) : display(display) {}
  ~KeyboardMap();
  KeyboardMap(const KeyboardMap&) = delete;
  KeyboardMap& operator=(const KeyboardMap&) = delete;

  // The map is read again before its next use. (Reading one key alone fails for a key that
  // had no keysym before.)
  void invalidate() { stale = true; }
  // Whether the map is read again before its next use.
  bool isStale() const { return stale || !xkb; }
  // The key that types the character `keysym` stands for at the lowest level, in `group` if it
  // can, whichever keysym the layout uses for it (Cyrillic_a or U+0430); nothing when no key
  // has it or it needs Control, Alt or Super. Modifier and keypad keys do not count.
  std::optional<Stroke> find(unsigned long keysym, unsigned group);
  // The same, on one key only.
  std::optional<Stroke> findOn(unsigned keycode, unsigned long keysym);
  // Keys without any keysym.
  std::vector<unsigned> emptyKeys();
  // Whether `keycode` has `keysym` and nothing else but its other case.
  bool holdsOnly(unsigned keycode, unsigned long keysym);
  // Every keysym of `keycode`, group after group.
  std::vector<unsigned long> keysymsOf(unsigned keycode);
  // Whether clients without XKB can read a key's second group: the state the server gives
  // them in group 2 holds a modifier that has Mode_switch, as Xlib's core lookup needs.
  bool secondGroupReachesCoreClients();
  // A modifier no key sets, 0 if there is none.
  unsigned unusedModifier();
  // The modifiers a key sets while held, 0 for other keys.
  unsigned modifiersOf(unsigned keycode);

 private:
  struct Place {
    unsigned keycode;
    unsigned group;
    unsigned level;
  };

  bool load();
  void index();
  std::optional<Stroke> strokeAt(unsigned keycode, unsigned group, unsigned level) const;

  Display* display;
  XkbDescPtr xkb = nullptr;
  bool stale = true;
  // Where each character is, by what its keysym stands for.
  std::unordered_map<std::uint64_t, std::vector<Place>> places;
};

}  // namespace velto::native
