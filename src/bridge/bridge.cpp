#include "bridge/bridge.h"

#include <unordered_map>

namespace velto {

namespace {

// One entry per command name: the group that answers it and the group's command.
using Command = json::Value (*)(Bridge&, const Args&);

template <auto group, auto command>
json::Value run(Bridge& bridge, const Args& args) {
  return ((bridge.*group).*command)(args);
}

const std::unordered_map<std::string_view, Command>& commands() {
  using B = Bridge;
  static const std::unordered_map<std::string_view, Command> table = {
      {"platform", &run<&B::system, &System::platformName>},
      {"version", &run<&B::system, &System::version>},
      {"deviceName", &run<&B::system, &System::deviceName>},
      {"language", &run<&B::system, &System::language>},
      {"deviceCode", &run<&B::system, &System::deviceCodeCommand>},
      {"machineId", &run<&B::system, &System::machineId>},
      {"keepAwake", &run<&B::system, &System::keepAwake>},
      {"getClipboard", &run<&B::system, &System::getClipboard>},
      {"setClipboard", &run<&B::system, &System::setClipboard>},
      {"open", &run<&B::system, &System::open>},
      {"fetchContact", &run<&B::contact, &Contact::fetchContactCommand>},
      {"dragWindow", &run<&B::system, &System::dragWindow>},
      {"protect", &run<&B::protection, &Protection::protect>},
      {"unprotect", &run<&B::protection, &Protection::unprotect>},
      {"saveBegin", &run<&B::transfers, &Transfers::saveBeginCommand>},
      {"saveAppend", &run<&B::transfers, &Transfers::saveAppend>},
      {"saveEnd", &run<&B::transfers, &Transfers::saveEnd>},
      {"addFolder", &run<&B::documents, &Documents::addFolder>},
      {"listFolder", &run<&B::documents, &Documents::listFolder>},
      {"fileSize", &run<&B::transfers, &Transfers::fileSize>},
      {"readFile", &run<&B::transfers, &Transfers::readFile>},
      {"makeFolder", &run<&B::documents, &Documents::makeFolder>},
      {"deleteDoc", &run<&B::documents, &Documents::deleteDoc>},
      {"renameDoc", &run<&B::documents, &Documents::renameDoc>},
      {"saveIntoBegin", &run<&B::transfers, &Transfers::saveIntoBegin>},
      {"askNotifications", &run<&B::system, &System::askNotifications>},
      {"notify", &run<&B::system, &System::notifyCommand>},
      {"touchAllowed", &run<&B::system, &System::touchAllowed>},
      {"screenAllowed", &run<&B::system, &System::screenAllowed>},
      {"openTouchSettings", &run<&B::system, &System::openTouchSettings>},
      {"openScreenSettings", &run<&B::system, &System::openScreenSettings>},
      {"openFolder", &run<&B::documents, &Documents::openFolder>},
      {"reveal", &run<&B::documents, &Documents::revealCommand>},
      {"restart", &run<&B::system, &System::restartCommand>},
      {"newTab", &run<&B::system, &System::newTab>},
      {"startShare", &run<&B::share, &Share::startShare>},
      {"stopShare", &run<&B::share, &Share::stopShare>},
      {"shareSize", &run<&B::share, &Share::shareSize>},
      {"shareFrameDone", &run<&B::share, &Share::shareFrameDone>},
      {"remoteInput", &run<&B::share, &Share::remoteInput>},
      {"exit", &run<&B::system, &System::exit>},
  };
  return table;
}

}  // namespace

Bridge::Bridge(std::weak_ptr<Page> app, Platform& platform)
    : screen(app, platform),
      input(platform),
      system(app, platform),
      documents(app, platform),
      transfers(documents, platform),
      protection(platform.secrets),
      contact(app, platform),
      share(screen, input) {
  // What the viewer sent must not reach the desktop once the share has failed.
  screen.onFailure = [this] { input.release(); };
}

std::vector<std::string_view> Bridge::commandNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : commands()) names.push_back(entry.first);
  return names;
}

std::string Bridge::handle(std::string_view text) {
  const std::optional<Call> call = decoder.decode(text);
  if (!call) return json::reply(std::monostate());
  const auto& table = commands();
  const auto command = table.find(call->name);
  if (command == table.end()) return json::reply(std::monostate());
  return json::reply(command->second(*this, call->args));
}

}  // namespace velto
