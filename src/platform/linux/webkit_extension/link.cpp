#include "platform/linux/webkit_extension/link.h"

#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/linux/webkit_extension/protocol.h"

namespace velto::native::extension {

namespace {

// A fresh secret per UI process; empty (so that no prompt is trusted) if none can be had.
std::string randomTag() {
  std::array<unsigned char, 16> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return {};
  std::string tag;
  for (const unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    tag += hex;
  }
  return tag;
}

// Beside the real executable, like the rest of the bundle.
std::string extensionFolder() {
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  const auto bundle = error ? std::filesystem::current_path() : executable.parent_path();
  return (bundle / folderName).string();
}

// `text` without the tag that closes it, if it arrived with it.
std::optional<std::string_view> whole(std::string_view text, std::string_view tag) {
  if (!text.ends_with(tag)) return std::nullopt;
  return text.substr(0, text.size() - tag.size());
}

struct Vouched {
  std::string_view url;
  std::string_view message;
  std::string_view text;
};

// Who asked and what, when the extension tagged the prompt and both texts arrived whole.
std::optional<Vouched> vouched(std::string_view tag, std::string_view message,
                               std::string_view text) {
  if (tag.empty() || !message.starts_with(tag)) return std::nullopt;
  const auto rest = whole(message.substr(tag.size()), tag);
  const auto value = whole(text, tag);
  if (!rest || !value) return std::nullopt;
  const auto end = rest->find(urlEnd);
  if (end == std::string_view::npos) return std::nullopt;
  return Vouched{rest->substr(0, end), rest->substr(end + 1), *value};
}

}  // namespace

Link& Link::shared() {
  static Link link;
  return link;
}

Link::Link() : tag(randomTag()) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_extensions_directory(context, extensionFolder().c_str());
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(&Link::onInitialize), this);
}

// Each new web process starts with the tag and every folder granted so far; later grants
// reach it as messages.
void Link::onInitialize(WebKitWebContext* context, Link* self) {
  GVariantBuilder granted;
  g_variant_builder_init(&granted, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& folder : self->folders) g_variant_builder_add(&granted, "s", folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(initializationType, self->tag.c_str(), &granted));
}

// The message goes out before any load that follows it, on the same connection to each
// web process, so no page of that load can ask for a file before the grant arrives.
void Link::grantReadAccess(const std::string& folder) {
  if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
  folders.push_back(folder);
  webkit_web_context_send_message_to_all_extensions(
      webkit_web_context_get_default(),
      webkit_user_message_new(grantMessage, g_variant_new_string(folder.c_str())));
}

Link::Prompt Link::prompt(const char* message, const char* text) const {
  if (const auto main = vouched(tag, message ? message : "", text ? text : ""))
    return {FrameInfo{true, std::string(main->url)}, std::string(main->message), main->text};
  Prompt untrusted{FrameInfo{false, std::nullopt}, message ? message : "", std::nullopt};
  if (text) untrusted.text = text;
  return untrusted;
}

}  // namespace velto::native::extension
