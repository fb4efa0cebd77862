#pragma once

#include <cstdint>
#include <deque>

typedef struct _XDisplay Display;
typedef struct xcb_connection_t xcb_connection_t;

namespace velto::native {

// Tells when the focused client has read the input sent so far. XTest input and a later
// request on the same connection stay in order, so a _NET_WM_PING sent after the input comes
// back only once the client has handled everything before it. The answers go to the root
// window, watched on a connection of its own: selecting root events on the toolkit's
// connection would replace the toolkit's own selection there.
class PingWitness {
 public:
  explicit PingWitness(Display* input);
  ~PingWitness();
  PingWitness(const PingWitness&) = delete;
  PingWitness& operator=(const PingWitness&) = delete;

  // Pings the focused top-level after what went out on the input connection so far, noting
  // `mark` as what its answer confirms; false when the focused client does not answer pings.
  bool ask(std::uint64_t mark);
  // The focused top-level that answers pings, 0 when there is none.
  std::uint32_t focusedClient();
  // The highest mark answered so far, reading answers without waiting.
  std::uint64_t answered();
  // Whether a ping waits for its answer.
  bool asking() const { return !pings.empty(); }
  // Becomes readable when an answer may have come; -1 without a connection.
  int descriptor() const;
  // Waits at most `seconds` until every ping sent is answered.
  bool waitForAll(double seconds);

 private:
  struct Ping {
    std::uint32_t id;
    std::uint64_t mark;
  };

  std::uint32_t pingableTopLevel(std::uint32_t window);
  bool answersPings(std::uint32_t window);
  void take(const void* event);

  Display* input;
  xcb_connection_t* own = nullptr;
  std::uint32_t root = 0;
  std::uint32_t protocolsAtom = 0;
  std::uint32_t pingAtom = 0;
  std::uint32_t nextId = 1;
  std::deque<Ping> pings;
  std::uint64_t highest = 0;
};

}  // namespace velto::native
