#include "platform/linux/glib/valid_utf8.h"

#include <glib.h>

namespace velto::native {

// GLib returns a newly allocated string, which is copied before being freed here.
std::string validUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

}  // namespace velto::native
