#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace velto::native {

// A session service that inhibits something for a cookie until it is given the cookie back.
struct CookieService {
  const char* name;
  const char* path;
  const char* interface;
  const char* release;
};

// One inhibition by a session service (the screen saver, the session manager), asked for at
// once and again whenever the service comes onto the bus later (started late, or restarted:
// what it held went with it), until this is destroyed, which gives the cookie back. Main thread.
class SessionInhibition {
 public:
  // `parameters` are those of the service's Inhibit call; a floating reference is taken over.
  SessionInhibition(GDBusConnection* bus, const CookieService& service, GVariant* parameters,
                    int timeoutMs);
  ~SessionInhibition();
  SessionInhibition(const SessionInhibition&) = delete;
  SessionInhibition& operator=(const SessionInhibition&) = delete;
  bool held() const { return cookie.has_value(); }

 private:
  void askOwner(const std::string& name);
  static void appeared(GDBusConnection*, const char*, const char* owner, void* self);
  static void vanished(GDBusConnection*, const char*, void* self);

  GDBusConnection* bus;
  const CookieService& service;
  GVariant* parameters;
  int timeoutMs;
  // The unique name of the service's owner that gave the cookie.
  std::string owner;
  std::optional<std::uint32_t> cookie;
  unsigned watch = 0;
};

}  // namespace velto::native
