#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/contact.h"
#include "bridge/documents.h"
#include "bridge/envelope.h"
#include "bridge/protection.h"
#include "bridge/share.h"
#include "bridge/system.h"
#include "bridge/transfers.h"
#include "input/remote_input.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace velto {

class Page;

// The native side of one tab's window.AndroidApp: decodes each call envelope, hands the call
// to the command group that answers it and encodes the reply. Main thread only.
class Bridge {
 public:
  Bridge(std::weak_ptr<Page> app, Platform& platform);

  // The script that defines window.AndroidApp in every page.
  static const std::string_view shim;

  // Decodes one call envelope, runs the command and returns the reply envelope.
  // Never fails: anything that cannot be decoded or run replies "[null]".
  std::string handle(std::string_view text);

  // Every command name the bridge answers.
  static std::vector<std::string_view> commandNames();

  // The tab's display share.
  Screen screen;
  // The remote viewer's control of this computer while the share runs.
  RemoteInput input;

  // The command groups, each holding its own state; the share's commands drive the two above.
  System system;
  Documents documents;
  Transfers transfers;
  Protection protection;
  Contact contact;
  Share share;

 private:
  CallDecoder decoder;
};

}  // namespace velto
