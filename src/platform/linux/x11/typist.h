#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/input/input_steps.h"
#include "platform/linux/x11/keyboard_map.h"
#include "platform/linux/x11/ping_witness.h"

typedef struct _XDisplay Display;

namespace velto::native {

// Finds the key for a character: the map's own if it has one, else a slot on a key the map
// left empty, bound to the character for a while. Each spare key has four slots, two groups of
// two levels. X clients read a key's meaning only when they handle its event, so a slot keeps
// its binding until the focused client has shown it read every tap on it: it answered a ping
// sent after them, or, for a client that answers none, the taps have settled. The second
// group is used only where clients without XKB can read it.
class Typist {
 public:
  Typist(Display* display, KeyboardMap& map);
  ~Typist();
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  // For clients that answer no ping: longer than one that takes half a second per event
  // needs to read a tap.
  static constexpr double settleSeconds = 1.0;
  // A binding nobody typed for this long is given back.
  static constexpr double keepSeconds = 10.0;
  // Slot taps after which the client is asked, so that its answer is on its way early.
  static constexpr std::uint64_t tapsPerPing = 32;
  // How far ahead a round of new bindings looks.
  static constexpr std::size_t lookahead = 4096;

  struct Found {
    // Nothing: no key can type the character, there is no spare one.
    std::optional<Stroke> stroke;
    // Every slot still waits for its taps to be read: ask again later.
    bool wait = false;
  };
  // `ahead` holds the steps from the one typing `keysym` on.
  Found find(unsigned long keysym, unsigned group, const InputBacklog& ahead);
  // A text begins: notes which client has the focus.
  void textBegins();
  // False while the text has to wait for a newly focused client to handle its first key.
  bool mayType();
  // Before the first stroke into a newly focused client that needs other modifiers or group
  // than are in effect: taps a key without meaning first and returns true, the text to wait.
  bool introduce(bool changesState);
  // Notes that `stroke`, found above, was typed.
  void tapped(const Stroke& stroke);
  // After a run of taps: asks the focused client to confirm the slot taps it has not yet.
  void sent();
  // Gives the bindings nobody typed for `keepSeconds` their empty mapping back, once read.
  void restoreIdle();
  // Readable when the focused client may have answered, -1 if it never will.
  int answersDescriptor() const { return witness.descriptor(); }
  // Takes in the answers that came.
  void readAnswers() { witness.answered(); }
  // Whether some slot is bound.
  bool bound() const;
  // Gives every spare key back, after waiting a while for the last taps to be read.
  void restoreAll();

 private:
  struct Slot {
    unsigned keycode;
    unsigned group;
    unsigned level;
    unsigned long keysym = 0;
    // The mark of the ping that followed its binding: a client that answers pings is given
    // the slot's taps only once it answered that one.
    std::uint64_t boundAt = 0;
    // The mark of its last tap and when that went out.
    std::uint64_t lastTap = 0;
    double lastTapTime = -1e300;
  };

  void refreshSpares();
  std::vector<unsigned> spareKeys() const;
  Slot* slotOf(unsigned long keysym);
  bool read(const Slot& slot);
  bool allRead();
  // Whether the focused client has handled the change that bound `slot`.
  bool knows(const Slot& slot);
  bool bindRound(unsigned long keysym, const InputBacklog& ahead);
  void write(const std::vector<unsigned>& keycodes);
  void askAgainIfStalled();
  void awaitFirstKey();

  Display* display;
  KeyboardMap& map;
  PingWitness witness;
  // Slot 4k + 2g + l is level l of group g on the kth spare key.
  std::vector<Slot> slots;
  std::uint64_t taps = 0;
  std::uint64_t askedUpTo = 0;
  double askedAt = 0;
  // Whether the focused client answered the last time it was asked.
  bool answers = false;
  // Some clients (Qt) drop the keyboard state changes that come before their first key event:
  // after the first tap into a client not typed into before, nothing more goes out until it
  // answered, and that tap needs no state change.
  enum class FirstKey { none, due, waiting };
  FirstKey firstKey = FirstKey::none;
  std::uint32_t focused = 0;
  std::uint32_t typedInto = 0;
  double firstKeyAt = 0;
};

}  // namespace velto::native
