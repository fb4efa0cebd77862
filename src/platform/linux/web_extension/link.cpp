#include "platform/linux/web_extension/link.h"

#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/linux/web_extension/protocol.h"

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

Link::Prompt Link::prompt(std::string_view message) const {
  const Prompt untrusted{FrameInfo{false, std::nullopt}, std::string(message)};
  if (tag.empty() || !message.starts_with(tag)) return untrusted;
  const std::string_view rest = message.substr(tag.size());
  const auto end = rest.find(urlEnd);
  if (end == std::string_view::npos) return untrusted;
  return {FrameInfo{true, std::string(rest.substr(0, end))}, std::string(rest.substr(end + 1))};
}

}  // namespace velto::native::extension
