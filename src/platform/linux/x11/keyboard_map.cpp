#include "platform/linux/x11/keyboard_map.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

}  // namespace

KeyboardMap::~KeyboardMap() {
  if (xkb) XkbFreeKeyboard(xkb, 0, True);
}

bool KeyboardMap::load() {
  if (!stale && xkb) return true;
  if (xkb) XkbFreeKeyboard(xkb, 0, True);
  xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  stale = false;
  return xkb != nullptr;
}

std::optional<Stroke> KeyboardMap::strokeAt(unsigned keycode, unsigned group,
                                            unsigned level) const {
  const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, keycode, group);
  const auto modifiers = modifiersFor(type, level);
  if (!modifiers) return std::nullopt;
  return Stroke{keycode, group, *modifiers, type.mods.mask};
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
  std::optional<Stroke> best;
  unsigned bestCost = 0;
  for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    if (xkb->map->modmap[code]) continue;
    for (unsigned g = 0; g < XkbKeyNumGroups(xkb, code); ++g) {
      for (unsigned level = 0; level < XkbKeyGroupWidth(xkb, code, g); ++level) {
        if (XkbKeySymEntry(xkb, code, level, g) != keysym) continue;
        const unsigned cost = level + (g == group ? 0 : otherGroupCost);
        if (best && cost >= bestCost) continue;
        if (const auto stroke = strokeAt(code, g, level)) best = stroke, bestCost = cost;
      }
    }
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

unsigned KeyboardMap::modifiersOf(unsigned keycode) {
  if (!load() || keycode < xkb->min_key_code || keycode > xkb->max_key_code) return 0;
  return xkb->map->modmap[keycode];
}

}  // namespace velto::native
