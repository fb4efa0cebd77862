#pragma once

#include <cstddef>
#include <deque>

#include "platform/linux/input/input_steps.h"

namespace velto::native {

// Lets an input backend's steps out in order, a bounded number per turn of the main loop, so
// that a flood can be cut short. A text ends when its last character has gone out and a turn
// passed without another one. Main thread.
class InputPacer {
 public:
  // What the backend does with the steps.
  class Output {
   public:
    virtual ~Output() = default;
    // Makes `step`; false when it has to wait, which holds back the steps after it too.
    virtual bool perform(const InputStep& step) = 0;
    // Hands what the steps made to the desktop.
    virtual void flush() = 0;
    // Whether a text is being typed, which only a turn without steps ends.
    virtual bool typing() = 0;
    // A turn passed with nothing left to send: the text being typed ends.
    virtual void rest() = 0;
  };

  static constexpr std::size_t stepsPerTurn = 256;
  static constexpr unsigned turnMs = 5;

  explicit InputPacer(Output& output) : output(output) {}
  ~InputPacer();
  InputPacer(const InputPacer&) = delete;
  InputPacer& operator=(const InputPacer&) = delete;

  // Queues `steps`; false when none got in.
  bool add(std::deque<InputStep>&& steps) { return pending.add(std::move(steps)); }
  // Makes what waits, as far as this turn's budget goes, and flushes it.
  void drain();
  // Drains only when something waits and the turn has budget left: a step that had to wait
  // may go now.
  void resume();
  // Runs the turns while anything waits, was sent this turn or is being typed.
  void schedule();
  // Drops what waits and ends the turn: the next steps find input rested, with a whole turn.
  void clear();
  // Whether no turn runs: input rested since the last steps.
  bool rested() const { return timer == 0; }
  const InputBacklog& waiting() const { return pending; }

 private:
  static int tick(void* data);

  Output& output;
  InputBacklog pending;
  std::size_t budget = stepsPerTurn;
  unsigned timer = 0;
};

}  // namespace velto::native
