#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_source_v1;

namespace velto::native {

// The types text travels in between clients, best first: offered for this client's text,
// and the first of them another client offers is asked for.
inline constexpr std::array<std::string_view, 5> selectionTextTypes{
    "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};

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
