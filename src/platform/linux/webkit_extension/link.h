#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web_view.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace velto::native::extension {

// The UI process's end of the web process extension: has WebKit load the extension from the
// bundle into every web process and tells it what the UI process decided. One per process,
// main thread; made before the first web view, so no web process starts without it.
class Link {
 public:
  static Link& shared();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // From now on pages may read files below `folder`, in every web process.
  void grantReadAccess(const std::string& folder);

  struct Prompt {
    FrameInfo frame;
    std::string message;
    // Within `text` as given, not copied: file chunks travel in it.
    std::optional<std::string_view> text;
  };
  // Who asked a prompt that WebKit reports with `message` and default `text` (either may be
  // null), and what the page wrote.
  Prompt prompt(const char* message, const char* text) const;

 private:
  Link();
  static void onInitialize(WebKitWebContext* context, Link* self);

  std::string tag;
  std::vector<std::string> folders;
};

}  // namespace velto::native::extension
