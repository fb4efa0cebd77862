// A second host process for the protection tests: answers the bridge call envelope given as
// its argument on the real Linux platform and prints the reply envelope.
#include <iostream>

#include "bridge/bridge.h"
#include "platform/linux/system_platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velto_protection_probe CALL_ENVELOPE\n";
    return 2;
  }
  velto::native::LinuxPlatform platform(velto::native::LinuxPlatform::Options{.nonUnique = true});
  velto::Bridge bridge(std::weak_ptr<velto::Page>(), platform.platform());
  std::cout << bridge.handle(argv[1]) << '\n';
  return 0;
}
