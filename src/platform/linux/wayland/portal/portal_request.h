#pragma once

#include <gio/gio.h>

#include <string>

namespace velto::native {

// One call of the portal's request pattern: the method returns a request object at once and
// the answer comes later as its Response signal. Runs on the calling thread's own context.
class PortalRequest {
 public:
  // The results of `method` of the portal's `interface`, whose options carry `token` as
  // handle_token; null when the call failed, the user cancelled (a response other than 0),
  // `cancel` was triggered or `seconds` passed.
  static GVariant* call(GDBusConnection* bus, const char* interface, const char* method,
                        const std::string& token, GVariant* parameters, GCancellable* cancel,
                        int seconds);
  // A token unique within this process for handle_token and session_handle_token.
  static std::string token();
};

}  // namespace velto::native
