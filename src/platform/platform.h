#pragma once

#include <memory>

#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/capture.h"
#include "platform/clipboard.h"
#include "platform/defaults.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/input_events.h"
#include "platform/main_queue.h"
#include "platform/secret_store.h"
#include "platform/window.h"
#include "platform/workspace.h"

namespace velto {

// The services the core uses. The references stay valid for the whole process.
struct Platform {
  MainQueue& mainQueue;
  Application& application;
  Windowing& windowing;
  Clipboard& clipboard;
  Bundle& bundle;
  Defaults& defaults;
  Device& device;
  Workspace& workspace;
  Files& files;
  SecretStore& secrets;
  Http& http;
  ScreenCapture& capture;
  JpegEncoder& jpeg;
  Clock& clock;
  InputEvents& input;
  PowerActions& power;
};

// The running system's platform, made once by the entry point from its arguments.
class SystemPlatform {
 public:
  virtual ~SystemPlatform() = default;
  virtual Platform& platform() = 0;
};
std::unique_ptr<SystemPlatform> makeSystemPlatform(int argc, char** argv);

}  // namespace velto
