#include "platform/linux/wayland/wlr/wlr_selection_source.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace velto::native {

namespace {

// A reader that went away must not end the process: the SIGPIPE of this write is taken back.
ssize_t writeWithoutSignal(int fd, const char* bytes, std::size_t size) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  const ssize_t written = ::write(fd, bytes, size);
  if (written < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    sigtimedwait(&pipe, nullptr, &none);
    errno = EPIPE;
  }
  const int saved = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return written;
}

// The text to one reader, as fast as it takes it; the reader may outlive the selection.
struct Writer {
  Writer(int fd, std::shared_ptr<const std::string> text) : fd(fd), text(std::move(text)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    g_unix_fd_add(
        fd, G_IO_OUT,
        +[](int, GIOCondition, void* data) -> gboolean {
          auto* writer = static_cast<Writer*>(data);
          if (writer->more()) return G_SOURCE_CONTINUE;
          delete writer;
          return G_SOURCE_REMOVE;
        },
        this);
  }
  ~Writer() { close(fd); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Whether anything is left to write.
  bool more() {
    const ssize_t written = writeWithoutSignal(fd, text->data() + done, text->size() - done);
    if (written < 0) return errno == EAGAIN || errno == EINTR;
    done += static_cast<std::size_t>(written);
    return done < text->size();
  }

  int fd;
  std::shared_ptr<const std::string> text;
  std::size_t done = 0;
};

}  // namespace

WlrSelectionSource::WlrSelectionSource(zwlr_data_control_manager_v1* manager, std::string text,
                                       std::function<void()> replaced)
    : source(zwlr_data_control_manager_v1_create_data_source(manager)),
      text(std::make_shared<const std::string>(std::move(text))),
      replaced(std::move(replaced)) {
  static const zwlr_data_control_source_v1_listener listener{&WlrSelectionSource::send,
                                                             &WlrSelectionSource::cancelled};
  zwlr_data_control_source_v1_add_listener(source, &listener, this);
  for (const std::string_view type : selectionTextTypes)
    zwlr_data_control_source_v1_offer(source, type.data());
}

WlrSelectionSource::~WlrSelectionSource() {
  zwlr_data_control_source_v1_destroy(source);
}

// Every type offered is the same UTF-8 text.
void WlrSelectionSource::send(void* data, zwlr_data_control_source_v1*, const char*, int fd) {
  new Writer(fd, static_cast<WlrSelectionSource*>(data)->text);
}

void WlrSelectionSource::cancelled(void* data, zwlr_data_control_source_v1*) {
  auto* self = static_cast<WlrSelectionSource*>(data);
  if (self->replaced) std::exchange(self->replaced, nullptr)();
}

}  // namespace velto::native
