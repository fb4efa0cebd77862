#include "platform/linux/desktop/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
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

// Lets the destructor end a request that would otherwise run until its time-out.
int checkStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// False when libcurl did not take a setting: a request must not run with less protection
// than asked for.
bool configure(CURL* curl, const std::string& url, double timeoutSeconds, Body& body,
               std::atomic<bool>& stop) {
  const long timeoutMs = std::max(1L, std::lround(timeoutSeconds * 1000));
  // A CA bundle named by SSL_CERT_FILE is the only one trusted, without the system's folder.
  const char* bundle = std::getenv("SSL_CERT_FILE");
  return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
         (!bundle || (curl_easy_setopt(curl, CURLOPT_CAINFO, bundle) == CURLE_OK &&
                      curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK)) &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &checkStop) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop) == CURLE_OK;
}

std::optional<Http::Response> fetch(const std::string& url, double timeoutSeconds,
                                    std::size_t limit, std::atomic<bool>& stop) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  Body body{{}, limit};
  if (!configure(curl, url, timeoutSeconds, body, stop)) {
    curl_easy_cleanup(curl);
    return std::nullopt;
  }
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Stopping at the cap ends the transfer with a write error; the capped body still answers.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && body.data.size() >= limit))
    return std::nullopt;
  return Http::Response{status, std::move(body.data)};
}

}  // namespace

CurlHttp::CurlHttp() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlHttp::~CurlHttp() {
  stopping = true;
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

void CurlHttp::get(const std::string& url, double timeoutSeconds, std::size_t bodyLimit,
                   Done done) {
  std::lock_guard guard(lock);
  joinFinished();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, url, timeoutSeconds, bodyLimit, finished, done = std::move(done)] {
    done(fetch(url, timeoutSeconds, bodyLimit, stopping));
    *finished = true;
  });
  workers.push_back({std::move(finished), std::move(thread)});
}

}  // namespace velto::native
