#include "bridge/envelope.h"

#include <simdjson.h>

#include <cctype>
#include <string>

#include "text/plain_run.h"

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
    case element_type::STRING:
      return std::string_view(element.get_string().value_unsafe());
    case element_type::BOOL:
      return element.get_bool().value_unsafe() ? 1.0 : 0.0;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      return element.get_double().value_unsafe();
    default:
      return std::monostate();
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
      if (c == '\\' && i + 1 < text.size())
        out += text[++i];
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    std::size_t end = i + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    const bool integral =
        end == text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
    out.append(text, i + 1, end - i - 1);
    if (integral && end - i > 18) out += ".0";
    i = end - 1;
  }
  return out;
}

// File chunks are megabytes of Base64 in last place. Such a text need not go through the
// parser: cut out, the document is valid exactly when it was (what is cut holds nothing that
// could end or escape a string), keeps every other value, and the text is read in place.
constexpr std::size_t shortestCut = 4096;

struct Cut {
  std::size_t open;   // the opening quote
  std::size_t close;  // the closing quote, the document's last
};

std::optional<Cut> plainLastText(std::string_view text) {
  const std::size_t close = text.rfind('"');
  if (close == std::string_view::npos || close < shortestCut) return std::nullopt;
  const std::size_t at = plainRunStart(text, close);
  if (at == 0 || text[at - 1] != '"' || close - at < shortestCut) return std::nullopt;
  const std::size_t open = at - 1;
  // A quote after an odd run of backslashes would be part of a longer text.
  std::size_t backslashes = 0;
  while (backslashes < open && text[open - 1 - backslashes] == '\\') ++backslashes;
  if (backslashes % 2) return std::nullopt;
  return Cut{open, close};
}

// Whether the value is a text or holds one (a key counts).
bool holdsText(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::STRING:
      return true;
    case element_type::ARRAY: {
      const simdjson::dom::array array = element.get_array().value_unsafe();
      for (simdjson::dom::element item : array)
        if (holdsText(item)) return true;
      return false;
    }
    case element_type::OBJECT: {
      const simdjson::dom::object object = element.get_object().value_unsafe();
      return object.begin() != object.end();
    }
    default:
      return false;
  }
}

// The position of the last item that is or holds a text, if any.
std::optional<std::size_t> lastWithText(simdjson::dom::array array, std::size_t count) {
  std::optional<std::size_t> last;
  std::size_t index = 0;
  for (simdjson::dom::element item : array) {
    if (index == count) break;
    if (holdsText(item)) last = index;
    ++index;
  }
  return last;
}

}  // namespace

std::optional<Call> CallDecoder::decode(std::string_view text) {
  // Empty text is no JSON; its data may also be no pointer at all, which the parser would read.
  if (text.empty()) return std::nullopt;
  const auto cut = plainLastText(text);
  if (!cut) return parse(text, std::nullopt);
  spliced.assign(text, 0, cut->open + 1);
  spliced.append(text, cut->close);
  return parse(spliced, text.substr(cut->open + 1, cut->close - cut->open - 1));
}

std::optional<Call> CallDecoder::parse(std::string_view text, std::optional<std::string_view> cut) {
  // parse() validates the whole document, UTF-8 included, so nothing unchecked reaches a
  // command.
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
  Call call;
  if (envelope.at(0).get_string().get(call.name)) return std::nullopt;
  simdjson::dom::array arguments;
  if (envelope.at(envelope.size() - 1).get_array().get(arguments)) return std::nullopt;
  std::vector<Args::Item> items;
  items.reserve(arguments.size());
  for (simdjson::dom::element argument : arguments) items.push_back(readItem(argument));
  // The cut text was the document's last: an argument, the name, or inside something else.
  if (cut) {
    if (const auto argument = lastWithText(arguments, arguments.size())) {
      if (std::holds_alternative<std::string_view>(items[*argument])) items[*argument] = *cut;
    } else if (lastWithText(envelope, envelope.size() - 1) == 0) {
      call.name = *cut;
    }
  }
  call.args = Args(std::move(items));
  return call;
}

}  // namespace velto
