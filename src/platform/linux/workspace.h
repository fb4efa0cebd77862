#pragma once

#include <cstdint>

#include "platform/workspace.h"

namespace velto::native {

class DesktopWorkspace final : public Workspace {
 public:
  void openURL(const std::string& url) override;
  void openSettingsURL(const std::string& url) override;
  std::uint64_t beginActivity(std::uint64_t options, const std::string& reason) override;
  void endActivity(std::uint64_t token) override;
  void requestNotificationAuthorization(std::uint64_t options) override;
  void postNotification(const std::string& identifier, const std::string& title,
                        const std::string& body) override;
  bool launchNewInstance() override;
};

}  // namespace velto::native
