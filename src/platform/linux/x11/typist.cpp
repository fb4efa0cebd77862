#include "platform/linux/x11/typist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <glib.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "platform/linux/x11/spare_keys.h"

namespace velto::native {

namespace {

constexpr unsigned slotsPerKey = 4;
// Giving the keys back at exit waits no longer than this for the client.
constexpr double exitWaitSeconds = 2.0;
constexpr std::size_t unused = std::numeric_limits<std::size_t>::max();

double now() {
  return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

// The slots of one key, `first` the group 1 level 1 one.
SpareKeyContent contentOf(const auto& slots, std::size_t first) {
  SpareKeyContent content{slots[first].keycode};
  for (unsigned i = 0; i < slotsPerKey; ++i) content.keysyms[i] = slots[first + i].keysym;
  return content;
}

}  // namespace

Typist::Typist(Display* display, KeyboardMap& map) : display(display), map(map), witness(display) {}

Typist::~Typist() = default;

std::vector<unsigned> Typist::spareKeys() const {
  std::vector<unsigned> keys;
  for (std::size_t i = 0; i < slots.size(); i += slotsPerKey) keys.push_back(slots[i].keycode);
  return keys;
}

// The spare keys are the empty ones plus those still holding what was written here; a key
// someone else bound meanwhile is no longer ours.
void Typist::refreshSpares() {
  std::vector<Slot> kept;
  for (std::size_t i = 0; i < slots.size(); i += slotsPerKey) {
    if (map.keysymsOf(slots[i].keycode) == keysymsOnServer(contentOf(slots, i)))
      kept.insert(kept.end(), slots.begin() + static_cast<long>(i),
                  slots.begin() + static_cast<long>(i + slotsPerKey));
  }
  slots = std::move(kept);
  const auto ours = spareKeys();
  for (const unsigned code : map.emptyKeys()) {
    if (std::find(ours.begin(), ours.end(), code) != ours.end()) continue;
    for (unsigned i = 0; i < slotsPerKey; ++i) slots.push_back({code, i / 2, i % 2});
  }
}

Typist::Slot* Typist::slotOf(unsigned long keysym) {
  const auto found = std::find_if(slots.begin(), slots.end(),
                                  [keysym](const Slot& slot) { return slot.keysym == keysym; });
  return found == slots.end() ? nullptr : &*found;
}

// A client that answers pings has read a tap once it answered one sent after it; for any
// other, the tap must have settled.
bool Typist::read(const Slot& slot) {
  if (slot.lastTap <= witness.answered()) return true;
  return !answers && now() - slot.lastTapTime >= settleSeconds;
}

// A client that answers pings keeps busy with its backlog while it is waited for: a round
// that waits until every slot is read binds the most characters at once, and every round
// costs each client a reading of the whole map.
bool Typist::allRead() {
  return std::all_of(slots.begin(), slots.end(), [this](const Slot& slot) { return read(slot); });
}

// Binds, in one request, the next distinct characters ahead that no key types, `keysym` first,
// each to the read slot whose character is needed furthest ahead (a free slot before any), as
// long as that one is needed later than the new character. False while no slot is free for
// `keysym`.
bool Typist::bindRound(unsigned long keysym, const InputBacklog& ahead) {
  std::unordered_map<unsigned long, std::size_t> firstUse;
  std::vector<unsigned long> order;
  std::size_t position = 0;
  for (const InputStep& step : ahead.all()) {
    if (position++ >= lookahead) break;
    if (step.kind != InputStep::Kind::character || firstUse.count(step.value)) continue;
    firstUse[step.value] = position;
    if (!slotOf(step.value) && !map.find(step.value, 0)) order.push_back(step.value);
  }
  if (order.empty() || order.front() != keysym) order.insert(order.begin(), keysym);
  firstUse[keysym] = 0;
  const auto nextUse = [&firstUse](const Slot& slot) {
    if (!slot.keysym) return unused;
    const auto found = firstUse.find(slot.keysym);
    return found == firstUse.end() ? unused - 1 : found->second;
  };
  // Without a way for clients without XKB to read the second group, it stays unused.
  const unsigned groupsInUse = map.secondGroupReachesCoreClients() ? 2 : 1;
  std::vector<Slot*> free;
  for (Slot& slot : slots)
    if (slot.group < groupsInUse && read(slot)) free.push_back(&slot);
  // The furthest needed at the back, the lower groups and levels first among equals.
  std::stable_sort(free.begin(), free.end(), [&](const Slot* a, const Slot* b) {
    const auto rank = [&](const Slot* s) {
      return std::pair(nextUse(*s), -int(s->group * 2 + s->level));
    };
    return rank(a) < rank(b);
  });
  std::vector<unsigned> changed;
  std::vector<Slot*> bound;
  for (const unsigned long wanted : order) {
    if (free.empty() || nextUse(*free.back()) <= firstUse[wanted]) break;
    Slot* slot = free.back();
    free.pop_back();
    slot->keysym = wanted;
    changed.push_back(slot->keycode);
    bound.push_back(slot);
  }
  if (changed.empty()) return false;
  write(changed);
  // Some clients (Chromium) read the first keys after a change with the map from before it.
  ++taps;
  sent();
  for (Slot* slot : bound) slot->boundAt = taps;
  return true;
}

bool Typist::knows(const Slot& slot) {
  return !answers || slot.boundAt <= witness.answered();
}

// After the change a modifier nobody uses goes on and off: clients that reset their keyboard
// state on a map change read the right state from those events.
void Typist::write(const std::vector<unsigned>& keycodes) {
  std::vector<SpareKeyContent> contents;
  for (std::size_t i = 0; i < slots.size(); i += slotsPerKey)
    if (std::find(keycodes.begin(), keycodes.end(), slots[i].keycode) != keycodes.end())
      contents.push_back(contentOf(slots, i));
  const unsigned modifier = map.unusedModifier();
  writeSpareKeys(display, contents);
  if (modifier) {
    XkbLockModifiers(display, XkbUseCoreKbd, modifier, modifier);
    XkbLockModifiers(display, XkbUseCoreKbd, modifier, 0);
  }
  map.invalidate();
}

Typist::Found Typist::find(unsigned long keysym, unsigned group, const InputBacklog& ahead) {
  // The map changed meanwhile, maybe by somebody else.
  if (map.isStale()) refreshSpares();
  Slot* slot = slotOf(keysym);
  if (!slot) {
    if (auto stroke = map.find(keysym, group)) return {stroke};
    if (slots.empty()) refreshSpares();
    if (slots.empty()) return {};
    askAgainIfStalled();
    if (answers && !allRead()) return {std::nullopt, true};
    if (!bindRound(keysym, ahead)) return {std::nullopt, true};
    slot = slotOf(keysym);
  }
  askAgainIfStalled();
  if (!knows(*slot)) return {std::nullopt, true};
  const unsigned shift = ShiftMask;
  return {Stroke{slot->keycode, slot->group, slot->level, slot->level ? shift : 0, shift}};
}

// Another client may have changed the map since the last text (setxkbmap), also within the
// turn that ended it, before input counted as rested.
void Typist::textBegins() {
  map.invalidate();
  focused = witness.focusedClient();
  firstKey = focused && focused != typedInto ? FirstKey::due : FirstKey::none;
}

// A client that stopped answering is not waited for longer than the settle time.
bool Typist::mayType() {
  if (firstKey != FirstKey::waiting) return true;
  witness.answered();
  if (witness.asking() && now() - firstKeyAt < settleSeconds) return false;
  firstKey = FirstKey::none;
  typedInto = focused;
  return true;
}

void Typist::awaitFirstKey() {
  answers = witness.ask(taps);
  askedUpTo = taps;
  askedAt = firstKeyAt = now();
  firstKey = answers ? FirstKey::waiting : FirstKey::none;
}

// The key is a spare one with none of its slots bound.
bool Typist::introduce(bool changesState) {
  if (firstKey != FirstKey::due || !changesState) return false;
  for (std::size_t i = 0; i < slots.size(); i += slotsPerKey) {
    const auto first = slots.begin() + static_cast<long>(i);
    if (std::any_of(first, first + slotsPerKey, [](const Slot& slot) { return slot.keysym; }))
      continue;
    XTestFakeKeyEvent(display, slots[i].keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, slots[i].keycode, False, CurrentTime);
    awaitFirstKey();
    return firstKey == FirstKey::waiting;
  }
  return false;
}

void Typist::tapped(const Stroke& stroke) {
  if (firstKey == FirstKey::due) awaitFirstKey();
  for (Slot& slot : slots) {
    if (slot.keycode != stroke.keycode || slot.group != stroke.group || slot.level != stroke.level)
      continue;
    slot.lastTap = ++taps;
    slot.lastTapTime = now();
    if (taps - askedUpTo >= tapsPerPing) sent();
  }
}

void Typist::sent() {
  if (taps == askedUpTo) return;
  answers = witness.ask(taps);
  askedUpTo = taps;
  askedAt = now();
}

// A client that stopped answering, or lost the focus to one that never does, is asked again
// so that the settle time applies to it.
void Typist::askAgainIfStalled() {
  if (!witness.asking() || now() - askedAt < settleSeconds) return;
  witness.answered();
  if (!witness.asking()) return;
  answers = witness.ask(taps);
  askedUpTo = taps;
  askedAt = now();
}

void Typist::restoreIdle() {
  refreshSpares();
  std::vector<unsigned> changed;
  for (Slot& slot : slots) {
    if (!slot.keysym || now() - slot.lastTapTime < keepSeconds || !read(slot)) continue;
    slot.keysym = 0;
    changed.push_back(slot.keycode);
  }
  if (!changed.empty()) write(changed);
}

bool Typist::bound() const {
  return std::any_of(slots.begin(), slots.end(), [](const Slot& slot) { return slot.keysym; });
}

void Typist::restoreAll() {
  refreshSpares();
  if (!bound()) return;
  sent();
  if (answers) {
    witness.waitForAll(exitWaitSeconds);
  } else {
    double last = -1e300;
    for (const Slot& slot : slots) last = std::max(last, slot.lastTapTime);
    const double left = std::min(settleSeconds, last + settleSeconds - now());
    if (left > 0) g_usleep(static_cast<gulong>(left * G_USEC_PER_SEC));
  }
  std::vector<unsigned> changed;
  for (Slot& slot : slots) {
    if (slot.keysym) changed.push_back(slot.keycode);
    slot.keysym = 0;
  }
  write(changed);
}

}  // namespace velto::native
