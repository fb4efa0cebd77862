/*
 * Serves small fixed answers to pages under test from a libsoup server that runs on the test's
 * main loop, so it responds only while that loop is spinning. Both constructors end in listen,
 * which registers the handlers and then finds the port. Ordinary requests go to answer and
 * WebSocket handshakes to openSocket; both add the path to paths. The handlers hold a pointer to
 * the PageServer, which has to outlive the server's activity.
 */
#include "page_server.h"

#include <libsoup/soup.h>

#include <string_view>

namespace velto::testing {

namespace {

constexpr std::string_view script = "window.probeRuns = (window.probeRuns || 0) + 1;";
constexpr std::string_view image =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"><rect width="2" height="2"/></svg>)";
constexpr std::string_view page = "<!doctype html><title>network page</title>";
constexpr std::string_view text = "from the network";
constexpr std::string_view redirect = "/to/";

void answerWith(SoupServerMessage* message, const char* type, std::string_view body) {
  // SOUP_MEMORY_COPY matters for /leave.js, whose body is a local string that is gone once answer
  // returns.
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, void* data) {
  auto* self = static_cast<PageServer*>(data);
  self->paths.emplace_back(path);
  const std::string_view name(path);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  if (!name.starts_with("/closed/"))
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (name.starts_with(redirect)) {
    soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, path + redirect.size());
  } else if (name == "/leave.js") {
    const std::string leave = "location.href = '" + self->url("/left.html") + "';";
    answerWith(message, "text/javascript", leave);
  } else if (name.ends_with(".js")) {
    answerWith(message, "text/javascript", script);
  } else if (name.ends_with(".svg")) {
    answerWith(message, "image/svg+xml", image);
  } else if (name.ends_with(".events")) {
    answerWith(message, "text/event-stream", "data: from the network\n\n");
  } else if (name.ends_with(".html")) {
    answerWith(message, "text/html", page);
  } else {
    answerWith(message, "text/plain", text);
  }
}

void echo(SoupWebsocketConnection* connection, int type, GBytes* message, void*) {
  // The type is passed on unchanged, so text comes back as text and binary as binary.
  soup_websocket_connection_send_message(connection, static_cast<SoupWebsocketDataType>(type),
                                         message);
}

}  // namespace

PageServer::PageServer(std::string host)
    : server(soup_server_new(nullptr, nullptr)), secure(false), host(std::move(host)) {
  listen();
}

PageServer::PageServer(GTlsCertificate* certificate)
    : server(soup_server_new("tls-certificate", certificate, nullptr)), secure(true) {
  listen();
}

// Kept open until the server goes.
void PageServer::openSocket(SoupServer*, SoupServerMessage*, const char* path,
                            SoupWebsocketConnection* connection, void* data) {
  auto* self = static_cast<PageServer*>(data);
  self->paths.emplace_back(path);
  // The reference taken here is what keeps the connection alive after the callback returns; the
  // destructor releases it.
  self->sockets.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
  g_signal_connect(connection, "message", G_CALLBACK(echo), nullptr);
}

PageServer::~PageServer() {
  for (auto* socket : sockets) {
    // The echo handler goes first, so that it cannot run again even if something else still holds
    // a reference to the socket.
    g_signal_handlers_disconnect_by_func(socket, reinterpret_cast<void*>(echo), nullptr);
    g_object_unref(socket);
  }
  soup_server_disconnect(server);
  g_object_unref(server);
}

void PageServer::listen() {
  soup_server_add_handler(server, nullptr, answer, this, nullptr);
  soup_server_add_websocket_handler(server, "/echo", nullptr, nullptr, openSocket, this, nullptr);
  const auto options = static_cast<SoupServerListenOptions>(secure ? SOUP_SERVER_LISTEN_HTTPS : 0);
  // Port 0 lets the system choose a free port, so servers can run side by side. The chosen one is
  // read back from the server's URIs below; if listening fails, port stays 0 and ready() is false.
  GSocketAddress* address = g_inet_socket_address_new_from_string(host.c_str(), 0);
  const bool listening = address && soup_server_listen(server, address, options, nullptr);
  g_clear_object(&address);
  if (!listening) return;
  GSList* uris = soup_server_get_uris(server);
  if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

std::string PageServer::url(const std::string& path) const {
  return std::string(secure ? "https" : "http") + "://" + host + ":" + std::to_string(port) + path;
}

std::string PageServer::socketUrl(const std::string& path) const {
  return std::string(secure ? "wss" : "ws") + "://" + host + ":" + std::to_string(port) + path;
}

}  // namespace velto::testing
