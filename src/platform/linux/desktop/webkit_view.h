/*
 * Wraps a WebKitGTK web view behind the WebView interface. Callers load content and run scripts
 * through the overrides, and the private static handlers have the shape of GObject signal
 * callbacks, all but the context menu's taking the WebKitView as their last argument.
 */
#pragma once

#include "platform/web_view.h"

// Declared by hand so that includers need no GTK or WebKit headers; C++ allows the same typedef
// twice, so the real headers may follow.
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitContextMenu WebKitContextMenu;

namespace velto::native {

class WebKitView final : public WebView {
 public:
  explicit WebKitView(const WebViewConfiguration& configuration);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  void setDelegate(WebViewDelegate* delegate) override { owner = delegate; }
  void loadFileURL(const std::string& path, const std::string& readAccessFolder) override;
  void loadHTMLString(const std::string& html) override;
  void evaluateJavaScript(const std::string& script) override;
  void callFunction(const std::string& body, const std::string& parameter,
                    const std::string& argument) override;

  GtkWidget* widget() const;
  WebKitWebView* view() const { return web; }

 private:
  static int onScriptDialog(WebKitWebView*, void* dialog, WebKitView* self);
  static int onDecidePolicy(WebKitWebView*, void* decision, int type, WebKitView* self);
  static int onFileChooser(WebKitWebView*, void* request, WebKitView* self);
  static int onPermission(WebKitWebView*, void* request, WebKitView* self);
  static int onContextMenu(WebKitWebView*, WebKitContextMenu* menu, void* event, void* hit, void*);
  void answerPrompt(WebKitScriptDialog* dialog);

  WebKitWebView* web;
  // Null until setDelegate is called, and again after it is given null.
  WebViewDelegate* owner = nullptr;
};

}  // namespace velto::native
