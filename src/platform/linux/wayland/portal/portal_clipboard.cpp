/*
 * Serves the page's clipboard text from the portal session that shares now, or from another
 * clipboard when there is none. Each public call first runs `follow`, which links to or unlinks
 * from the session, so the state changes hands only as often as it is asked. While linked, the
 * portal's signals come through `signalled`: a new owner leads to a `Fetch` of its text, a request
 * for the page's text to a `Transfer`. Both are heap objects that carry one chain of asynchronous
 * calls and delete themselves at its end. The change count must run on without a step back across
 * every link and unlink.
 */
#include "platform/linux/wayland/portal/portal_clipboard.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>

#include <algorithm>
#include <array>
#include <functional>

#include "platform/linux/wayland/portal/portal_names.h"

namespace velto::native {

namespace {

constexpr const char* clipboardInterface = "org.freedesktop.portal.Clipboard";

// The text types offered for the page's text, and looked for in another client's, best first.
constexpr std::array<const char*, 4> textTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                  "text/plain", "STRING"};

// The portal's list of types: GNOME 48's passes on mutter's as a tuple that holds it.
GVariant* offeredTypes(GVariant* options) {
  GVariant* types = g_variant_lookup_value(options, "mime_types", nullptr);
  if (!types || g_variant_is_of_type(types, G_VARIANT_TYPE_STRING_ARRAY)) return types;
  // The child comes with a reference of its own, so the tuple can be released below. A value of
  // some other type counts as no list.
  GVariant* inner = g_variant_is_of_type(types, G_VARIANT_TYPE("(as)"))
                        ? g_variant_get_child_value(types, 0)
                        : nullptr;
  g_variant_unref(types);
  return inner;
}

// The order of `textTypes` decides, not that of the offer: for an offer of STRING, then
// text/plain, the result is text/plain.
std::optional<std::string> bestTextType(GVariant* options) {
  GVariant* types = offeredTypes(options);
  if (!types) return std::nullopt;
  // Only the array is newly allocated; its strings belong to `types`, which is therefore released
  // last.
  const gchar** offered = g_variant_get_strv(types, nullptr);
  std::optional<std::string> best;
  for (const char* type : textTypes) {
    if (std::any_of(offered, offered + g_strv_length(const_cast<gchar**>(offered)),
                    [type](const gchar* one) { return g_str_equal(one, type); })) {
      best = type;
      break;
    }
  }
  g_free(offered);
  g_variant_unref(types);
  return best;
}

bool isTextType(const char* mimeType) {
  return std::any_of(textTypes.begin(), textTypes.end(),
                     [mimeType](const char* type) { return g_str_equal(type, mimeType); });
}

// The descriptor an fd-returning call of the portal answered with, or -1.
int replyDescriptor(GDBusConnection* bus, GAsyncResult* result) {
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(bus, &fds, result, nullptr);
  int fd = -1;
  if (reply && fds) {
    gint32 index = -1;
    // The reply carries an index into the descriptor list, not a descriptor. The list hands out a
    // duplicate, which the caller must close and which outlives the list.
    g_variant_get(reply, "(h)", &index);
    fd = g_unix_fd_list_get(fds, index, nullptr);
  }
  if (reply) g_variant_unref(reply);
  if (fds) g_object_unref(fds);
  return fd;
}

// One answer to the desktop's request for the page's text: the text written into the
// descriptor it gives, then the outcome told.
struct Transfer {
  GDBusConnection* bus;
  std::string session;
  std::uint32_t serial;
  // A copy, as the asynchronous write reads from this buffer until it ends, while the page may set
  // other text meanwhile.
  std::string text;
  GOutputStream* sink = nullptr;

  ~Transfer() {
    if (sink) g_object_unref(sink);
    g_object_unref(bus);
  }
  // Every path of a transfer ends here exactly once. The object is gone afterwards, so callers
  // return at once; the portal's reply is not waited for.
  void done(bool success) {
    g_dbus_connection_call(bus, portalName, portalPath, clipboardInterface, "SelectionWriteDone",
                           g_variant_new("(oub)", session.c_str(), serial, success), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr, nullptr);
    delete this;
  }
  static void opened(GObject* source, GAsyncResult* result, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    const int fd = replyDescriptor(G_DBUS_CONNECTION(source), result);
    if (fd < 0) return transfer->done(false);
    transfer->sink = g_unix_output_stream_new(fd, TRUE);
    g_output_stream_write_all_async(transfer->sink, transfer->text.data(), transfer->text.size(),
                                    G_PRIORITY_DEFAULT, nullptr, &Transfer::written, transfer);
  }
  static void written(GObject* source, GAsyncResult* result, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    const bool wrote =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    // Closed before the outcome is told, so that the reader has its end of file by then, and
    // closed after a failed write too.
    const bool closed = g_output_stream_close(transfer->sink, nullptr, nullptr);
    transfer->done(wrote && closed);
  }
};

}  // namespace

