/*
 * Spawns a Node process that runs a script serving several local ports, and answers lookups of
 * those ports, of URLs on them and of the script's log. The constructor polls a ".ports" file
 * beside the log until four entries are there or 20 seconds pass. Port lookups then use the list
 * gathered at that time, while log() reads the file again at each call.
 */
#include "branding_server.h"

#include <glib.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace velto::testing {

namespace {

std::vector<std::pair<std::string, int>> readPorts(const std::string& file) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  std::vector<std::pair<std::string, int>> ports;
  // A file that is missing, half written or not a JSON object gives an empty list, so the
  // constructor's loop polls again.
  if (parser.load(file).get_object().get(object)) return ports;
  for (auto [name, value] : object) {
    int64_t port = 0;
    if (!value.get_int64().get(port)) ports.emplace_back(std::string(name), static_cast<int>(port));
  }
  return ports;
}

}  // namespace

BrandingServer::BrandingServer() {
  const char* certs = std::getenv("VELTO_TEST_CERTS");
  if (!certs) return;
  logFile = std::string(certs) + "/server.log";
  std::vector<std::string> argv{"node", std::string(VELTO_TEST_SCRIPTS) + "/branding_server.js",
                                certs, logFile};
  std::vector<char*> arguments;
  for (auto& argument : argv) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  GPid child = 0;
  // Without automatic reaping the child stays waitable, which the destructor's waitpid() relies
  // on.
  if (!g_spawn_async(nullptr, arguments.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &child, nullptr))
    return;
  pid = child;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ports.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::ifstream(logFile + ".ports")) ports = readPorts(logFile + ".ports");
  }
}

BrandingServer::~BrandingServer() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

int BrandingServer::port(const std::string& server) const {
  for (const auto& [name, number] : ports)
    if (name == server) return number;
  // Zero stands for an unknown name; url() would then contain ":0".
  return 0;
}

std::string BrandingServer::url(const std::string& scheme, const std::string& server,
                                const std::string& path) const {
  return scheme + "://127.0.0.1:" + std::to_string(port(server)) + path;
}

std::vector<std::string> BrandingServer::log() const {
  std::vector<std::string> lines;
  std::ifstream in(logFile);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

BrandingServer& brandingServer() {
  static BrandingServer server;
  return server;
}

}  // namespace velto::testing
