#pragma once

namespace velto::native {

// An eventfd that one thread polls and any thread signals.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  int fd() const { return handle; }
  void signal();
  void clear();

 private:
  int handle;
};

}  // namespace velto::native
