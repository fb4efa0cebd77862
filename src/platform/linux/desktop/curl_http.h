#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/http.h"

namespace velto::native {

// libcurl, one worker thread per request; the destructor ends requests in flight and waits
// for their workers.
class CurlHttp final : public Http {
 public:
  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;
  void get(const std::string& url, double timeoutSeconds, std::size_t bodyLimit,
           Done done) override;

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };
  void joinFinished();

  std::mutex lock;
  std::list<Worker> workers;
  std::atomic<bool> stopping = false;
};

}  // namespace velto::native