// The session followed, by its connection and handle: the share's end may close it while the
// link stays until the next look. What waits for the portal holds the link weakly, so that
// answers for a share that ended are dropped.
struct PortalClipboard::Link {
  // A plain reference is enough: the clipboard holds the one lasting strong pointer to the link,
  // and signals and fetches hold it weakly.
  PortalClipboard& owner;
  std::weak_ptr<PortalSession> session;
  GDBusConnection* bus;
  std::string handle;
  unsigned subscription = 0;

  ~Link() {
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_object_unref(bus);
  }
};

namespace {

// A fetch of another client's text: the descriptor the portal gives, read to its end.
struct Fetch {
  // Held as void because `Link` is private to the clipboard and cannot be named here; all that
  // matters is whether it still lives.
  std::weak_ptr<void> link;
  std::function<void(std::optional<std::string>)> then;
  GOutputStream* sink = nullptr;

  ~Fetch() {
    if (sink) g_object_unref(sink);
  }
  void finish(std::optional<std::string> text) {
    // `then` captures a bare pointer to the clipboard, so it may run only while the link, which
    // goes with the clipboard, exists.
    if (!link.expired()) then(std::move(text));
    delete this;
  }
  static void opened(GObject* source, GAsyncResult* result, void* data) {
    auto* fetch = static_cast<Fetch*>(data);
    const int fd = replyDescriptor(G_DBUS_CONNECTION(source), result);
    if (fd < 0) return fetch->finish(std::nullopt);
    GInputStream* from = g_unix_input_stream_new(fd, TRUE);
    fetch->sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(
        fetch->sink, from,
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                              G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr, &Fetch::read, fetch);
    // The splice keeps its own reference to the source until it is through.
    g_object_unref(from);
  }
  static void read(GObject* source, GAsyncResult* result, void* data) {
    auto* fetch = static_cast<Fetch*>(data);
    if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr) < 0)
      return fetch->finish(std::nullopt);
    auto* memory = G_MEMORY_OUTPUT_STREAM(fetch->sink);
    const auto* bytes = static_cast<const char*>(g_memory_output_stream_get_data(memory));
    const gsize size = g_memory_output_stream_get_data_size(memory);
    // The buffer has no terminator, hence the explicit size, and may be null when nothing was
    // read. Invalid bytes become U+FFFD: "h", 0xFF, "i" turns into "h", U+FFFD, "i". An empty
    // result is still a text, unlike a failed read.
    gchar* valid = g_utf8_make_valid(bytes ? bytes : "", static_cast<gssize>(size));
    std::string text = valid;
    g_free(valid);
    fetch->finish(std::move(text));
  }
};

}  // namespace

PortalClipboard::PortalClipboard(PortalSessionSlot& sessions, std::unique_ptr<Clipboard> elsewhere)
    : sessions(sessions), elsewhere(std::move(elsewhere)) {}

PortalClipboard::~PortalClipboard() = default;

std::int64_t PortalClipboard::changeCount() {
  follow();
  return link ? linkedBase + changes : elsewhere->changeCount() + offset;
}

std::optional<std::string> PortalClipboard::text() {
  follow();
  if (!link) return elsewhere->text();
  // The page's own text is visible as soon as it is set, before the portal confirms the new owner.
  return own ? own : copied;
}

