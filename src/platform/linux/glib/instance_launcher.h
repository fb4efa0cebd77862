#pragma once

namespace velto::native {

// Starts a new instance of the application, which takes the application's name on the bus
// over from this one (see makeSystemPlatform).
class InstanceLauncher {
 public:
  // False when it could not be started.
  bool launch();
};

}  // namespace velto::native
