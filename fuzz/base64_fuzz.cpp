// The strict Base64 decoder against OpenSSL's decoder plus the strictness rules, and the
// protected-text opener on arbitrary text.
#include <openssl/evp.h>

#include <cstdlib>

#include "bridge/bridge.h"
#include "fake_platform.h"
#include "text/base64.h"

namespace {

// An independent statement of the rules that decode must agree with: a length that is a multiple
// of four, at most two equals signs, only at the end, and nothing but the standard alphabet before
// them. Empty text passes. "QQ==" passes; "QQ=A" fails because its padding starts at the first
// equals sign and holds another character.
bool strictlyValid(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const std::size_t body = text.find('=');
  const std::string_view padding =
      body == std::string_view::npos ? std::string_view() : text.substr(body);
  if (padding.size() > 2 || padding.find_first_not_of('=') != std::string_view::npos) return false;
  return text.substr(0, text.size() - padding.size())
             .find_first_not_of(
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
         std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = base64::decode(text);
  if (decoded.has_value() != strictlyValid(text)) std::abort();
  if (decoded) {
    // The reference decoder writes three bytes for each four characters, padding included; the
    // extra byte keeps the buffer from being empty for empty input.
    std::vector<unsigned char> reference(size / 4 * 3 + 1);
    const int length = EVP_DecodeBlock(reference.data(), data, static_cast<int>(size));
    // "QQ==" gives a length of 3 and padding of 2, so one byte is compared. Reading the last two
    // characters is in range because accepted non-empty text has at least four.
    const std::size_t padding = size && text.back() == '=' ? (text[size - 2] == '=' ? 2 : 1) : 0;
    if (length < 0 || static_cast<std::size_t>(length) - padding != decoded->size() ||
        !std::equal(decoded->begin(), decoded->end(), reference.begin()))
      std::abort();
  }
  if (base64::decode(base64::encode(data, size)) != std::vector<unsigned char>(data, data + size))
    std::abort();

  static fakes::FakePlatform fake;
  static Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  std::string envelope = R"(["unprotect", [)";
  if (!json::appendString(envelope, text)) return 0;
  const std::string reply = bridge.handle(envelope + "]]");
  // Whatever the text, the reply has to hold a string.
  if (!reply.starts_with("[\"")) std::abort();
  return 0;
}
