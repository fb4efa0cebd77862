#include "platform/linux/x11/typist.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace velto::native {

namespace {

double now() {
  return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

// Mapping requests go through the toolkit's connection, whose default error handler would end
// the process.
void changeMapping(Display* display, unsigned keycode, unsigned long keysym) {
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
  if (gdk) gdk_x11_display_error_trap_push(gdk);
  KeySym entry = keysym;
  XChangeKeyboardMapping(display, static_cast<int>(keycode), 1, &entry, 1);
  if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
}

}  // namespace

Typist::~Typist() = default;

// The spare keys are the empty ones plus those still bound here; a key someone else bound
// meanwhile is no longer ours.
void Typist::refreshSpares() {
  std::erase_if(spares, [this](const Spare& spare) {
    return !map.holdsOnly(spare.keycode, spare.keysym == 0 ? NoSymbol : spare.keysym);
  });
  for (const unsigned code : map.emptyKeys()) {
    if (std::none_of(spares.begin(), spares.end(),
                     [code](const Spare& spare) { return spare.keycode == code; }))
      spares.push_back({code});
  }
}

// The spare key bound to `keysym`, else an unbound one, else the one tapped longest ago if
// that has settled.
Typist::Spare* Typist::spareFor(unsigned long keysym) {
  const auto same = std::find_if(spares.begin(), spares.end(),
                                 [keysym](const Spare& s) { return s.keysym == keysym; });
  if (same != spares.end()) return &*same;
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
  changeMapping(display, spare.keycode, keysym == 0 ? NoSymbol : keysym);
  spare.keysym = keysym;
  map.invalidate();
}

Typist::Found Typist::find(unsigned long keysym, unsigned group) {
  if (auto stroke = map.find(keysym, group)) return {stroke};
  refreshSpares();
  Spare* spare = spareFor(keysym);
  // A map without spare keys cannot type the character at all.
  if (!spare) return {std::nullopt, !spares.empty()};
  bind(*spare, keysym);
  return {map.findOn(spare->keycode, keysym)};
}

void Typist::tapped(const Stroke& stroke) {
  for (Spare& spare : spares)
    if (spare.keycode == stroke.keycode) spare.lastTap = now();
}

void Typist::restoreIdle() {
  for (Spare& spare : spares)
    if (spare.keysym != 0 && now() - spare.lastTap >= keepSeconds) bind(spare, 0);
}

bool Typist::bound() const {
  return std::any_of(spares.begin(), spares.end(),
                     [](const Spare& spare) { return spare.keysym != 0; });
}

void Typist::restoreAll() {
  for (Spare& spare : spares)
    if (spare.keysym != 0) bind(spare, 0);
}

}  // namespace velto::native
