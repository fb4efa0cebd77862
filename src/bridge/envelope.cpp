#include "bridge/envelope.h"

#include <simdjson.h>

#include <cctype>
#include <string>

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

// The same document with every integer of more digits than 64 bits hold written as a
// fraction, which the parser reads as a double: page scripts write 2**64 as
// 18446744073709552000, and such a number must read as a number, not fail the call.
std::string withWideIntegersAsFractions(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    if (inString) {
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    std::size_t end = i + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    const bool integral = end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
    out.append(text, i + 1, end - i - 1);
    if (integral && end - i > 18) out += ".0";
    i = end - 1;
  }
  return out;
}

}  // namespace

std::optional<Call> CallDecoder::decode(std::string_view text) {
  // parse() validates the whole document, UTF-8 included, so nothing unchecked reaches a
  // command.
  // Empty text is no JSON; its data may also be no pointer at all, which the parser would read.
  if (text.empty()) return std::nullopt;
  simdjson::dom::element root;
  const auto error = parser->dom.parse(text.data(), text.size()).get(root);
  if (error == simdjson::NUMBER_ERROR) {
    widened = withWideIntegersAsFractions(text);
    if (parser->dom.parse(widened).get(root)) return std::nullopt;
  } else if (error) {
    return std::nullopt;
  }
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
