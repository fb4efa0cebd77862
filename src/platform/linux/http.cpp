#include "platform/linux/http.h"

#include <curl/curl.h>

#include <cstdlib>

namespace velto::native {

namespace {

struct Body {
  std::string data;
  std::size_t limit;
};

// Debian's libcurl enforces no size limit on bodies of unknown length, so the cap is kept here.
std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<Body*>(target);
  const std::size_t length = size * count;
  const std::size_t room = body->limit - body->data.size();
  body->data.append(bytes, std::min(length, room));
  return length <= room && body->data.size() < body->limit ? length : 0;
}

std::optional<Http::Response> fetch(const std::string& url, double timeoutSeconds, std::size_t limit) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  Body body{{}, limit};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // As OpenSSL's own tools do, a CA bundle named by SSL_CERT_FILE is the one trusted.
  if (const char* bundle = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Stopping at the cap ends the transfer with a write error; the capped body still answers.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && body.data.size() >= limit)) return std::nullopt;
  return Http::Response{status, std::move(body.data)};
}

}  // namespace

CurlHttp::CurlHttp() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlHttp::~CurlHttp() {
  std::lock_guard guard(lock);
  for (auto& worker : workers) worker.thread.join();
  curl_global_cleanup();
}

// Finished workers are joined as new ones start, so the list stays short.
void CurlHttp::joinFinished() {
  for (auto worker = workers.begin(); worker != workers.end();) {
    if (!*worker->finished) {
      ++worker;
      continue;
    }
    worker->thread.join();
    worker = workers.erase(worker);
  }
}

void CurlHttp::get(const std::string& url, double timeoutSeconds, std::size_t bodyLimit, Done done) {
  std::lock_guard guard(lock);
  joinFinished();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([url, timeoutSeconds, bodyLimit, finished, done = std::move(done)] {
    done(fetch(url, timeoutSeconds, bodyLimit));
    *finished = true;
  });
  workers.push_back({std::move(finished), std::move(thread)});
}

}  // namespace velto::native
