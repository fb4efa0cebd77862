#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velto {

// HTTPS requests made outside the page. Any thread may start one.
class Http {
 public:
  virtual ~Http() = default;

  struct Response {
    long status = 0;
    // At most `bodyLimit` bytes: reading stops there.
    std::string body;
  };
  using Done = std::function<void(std::optional<Response>)>;
  // GETs `url` over HTTPS only, following redirects only to HTTPS, with the certificate
  // verified. `done` runs once on a worker thread: with the response, or with nothing on
  // any transport failure or when `timeoutSeconds` pass.
  virtual void get(const std::string& url, double timeoutSeconds, std::size_t bodyLimit,
                   Done done) = 0;
};

}  // namespace velto
