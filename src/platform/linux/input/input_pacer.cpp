#include "platform/linux/input/input_pacer.h"

#include <glib.h>

namespace velto::native {

InputPacer::~InputPacer() {
  if (timer) g_source_remove(timer);
}

void InputPacer::drain() {
  while (!pending.empty() && budget > 0 && output.perform(pending.front())) {
    pending.pop();
    --budget;
  }
  output.flush();
}

void InputPacer::resume() {
  if (!pending.empty() && budget > 0) drain();
}

void InputPacer::schedule() {
  if (!timer && (!pending.empty() || budget < stepsPerTurn || output.typing()))
    timer = g_timeout_add(turnMs, &InputPacer::tick, this);
}

void InputPacer::clear() {
  pending.clear();
  budget = stepsPerTurn;
  if (timer) g_source_remove(timer);
  timer = 0;
}

int InputPacer::tick(void* data) {
  auto* self = static_cast<InputPacer*>(data);
  self->budget = stepsPerTurn;
  self->drain();
  if (!self->pending.empty()) return G_SOURCE_CONTINUE;
  self->output.rest();
  self->timer = 0;
  self->schedule();
  return G_SOURCE_REMOVE;
}

}  // namespace velto::native
