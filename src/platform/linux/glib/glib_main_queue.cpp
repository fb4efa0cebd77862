#include "platform/linux/glib/glib_main_queue.h"

#include <glib.h>

namespace velto::native {

GLibMainQueue::~GLibMainQueue() {
  if (source) g_source_remove(source);
}

void GLibMainQueue::post(std::function<void()> task) {
  std::lock_guard guard(lock);
  tasks.push_back(std::move(task));
  if (!source) source = g_idle_add_full(G_PRIORITY_DEFAULT, &GLibMainQueue::drain, this, nullptr);
}

int GLibMainQueue::drain(void* data) {
  auto* self = static_cast<GLibMainQueue*>(data);
  // Run only what was queued before this turn, so a task that queues more cannot starve
  // the rest of the main loop.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard guard(self->lock);
    batch.swap(self->tasks);
  }
  for (auto& task : batch) task();
  std::lock_guard guard(self->lock);
  if (!self->tasks.empty()) return G_SOURCE_CONTINUE;
  self->source = 0;
  return G_SOURCE_REMOVE;
}

void GLibMainQueue::every(double seconds, std::function<void()> tick) {
  auto* owned = new std::function<void()>(std::move(tick));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<unsigned>(seconds * 1000),
      [](void* data) -> int {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
      },
      owned, [](void* data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velto::native
