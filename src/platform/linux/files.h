/*
 * Serves file operations by path through GLib, the session bus and POSIX calls; a move refuses a
 * taken name, and failed moves, trashings and size queries return false or nothing.
 */
#pragma once

#include "platform/files.h"

namespace velto::native {

class DesktopFiles final : public Files {
 public:
  std::string homeDirectory() override;
  std::string downloadsDirectory() override;
  bool trashItem(const std::string& path) override;
  bool moveItem(const std::string& from, const std::string& to) override;
  std::optional<std::uint64_t> itemSize(const std::string& path) override;
  void openFolder(const std::string& path) override;
  void selectInFileManager(const std::string& path) override;
};

}  // namespace velto::native
