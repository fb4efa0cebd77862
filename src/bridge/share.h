#pragma once

#include "bridge/envelope.h"
#include "input/remote_input.h"
#include "screen/screen.h"
#include "text/json.h"

namespace velto {

// The commands of a screen share: the display going to the page, and the remote viewer's
// control of this computer while it runs.
class Share {
 public:
  Share(Screen& screen, RemoteInput& input);

  json::Value startShare(const Args&);
  json::Value stopShare(const Args&);
  json::Value shareSize(const Args&);
  json::Value shareFrameDone(const Args&);
  json::Value remoteInput(const Args&);

 private:
  Screen& screen;
  RemoteInput& input;
};

}  // namespace velto
