/*
 * Looks up the user's folders through GLib, and opens paths with the default handler or reveals
 * them over the session bus.
 */
#pragma once

#include "platform/files.h"

namespace velto::native {

class DesktopFiles final : public Files {
 public:
  std::string homeDirectory() override;
  std::string downloadsDirectory() override;
  std::unique_ptr<HeldFolder> holdFolder(const std::string& path) override;
  void openFolder(const std::string& path) override;
  void selectInFileManager(const std::string& path) override;
};

}  // namespace velto::native
