#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto {

// A call's argument array. Texts are views into the decoder's buffers or into the decoded
// text: valid until the decoder's next call, and while that text lives.
class Args {
 public:
  using Item = std::variant<std::monostate, std::string_view, double>;
  Args() = default;
  explicit Args(std::vector<Item> items) : items(std::move(items)) {}

  // The text at position `i`, or the empty text for anything else or a missing position.
  std::string_view s(int i) const;
  // The number or boolean at position `i` as a double, else 0.
  double n(int i) const;

 private:
  const Item* at(int i) const;
  std::vector<Item> items;
};

struct Call {
  std::string_view name;
  Args args;
};

// Decodes call envelopes: strict JSON, top level an array whose element 0 is the name and
// whose last element is the argument array. Keeps its buffers between calls.
class CallDecoder {
 public:
  CallDecoder();
  ~CallDecoder();
  std::optional<Call> decode(std::string_view text);

 private:
  // `cut`: the text that `text` had in place of its last, empty, text.
  std::optional<Call> parse(std::string_view text, std::optional<std::string_view> cut);

  struct Parser;
  std::unique_ptr<Parser> parser;
  std::string widened;
  std::string spliced;
};

}  // namespace velto