void PortalClipboard::setText(const std::string& text) {
  follow();
  if (!link) return elsewhere->setText(text);
  // The count is left alone here; it rises in `ownerChanged` when the portal reports this session
  // as the owner.
  own = text;
  GVariantBuilder types;
  g_variant_builder_init(&types, G_VARIANT_TYPE("as"));
  for (const char* type : textTypes) g_variant_builder_add(&types, "s", type);
  GVariantDict options;
  g_variant_dict_init(&options, nullptr);
  g_variant_dict_insert_value(&options, "mime_types", g_variant_builder_end(&types));
  g_dbus_connection_call(
      link->bus, portalName, portalPath, clipboardInterface, "SetSelection",
      g_variant_new("(o@a{sv})", link->handle.c_str(), g_variant_dict_end(&options)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr, nullptr);
}

// The session that shares now, where it has the clipboard; polled, as the page's clipboard
// watch asks often.
void PortalClipboard::follow() {
  auto session = sessions.current();
  if (session && !session->clipboard()) session.reset();
  // Compared by object: if the linked session is already destroyed, the lock gives null and the
  // link is renewed. A change from one session to another unlinks and links in the same call.
  if (link && session && link->session.lock() == session) return;
  if (link) unlink();
  if (session) linkTo(session);
}

void PortalClipboard::linkTo(const std::shared_ptr<PortalSession>& session) {
  // Taken before `link` is set, so the count is the same just before and just after linking; the
  // text carries over likewise.
  linkedBase = elsewhere->changeCount() + offset;
  changes = 0;
  copied = elsewhere->text();
  own.reset();
  GDBusConnection* bus = G_DBUS_CONNECTION(g_object_ref(session->connection()));
  link = std::shared_ptr<Link>(new Link{*this, session, bus, session->handle()});
  // The subscription owns a weak pointer on the heap, freed by the last argument. A strong one
  // would keep the link alive for good, as only its destructor unsubscribes. No signal name is
  // given, so all of the interface's signals arrive.
  link->subscription = g_dbus_connection_signal_subscribe(
      bus, portalName, clipboardInterface, nullptr, portalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &PortalClipboard::signalled, new std::weak_ptr<Link>(link),
      +[](void* data) { delete static_cast<std::weak_ptr<Link>*>(data); });
}

void PortalClipboard::signalled(GDBusConnection*, const char*, const char*, const char*,
                                const char* signal, GVariant* parameters, void* data) {
  const auto link = static_cast<std::weak_ptr<Link>*>(data)->lock();
  const gchar* handle = nullptr;
  if (!link || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) ||
      g_variant_n_children(parameters) < 2)
    return;
  g_variant_get_child(parameters, 0, "&o", &handle);
  // Signals for any session on this connection arrive here; the handle picks out the linked one.
  if (link->handle != handle) return;
  if (g_str_equal(signal, "SelectionOwnerChanged") &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa{sv})"))) {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    link->owner.ownerChanged(options);
    g_variant_unref(options);
  } else if (g_str_equal(signal, "SelectionTransfer") &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osu)"))) {
    const gchar* type = nullptr;
    guint32 serial = 0;
    g_variant_get(parameters, "(&o&su)", nullptr, &type, &serial);
    link->owner.transfer(type, serial);
  }
}

// The page's text goes on in the display's clipboard, where the display lets this client take
// it: the desktop drops the session's own when the share ends.
void PortalClipboard::unlink() {
  // Keeps the count level: with a base of 10, 3 changes and `elsewhere` now at 12, the offset
  // becomes 1, and 12 + 1 is again 13. It is worked out before `setText` below, so a change that
  // call counts still shows.
  offset = linkedBase + changes - elsewhere->changeCount();
  link.reset();
  if (own) elsewhere->setText(*own);
  own.reset();
}

void PortalClipboard::ownerChanged(GVariant* options) {
  gboolean ours = FALSE;
  g_variant_lookup(options, "session_is_owner", "b", &ours);
  // Raised for the page's own copies too, which makes any read still under way outdated: with
  // fetch 4 pending, this gives 5 and the answer to 4 is dropped.
  const std::uint64_t fetch = ++fetches;
  if (ours) {
    // Remembered as the last known text, so that another client copying the same text later is no
    // change.
    copied = own;
    ++changes;
    return;
  }
  // From here transfers are refused, and `text` gives the previous `copied` until the new owner's
  // text is in.
  own.reset();
  const auto type = bestTextType(options);
  // An owner without text, such as one offering an image, clears the text, which counts as a
  // change if there was one.
  if (!type) return fetched(fetch, std::nullopt);
  auto* reading = new Fetch{
      std::weak_ptr<void>(link),
      [this, fetch](std::optional<std::string> text) { fetched(fetch, std::move(text)); }};
  g_dbus_connection_call_with_unix_fd_list(
      link->bus, portalName, portalPath, clipboardInterface, "SelectionRead",
      g_variant_new("(os)", link->handle.c_str(), type->c_str()), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr, &Fetch::opened, reading);
}

// Only the latest owner's text counts: an earlier fetch that finishes late is dropped.
void PortalClipboard::fetched(std::uint64_t fetch, std::optional<std::string> text) {
  if (fetch != fetches || text == copied) return;
  copied = std::move(text);
  ++changes;
}

void PortalClipboard::transfer(const char* mimeType, std::uint32_t serial) {
  GDBusConnection* bus = link->bus;
  auto* answer =
      new Transfer{G_DBUS_CONNECTION(g_object_ref(bus)), link->handle, serial, own.value_or("")};
  // A request that cannot be met is still answered, as a failure, so the portal is told the
  // outcome for this serial.
  if (!own || !isTextType(mimeType)) return answer->done(false);
  g_dbus_connection_call_with_unix_fd_list(
      bus, portalName, portalPath, clipboardInterface, "SelectionWrite",
      g_variant_new("(ou)", answer->session.c_str(), serial), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr, &Transfer::opened, answer);
}

}  // namespace velto::native
