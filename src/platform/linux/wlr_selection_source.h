#pragma once

#include <functional>
#include <memory>
#include <string>

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_source_v1;

namespace velto::native {

// Text this client holds as the seat's selection through data control: it is written to
// every reader that asks, until another selection takes its place.
class WlrSelectionSource {
 public:
  // `replaced` runs once another client's (or a later) selection took over.
  WlrSelectionSource(zwlr_data_control_manager_v1* manager, std::string text,
                     std::function<void()> replaced);
  ~WlrSelectionSource();
  WlrSelectionSource(const WlrSelectionSource&) = delete;
  WlrSelectionSource& operator=(const WlrSelectionSource&) = delete;

  zwlr_data_control_source_v1* proxy() const { return source; }

 private:
  static void send(void* data, zwlr_data_control_source_v1*, const char* mime, int fd);
  static void cancelled(void* data, zwlr_data_control_source_v1*);

  zwlr_data_control_source_v1* source;
  std::shared_ptr<const std::string> text;
  std::function<void()> replaced;
};

}  // namespace velto::native
