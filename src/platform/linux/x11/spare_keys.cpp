#include "platform/linux/x11/spare_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace velto::native {

namespace {

constexpr int groups = 2;
constexpr int levels = 2;

bool empty(const SpareKeyContent& content) {
  return std::all_of(content.keysyms.begin(), content.keysyms.end(),
                     [](unsigned long keysym) { return keysym == NoSymbol; });
}

}  // namespace

std::vector<unsigned long> keysymsOnServer(const SpareKeyContent& content) {
  if (empty(content)) return {};
  std::vector<unsigned long> keysyms(content.keysyms.begin(), content.keysyms.end());
  for (int group = 0; group < groups; ++group) {
    unsigned long* level = &keysyms[group * levels];
    if (level[1] == NoSymbol) level[1] = level[0];
    if (level[0] == NoSymbol) level[0] = level[1];
  }
  return keysyms;
}

// Mapping requests go through the toolkit's connection, whose default error handler would end
// the process.
void writeSpareKeys(Display* display, const std::vector<SpareKeyContent>& keys) {
  if (keys.empty()) return;
  // Changing a key's types resizes its actions too, and Debian 13's libX11 reads the server
  // map for that without checking it is there, so it is fetched as well.
  XkbDescPtr xkb =
      XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
  if (!xkb) return;
  XkbMapChangesRec changes{};
  unsigned first = xkb->max_key_code, last = xkb->min_key_code;
  for (const SpareKeyContent& key : keys) {
    if (key.keycode < xkb->min_key_code || key.keycode > xkb->max_key_code) continue;
    const auto keysyms = keysymsOnServer(key);
    int types[XkbNumKbdGroups] = {XkbTwoLevelIndex, XkbTwoLevelIndex};
    const int count = keysyms.empty() ? 0 : groups;
    if (XkbChangeTypesOfKey(xkb, static_cast<int>(key.keycode), count,
                            XkbGroup1Mask | XkbGroup2Mask, types, &changes) != Success)
      continue;
    std::copy(keysyms.begin(), keysyms.end(), XkbKeySymsPtr(xkb, key.keycode));
    first = std::min(first, key.keycode);
    last = std::max(last, key.keycode);
  }
  if (first <= last) {
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(first);
    changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
    GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
    if (gdk) gdk_x11_display_error_trap_push(gdk);
    XkbChangeMap(display, xkb, &changes);
    if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
  }
  XkbFreeKeyboard(xkb, 0, True);
}

}  // namespace velto::native
