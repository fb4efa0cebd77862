#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"

typedef struct _GVariant GVariant;
typedef struct _GDBusConnection GDBusConnection;

namespace velto::native {

// The clipboard while a share runs in a session the portal gave the desktop's clipboard (GNOME
// 48): the desktop tells the session of every copy and takes its text whatever window has the
// focus. Outside such a share each call goes to `elsewhere`, the clipboard of the display. As
// there, another client's text is fetched when its owner changes and counts as a change once it
// is in and differs, and a copy of the page's own counts at once. Main thread.
class PortalClipboard final : public Clipboard {
 public:
  PortalClipboard(PortalSessionSlot& sessions, std::unique_ptr<Clipboard> elsewhere);
  ~PortalClipboard() override;
  PortalClipboard(const PortalClipboard&) = delete;
  PortalClipboard& operator=(const PortalClipboard&) = delete;

  std::int64_t changeCount() override;
  std::optional<std::string> text() override;
  void setText(const std::string& text) override;

 private:
  struct Link;
  void follow();
  void linkTo(const std::shared_ptr<PortalSession>& session);
  void unlink();
  static void signalled(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, void* data);
  void ownerChanged(GVariant* options);
  void fetched(std::uint64_t fetch, std::optional<std::string> text);
  void transfer(const char* mimeType, std::uint32_t serial);

  PortalSessionSlot& sessions;
  std::unique_ptr<Clipboard> elsewhere;
  std::shared_ptr<Link> link;
  // The count is `elsewhere`'s plus `offset` outside a share, and `linkedBase` plus the
  // session's changes in one, so that it never goes back.
  std::int64_t offset = 0;
  std::int64_t linkedBase = 0;
  std::int64_t changes = 0;
  // In a share: the text of the clipboard as last fetched, and the page's own while the
  // session owns the clipboard.
  std::optional<std::string> copied;
  std::optional<std::string> own;
  std::uint64_t fetches = 0;
};

}  // namespace velto::native
