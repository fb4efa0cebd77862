#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/envelope.h"
#include "platform/platform.h"
#include "text/json.h"

namespace velto {

class Page;

// The result text of a contact lookup's response: the three contact members as a JSON object
// text, or nothing when the response is not a usable branding document.
std::optional<std::string> contactResult(const std::optional<Http::Response>& response);

// The sales contact of the page's server, looked up in the background and handed to the page
// as an event.
class Contact {
 public:
  Contact(std::weak_ptr<Page> app, Platform& platform);

  json::Value fetchContactCommand(const Args&);

 private:
  void fetchContact(std::string_view base);

  std::weak_ptr<Page> app;
  Platform& system;
  // Lookups still running; shared with their completions, which may outlive the tab.
  std::shared_ptr<std::size_t> lookups = std::make_shared<std::size_t>(0);
};

}  // namespace velto
