#include "bridge/bridge.h"

#include <unordered_map>

namespace velto {

struct CommandTable {
  static const std::unordered_map<std::string_view, Bridge::Command>& commands() {
    using B = Bridge;
    static const std::unordered_map<std::string_view, Bridge::Command> table = {
        {"platform", &B::platformName},
        {"version", &B::version},
        {"deviceName", &B::deviceName},
        {"language", &B::language},
        {"deviceCode", &B::deviceCodeCommand},
        {"machineId", &B::machineId},
        {"keepAwake", &B::keepAwake},
        {"getClipboard", &B::getClipboard},
        {"setClipboard", &B::setClipboard},
        {"open", &B::open},
        {"fetchContact", &B::fetchContactCommand},
        {"dragWindow", &B::dragWindow},
        {"protect", &B::protect},
        {"unprotect", &B::unprotect},
        {"saveBegin", &B::saveBeginCommand},
        {"saveAppend", &B::saveAppend},
        {"saveEnd", &B::saveEnd},
        {"addFolder", &B::addFolder},
        {"listFolder", &B::listFolder},
        {"fileSize", &B::fileSize},
        {"readFile", &B::readFile},
        {"makeFolder", &B::makeFolder},
        {"deleteDoc", &B::deleteDoc},
        {"renameDoc", &B::renameDoc},
        {"saveIntoBegin", &B::saveIntoBegin},
        {"askNotifications", &B::askNotifications},
        {"notify", &B::notifyCommand},
        {"touchAllowed", &B::touchAllowed},
        {"screenAllowed", &B::screenAllowed},
        {"openTouchSettings", &B::openTouchSettings},
        {"openScreenSettings", &B::openScreenSettings},
        {"openFolder", &B::openFolder},
        {"reveal", &B::revealCommand},
        {"restart", &B::restartCommand},
        {"newTab", &B::newTab},
        {"startShare", &B::startShare},
        {"stopShare", &B::stopShare},
        {"shareSize", &B::shareSize},
        {"shareFrameDone", &B::shareFrameDone},
        {"remoteInput", &B::remoteInput},
        {"exit", &B::exit},
    };
    return table;
  }
};

Bridge::Bridge(std::weak_ptr<Tab> app, Platform& platform)
    : app(app), system(platform), store(platform.defaults), screen(app, platform), input(platform) {
  // What the viewer sent must not reach the desktop once the share has failed.
  screen.onFailure = [this] { input.release(); };
}

std::vector<std::string_view> Bridge::commandNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : CommandTable::commands()) names.push_back(entry.first);
  return names;
}

std::string Bridge::handle(std::string_view text) {
  const std::optional<Call> call = decoder.decode(text);
  if (!call) return json::reply(std::monostate());
  const auto& commands = CommandTable::commands();
  const auto command = commands.find(call->name);
  if (command == commands.end()) return json::reply(std::monostate());
  return json::reply((this->*(command->second))(call->args));
}


}  // namespace velto
