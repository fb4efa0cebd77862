#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/http.h"

namespace velto::native {

// libcurl, one worker thread per request; the destructor waits for requests in flight, which
// their time-outs bound.
class CurlHttp final : public Http {
 public:
  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;
  void get(const std::string& url, double timeoutSeconds, std::size_t bodyLimit, Done done) override;

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };
  void joinFinished();

  std::mutex lock;
  std::list<Worker> workers;
};

}  // namespace velto::native
