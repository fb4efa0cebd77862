#include "platform/linux/x11/keyboard_map.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>

namespace velto::native {

namespace {

// Levels that need these would reach the focused window as shortcuts.
constexpr unsigned shortcutModifiers = ControlMask | Mod1Mask | Mod4Mask;
// Ranks a group other than the wanted one after every level of the wanted one.
constexpr unsigned otherGroupCost = 1000;

// The fewest modifiers that select `level` of `type`; nothing if only shortcut ones do.
std::optional<unsigned> modifiersFor(const XkbKeyTypeRec& type, unsigned level) {
  if (level == 0) return 0u;
  std::optional<unsigned> best;
  for (int i = 0; i < type.map_count; ++i) {
    const XkbKTMapEntryRec& entry = type.map[i];
    if (!entry.active || entry.level != level || (entry.mods.mask & shortcutModifiers)) continue;
    const auto rank = [](unsigned mask) { return std::pair(std::popcount(mask), mask); };
    if (!best || rank(entry.mods.mask) < rank(*best)) best = entry.mods.mask;
  }
  return best;
}

// What a keysym stands for: its character, or the keysym itself for one that types none.
std::uint64_t meaning(unsigned long keysym) {
  const std::uint32_t point = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
  return point ? point : (std::uint64_t{1} << 32) | keysym;
}

}  // namespace

KeyboardMap::~KeyboardMap() {
  if (xkb) XkbFreeKeyboard(xkb, 0, True);
}

bool KeyboardMap::load() {
  if (!stale && xkb) return true;
  if (xkb) XkbFreeKeyboard(xkb, 0, True);
  xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  stale = false;
  places.clear();
  if (xkb) XkbGetCompatMap(display, XkbGroupCompatMask, xkb);
  if (xkb) index();
  return xkb != nullptr;
}

// Keypad keys are left out: their meaning depends on NumLock, and a client may read them as
// keys rather than text.
void KeyboardMap::index() {
  for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    if (xkb->map->modmap[code]) continue;
    for (unsigned group = 0; group < XkbKeyNumGroups(xkb, code); ++group) {
      for (unsigned level = 0; level < XkbKeyGroupWidth(xkb, code, group); ++level) {
        const KeySym keysym = XkbKeySymEntry(xkb, code, level, group);
        if (keysym == NoSymbol || IsKeypadKey(keysym)) continue;
        places[meaning(keysym)].push_back({code, group, level});
      }
    }
  }
}

std::optional<Stroke> KeyboardMap::strokeAt(unsigned keycode, unsigned group,
                                            unsigned level) const {
  const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, keycode, group);
  const auto modifiers = modifiersFor(type, level);
  if (!modifiers) return std::nullopt;
  const bool anyGroup =
      XkbKeyNumGroups(xkb, keycode) == 1 && XkbKeyGroupWidth(xkb, keycode, group) <= 2;
  return Stroke{keycode, group, level, *modifiers, type.mods.mask, anyGroup};
}

std::optional<Stroke> KeyboardMap::findOn(unsigned keycode, unsigned long keysym) {
  if (!load() || keycode < xkb->min_key_code || keycode > xkb->max_key_code) return std::nullopt;
  for (unsigned group = 0; group < XkbKeyNumGroups(xkb, keycode); ++group) {
    for (unsigned level = 0; level < XkbKeyGroupWidth(xkb, keycode, group); ++level) {
      if (XkbKeySymEntry(xkb, keycode, level, group) != keysym) continue;
      if (auto stroke = strokeAt(keycode, group, level)) return stroke;
    }
  }
  return std::nullopt;
}

std::optional<Stroke> KeyboardMap::find(unsigned long keysym, unsigned group) {
  if (!load()) return std::nullopt;
  const auto found = places.find(meaning(keysym));
  if (found == places.end()) return std::nullopt;
  std::optional<Stroke> best;
  unsigned bestCost = 0;
  for (const Place& place : found->second) {
    const unsigned cost = place.level + (place.group == group ? 0 : otherGroupCost);
    if (best && cost >= bestCost) continue;
    if (const auto stroke = strokeAt(place.keycode, place.group, place.level))
      best = stroke, bestCost = cost;
  }
  return best;
}

std::vector<unsigned> KeyboardMap::emptyKeys() {
  std::vector<unsigned> keys;
  if (!load()) return keys;
  for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code)
    if (XkbKeyNumSyms(xkb, code) == 0 || holdsOnly(code, NoSymbol)) keys.push_back(code);
  return keys;
}

// The server makes a single letter a key of two levels, lower and upper case.
bool KeyboardMap::holdsOnly(unsigned keycode, unsigned long keysym) {
  if (!load() || keycode < xkb->min_key_code || keycode > xkb->max_key_code) return false;
  KeySym lower = NoSymbol, upper = NoSymbol;
  XConvertCase(keysym, &lower, &upper);
  const int count = XkbKeyNumSyms(xkb, keycode);
  const KeySym* syms = XkbKeySymsPtr(xkb, keycode);
  bool seen = keysym == NoSymbol;
  for (int i = 0; i < count; ++i) {
    if (syms[i] == keysym) {
      seen = true;
    } else if (syms[i] != NoSymbol && syms[i] != lower && syms[i] != upper) {
      return false;
    }
  }
  return seen;
}

std::vector<unsigned long> KeyboardMap::keysymsOf(unsigned keycode) {
  if (!load() || keycode < xkb->min_key_code || keycode > xkb->max_key_code) return {};
  const KeySym* syms = XkbKeySymsPtr(xkb, keycode);
  return {syms, syms + XkbKeyNumSyms(xkb, keycode)};
}

bool KeyboardMap::secondGroupReachesCoreClients() {
  if (!load() || !xkb->compat) return false;
  unsigned modeSwitch = 0;
  for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const KeySym* first = XkbKeySymsPtr(xkb, code);
    const KeySym* last = first + XkbKeyNumSyms(xkb, code);
    if (std::find(first, last, XK_Mode_switch) != last) modeSwitch |= xkb->map->modmap[code];
  }
  return (xkb->compat->groups[1].mask & modeSwitch) != 0;
}

unsigned KeyboardMap::unusedModifier() {
  if (!load()) return 0;
  unsigned used = 0;
  for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code)
    used |= xkb->map->modmap[code];
  for (unsigned modifier = Mod1Mask; modifier <= Mod5Mask; modifier <<= 1)
    if (!(used & modifier)) return modifier;
  return 0;
}

unsigned KeyboardMap::modifiersOf(unsigned keycode) {
  if (!load() || keycode < xkb->min_key_code || keycode > xkb->max_key_code) return 0;
  return xkb->map->modmap[keycode];
}

}  // namespace velto::native
