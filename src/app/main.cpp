#include "app/app_delegate.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const auto system = velto::makeSystemPlatform(argc, argv);
  velto::Platform& platform = system->platform();
  const auto delegate = std::make_shared<velto::AppDelegate>(platform);
  platform.application.setDelegate(delegate.get());
  return platform.application.run();
}
