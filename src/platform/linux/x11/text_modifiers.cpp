#include "platform/linux/x11/text_modifiers.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace velto::native {

namespace {

constexpr unsigned everyModifier = 0xff;

}  // namespace

void TextModifiers::begin() {
  if (isActive) return;
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return;
  isActive = true;
  lockedModifiers = state.locked_mods;
  latchedModifiers = state.latched_mods;
  lockedGroup = state.locked_group;
  currentModifiers = 0;
  currentGroup = lockedGroup;
  releasedKeys.clear();
  char down[32] = {};
  XQueryKeymap(display, down);
  for (unsigned code = 8; code < 256; ++code) {
    if (!(down[code / 8] & (1 << (code % 8)))) continue;
    // A lock key is left alone: its lock is undone below, and pressing it again would toggle it.
    const unsigned modifiers = map.modifiersOf(code);
    if (!(modifiers & ~LockMask)) continue;
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    releasedKeys.push_back(code);
  }
  XkbLatchModifiers(display, XkbUseCoreKbd, everyModifier, 0);
  XkbLockModifiers(display, XkbUseCoreKbd, everyModifier, 0);
}

void TextModifiers::select(const Stroke& stroke) {
  if (stroke.modifiers != currentModifiers) {
    XkbLockModifiers(display, XkbUseCoreKbd, everyModifier, stroke.modifiers);
    currentModifiers = stroke.modifiers;
  }
  if (!stroke.anyGroup && stroke.group != currentGroup) {
    XkbLockGroup(display, XkbUseCoreKbd, stroke.group);
    currentGroup = stroke.group;
  }
}

void TextModifiers::end() {
  if (!isActive) return;
  isActive = false;
  XkbLockModifiers(display, XkbUseCoreKbd, everyModifier, lockedModifiers);
  if (currentGroup != lockedGroup) XkbLockGroup(display, XkbUseCoreKbd, lockedGroup);
  XkbLatchModifiers(display, XkbUseCoreKbd, everyModifier, latchedModifiers);
  for (const unsigned code : releasedKeys) XTestFakeKeyEvent(display, code, True, CurrentTime);
  releasedKeys.clear();
}

}  // namespace velto::native
