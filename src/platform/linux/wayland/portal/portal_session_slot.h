#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/linux/wayland/portal/portal_session.h"

namespace velto::native {

// The portal session whose stream is being shared, which remote input goes through or onto: the
// capture puts it here when its stream starts and takes it out when the stream stops, on the
// thread that owns the stream (the main thread).
class PortalSessionSlot {
 public:
  // Told of a session that leaves the slot before it can go, so that what it holds down can
  // be let go in it.
  void watch(std::function<void(PortalSession&)> leaving) { onLeaving = std::move(leaving); }
  void hold(std::shared_ptr<PortalSession> session) {
    const std::lock_guard guard(lock);
    held = std::move(session);
  }
  // Only while `session` is the one held: a later share's stays.
  void letGo(const PortalSession* session) {
    std::shared_ptr<PortalSession> leaving;
    {
      const std::lock_guard guard(lock);
      if (held.get() == session) leaving = std::move(held);
    }
    if (leaving && onLeaving) onLeaving(*leaving);
  }
  std::shared_ptr<PortalSession> current() const {
    const std::lock_guard guard(lock);
    return held;
  }

 private:
  std::function<void(PortalSession&)> onLeaving;
  mutable std::mutex lock;
  std::shared_ptr<PortalSession> held;
};

}  // namespace velto::native
