#include "bridge/envelope.h"

#include <simdjson.h>

namespace velto {

const Args::Item* Args::at(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= items.size()) return nullptr;
  return &items[static_cast<std::size_t>(i)];
}

std::string_view Args::s(int i) const {
  const Item* item = at(i);
  if (!item) return {};
  const auto* text = std::get_if<std::string_view>(item);
  return text ? *text : std::string_view();
}

double Args::n(int i) const {
  const Item* item = at(i);
  if (!item) return 0;
  const auto* number = std::get_if<double>(item);
  return number ? *number : 0;
}

struct CallDecoder::Parser {
  simdjson::dom::parser dom;
};

CallDecoder::CallDecoder() : parser(std::make_unique<Parser>()) {}
CallDecoder::~CallDecoder() = default;

namespace {

Args::Item readItem(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::STRING: return std::string_view(element.get_string().value_unsafe());
    case element_type::BOOL: return element.get_bool().value_unsafe() ? 1.0 : 0.0;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return element.get_double().value_unsafe();
    default: return std::monostate();
  }
}

}  // namespace

std::optional<Call> CallDecoder::decode(std::string_view text) {
  // parse() validates the whole document, UTF-8 included, so nothing unchecked reaches a
  // command.
  simdjson::dom::element root;
  if (parser->dom.parse(text.data(), text.size()).get(root)) return std::nullopt;
  simdjson::dom::array envelope;
  if (root.get_array().get(envelope) || envelope.size() == 0) return std::nullopt;
  std::string_view name;
  if (envelope.at(0).get_string().get(name)) return std::nullopt;
  simdjson::dom::array arguments;
  if (envelope.at(envelope.size() - 1).get_array().get(arguments)) return std::nullopt;
  std::vector<Args::Item> items;
  items.reserve(arguments.size());
  for (simdjson::dom::element argument : arguments) items.push_back(readItem(argument));
  return Call{name, Args(std::move(items))};
}

}  // namespace velto
