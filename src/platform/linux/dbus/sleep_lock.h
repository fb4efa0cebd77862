#pragma once

#include <string>

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GObject GObject;

namespace velto::native {

// logind's lock against idleness and sleep for one activity: asked for at once and, while it is
// not held, again when logind comes onto the system bus later. Released when this is destroyed.
// Main thread; the system bus is watched over a connection of its own, made without waiting.
class SleepLock {
 public:
  SleepLock(std::string who, std::string why, int timeoutMs);
  ~SleepLock();
  SleepLock(const SleepLock&) = delete;
  SleepLock& operator=(const SleepLock&) = delete;
  bool held() const { return descriptor >= 0; }

 private:
  void ask();
  static void connected(GObject*, GAsyncResult* result, void* self);
  static void appeared(GDBusConnection*, const char*, const char*, void* self);

  std::string who, why;
  int timeoutMs;
  int descriptor = -1;
  GCancellable* connecting;
  GDBusConnection* bus = nullptr;
  unsigned watch = 0;
};

}  // namespace velto::native
