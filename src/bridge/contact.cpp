#include "bridge/contact.h"

#include <simdjson.h>

#include "page/page.h"
#include "text/url.h"

namespace velto {

namespace {

constexpr double timeoutSeconds = 5;
constexpr std::size_t bodyLimit = 524288;
// Each lookup runs on a thread of its own until it ends (in at most `timeoutSeconds`): a page
// asking without pause is not answered past this many at once.
constexpr std::size_t lookupsPerTab = 16;

std::string_view withoutSlashes(std::string_view text) {
  const std::size_t first = text.find_first_not_of('/');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of('/') - first + 1);
}

std::string member(simdjson::dom::object object, const char* name) {
  std::string_view value;
  return object[name].get_string().get(value) ? std::string() : std::string(value);
}

}  // namespace

Contact::Contact(std::weak_ptr<Page> app, Platform& platform)
    : app(std::move(app)), system(platform) {}

// The three contact members of a branding document, as a JSON object text.
std::optional<std::string> contactResult(const std::optional<Http::Response>& response) {
  if (!response || response->status != 200 || response->body.empty() ||
      response->body.size() >= bodyLimit)
    return std::nullopt;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(response->body).get_object().get(object)) return std::nullopt;
  std::string result = "{\"email\":";
  json::appendString(result, member(object, "salesEmail"));
  result += ",\"phone\":";
  json::appendString(result, member(object, "salesPhone"));
  result += ",\"address\":";
  json::appendString(result, member(object, "salesAddress"));
  return result + "}";
}

json::Value Contact::fetchContactCommand(const Args& a) {
  fetchContact(a.s(0));
  return std::monostate();
}

void Contact::fetchContact(std::string_view base) {
  const std::string address = std::string(withoutSlashes(base)) + "/api/branding";
  const auto scheme = urlScheme(address);
  if (!scheme || *scheme != "https" || *lookups >= lookupsPerTab) return;
  ++*lookups;
  MainQueue& mainQueue = system.mainQueue;
  system.http.get(
      address, timeoutSeconds, bodyLimit,
      [weak = app, &mainQueue, lookups = lookups](std::optional<Http::Response> response) {
        auto result = contactResult(response);
        // Counted down on the main thread, where it was counted up, whatever the answer.
        mainQueue.post([weak, lookups, result = std::move(result)] {
          --*lookups;
          const auto tab = weak.lock();
          if (!tab || !result) return;
          const std::string literal = json::reply(*result);
          tab->js("window.onSalesContact && onSalesContact(" +
                  literal.substr(1, literal.size() - 2) + ")");
        });
      });
}

}  // namespace velto
