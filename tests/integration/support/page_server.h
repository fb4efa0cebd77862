#pragma once

#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace velto::testing {

// A server for a page's own network traffic, on a loopback address and the test's main
// loop: plain HTTP, or HTTPS (and so wss) with a certificate. It answers every path, in a
// way that lets the page tell what loaded:
//   /leave.js  a script that takes the tab to this server's /left.html
//   *.js       a script that counts its runs in window.probeRuns
//   *.svg      an image
//   *.events   an event stream of one message
//   *.html     a page
//   /to/<url>  a redirect to <url>
//   /echo      a WebSocket that sends every message back
//   other      text
// Each answer lets every origin read it, except below /closed/, which lets none.
class PageServer {
 public:
  // Plain HTTP on `host`, an address of the loopback interface.
  explicit PageServer(std::string host = "127.0.0.1");
  // HTTPS with `certificate` (which holds its private key too).
  explicit PageServer(GTlsCertificate* certificate);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  bool ready() const { return port != 0; }
  // The address of `path` on this server; WebSocket addresses take `socket`.
  std::string url(const std::string& path) const;
  std::string socketUrl(const std::string& path) const;

  // The paths asked for so far, in order, WebSocket handshakes included.
  std::vector<std::string> paths;

 private:
  void listen();
  static void openSocket(SoupServer*, SoupServerMessage*, const char* path,
                         SoupWebsocketConnection* connection, void* data);

  SoupServer* server;
  std::vector<SoupWebsocketConnection*> sockets;
  bool secure;
  std::string host = "127.0.0.1";
  int port = 0;
};

}  // namespace velto::testing
