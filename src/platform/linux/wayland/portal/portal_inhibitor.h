#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace velto::native {

// The desktop portal's inhibition of idleness and suspend, for desktops that have neither a
// session manager nor a screen saver service (wlroots compositors, sandboxes), held while
// this lives. A backend that refuses the two together (some inhibit idleness only) answers
// after the request was made: then idleness and suspend are asked for one by one. Main thread.
class PortalInhibition {
 public:
  // Nothing when no portal answers. Bounded by `timeoutMs` per call; the main loop does not run
  // meanwhile.
  static std::unique_ptr<PortalInhibition> begin(const std::string& why, int timeoutMs);
  ~PortalInhibition();
  PortalInhibition(const PortalInhibition&) = delete;
  PortalInhibition& operator=(const PortalInhibition&) = delete;

 private:
  // A request that holds the inhibition of `flags`.
  struct Held {
    std::string path;
    std::uint32_t flags;
  };

  PortalInhibition(GDBusConnection* bus, std::string why, int timeoutMs);
  bool ask(std::uint32_t flags);
  void refused(const std::string& path);
  static void onResponse(GDBusConnection*, const char*, const char* path, const char*, const char*,
                         GVariant* parameters, void* self);

  GDBusConnection* bus;
  const std::string why;
  const int timeoutMs;
  unsigned subscription = 0;
  std::vector<Held> requests;
};

}  // namespace velto::native
