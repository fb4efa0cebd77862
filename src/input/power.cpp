#include "input/remote_input.h"

namespace velto {

void RemoteInput::power(std::string_view action) {
  if (action == "lock") {
    system.power.lockScreen();
  } else if (action == "restart") {
    system.power.restart();
  } else if (action == "shutdown") {
    system.power.shutDown();
  } else if (action == "logoff") {
    system.power.logOut();
  }
}

}  // namespace velto
