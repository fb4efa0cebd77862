#pragma once

#include <sys/types.h>

#include <string>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace velto::bench {

// A browser, in a process group of its own with a profile of its own, showing a page with one
// text area that posts what it holds to a loopback server of this process as it changes.
class BrowserTextArea {
 public:
  enum class Kind { chromium, firefox };
  explicit BrowserTextArea(Kind kind);
  ~BrowserTextArea();
  BrowserTextArea(const BrowserTextArea&) = delete;
  BrowserTextArea& operator=(const BrowserTextArea&) = delete;

  // Whether the browser's program is installed at all.
  static bool installed(Kind kind);
  // The class its top-level windows carry (WM_CLASS).
  static const char* windowClass(Kind kind);
  // Whether the page has loaded and posted once.
  bool loaded() const { return sequence >= 0; }
  // What the text area held at its latest post.
  const std::string& text() const { return value; }

 private:
  static void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                     void* self);

  SoupServer* server;
  std::string profile;
  pid_t pid = -1;
  long sequence = -1;
  std::string value;
};

}  // namespace velto::bench
