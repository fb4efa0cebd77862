/*
 * Turns a keysym into fake key events on the X server, borrowing empty keys for characters the
 * keyboard lacks. A tap looks in a cached copy of the keyboard map first and strikes the key found
 * there; otherwise it picks a spare key, changes its mapping, strikes it and records the time.
 * That time decides when the spare may take another keysym or be emptied again. The owner has to
 * call the restoring methods, as no timer here undoes a binding.
 */
#include "platform/linux/typist.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

namespace velto::native {

namespace {

double now() {
  return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

// Mapping requests go through the toolkit's connection, whose default error handler would end
// the process.
void changeMapping(Display* display, int keycode, unsigned long keysym) {
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
  if (gdk) gdk_x11_display_error_trap_push(gdk);
  KeySym entry = keysym;
  XChangeKeyboardMapping(display, keycode, 1, &entry, 1);
  if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
}

}  // namespace

// The idle callback holds a bare pointer to this object, so a pending one must go with it.
Typist::~Typist() {
  if (staleSource) g_source_remove(staleSource);
}

void Typist::loadMap() {
  if (!map.empty()) return;
  int last = 0;
  XDisplayKeycodes(display, &firstKeycode, &last);
  KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(firstKeycode),
                                        last - firstKeycode + 1, &perKeycode);
  if (!keysyms) return;
  map.assign(keysyms, keysyms + (last - firstKeycode + 1) * perKeycode);
  XFree(keysyms);
  // Spares are picked from the first map read, before any is bound: on a later read a bound spare
  // would no longer look empty and would drop out of the list.
  if (spares.empty()) {
    for (int code = firstKeycode; code <= last; ++code) {
      const auto row = map.begin() + (code - firstKeycode) * perKeycode;
      if (std::all_of(row, row + perKeycode,
                      [](unsigned long keysym) { return keysym == NoSymbol; }))
        spares.push_back({code});
    }
  }
  // Keeps one map for a burst of taps, then drops it so that a changed layout is seen. The id is
  // zeroed because the source removes itself on return.
  staleSource = g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer self) -> gboolean {
        auto* typist = static_cast<Typist*>(self);
        typist->map.clear();
        typist->staleSource = 0;
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// The unshifted level wins over the shifted one anywhere on the map; spare keys do not count.
Typist::Key Typist::lookUp(unsigned long keysym) {
  loadMap();
  if (perKeycode == 0) return {0, false};
  const auto isSpare = [this](int code) {
    return std::any_of(spares.begin(), spares.end(),
                       [code](const Spare& spare) { return spare.keycode == code; });
  };
  for (int level = 0; level < std::min(perKeycode, 2); ++level) {
    // With firstKeycode 8 and perKeycode 7, a match at index 211 is row 30, level 1: keycode 38
    // with Shift.
    for (std::size_t row = 0; row < map.size() / perKeycode; ++row) {
      const int code = firstKeycode + static_cast<int>(row);
      if (map[row * perKeycode + level] == keysym && !isSpare(code)) return {code, level == 1};
    }
  }
  return {0, false};
}

// The spare key bound to `keysym`, else an unbound one, else the one tapped longest ago if
// that has settled.
Typist::Spare* Typist::spareFor(unsigned long keysym) {
  const auto same = std::find_if(spares.begin(), spares.end(),
                                 [keysym](const Spare& s) { return s.keysym == keysym; });
  if (same != spares.end()) return &*same;
  // Pairs compare the bound flag first, so (false, 9.0) ranks before (true, 2.0), and among bound
  // keys the oldest tap wins.
  const auto rank = [](const Spare& s) { return std::pair(s.keysym != 0, s.lastTap); };
  const auto best =
      std::min_element(spares.begin(), spares.end(),
                       [&](const Spare& a, const Spare& b) { return rank(a) < rank(b); });
  if (best == spares.end() || (best->keysym != 0 && now() - best->lastTap < settleSeconds))
    return nullptr;
  return &*best;
}

void Typist::bind(Spare& spare, unsigned long keysym) {
  if (spare.keysym == keysym) return;
  changeMapping(display, spare.keycode, keysym);
  spare.keysym = keysym;
}

void Typist::strike(int keycode) {
  XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), True, CurrentTime);
  XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, CurrentTime);
}

bool Typist::tap(unsigned long keysym) {
  const Key key = lookUp(keysym);
  if (key.keycode != 0) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (key.shifted && shift) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    strike(key.keycode);
    if (key.shifted && shift) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    return true;
  }
  Spare* spare = spareFor(keysym);
  // A map without spare keys cannot type the character at all: it is skipped.
  if (!spare) return spares.empty();
  // The mapping request precedes the key events on the same connection, so the server changes the
  // key before it strikes it.
  bind(*spare, keysym);
  strike(spare->keycode);
  spare->lastTap = now();
  return true;
}

void Typist::restoreSettled() {
  for (Spare& spare : spares) {
    if (spare.keysym != 0 && now() - spare.lastTap >= settleSeconds) bind(spare, NoSymbol);
  }
}

bool Typist::bound() const {
  return std::any_of(spares.begin(), spares.end(),
                     [](const Spare& spare) { return spare.keysym != 0; });
}

// Does not wait for settling, so a client still to handle a recent tap may find the key empty.
void Typist::restoreAll() {
  for (Spare& spare : spares) {
    if (spare.keysym != 0) bind(spare, NoSymbol);
  }
}

}  // namespace velto::native
