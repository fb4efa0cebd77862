#pragma once

#include <string>
#include <vector>

namespace velto::testing {

// branding_server.js run by Node for the contact tests, with the certificates that
// contact-env.sh made. Servers: "https", "untrusted", "http" and "silent".
class BrandingServer {
 public:
  BrandingServer();
  ~BrandingServer();
  BrandingServer(const BrandingServer&) = delete;
  BrandingServer& operator=(const BrandingServer&) = delete;

  bool ready() const { return !ports.empty(); }
  // `scheme`://127.0.0.1:port of `server` followed by `path`.
  std::string url(const std::string& scheme, const std::string& server,
                  const std::string& path) const;
  int port(const std::string& server) const;
  // Every line logged so far.
  std::vector<std::string> log() const;

 private:
  std::string logFile;
  int pid = -1;
  std::vector<std::pair<std::string, int>> ports;
};

// The test process's one server, started on first use.
BrandingServer& brandingServer();

}  // namespace velto::testing
